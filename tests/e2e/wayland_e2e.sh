#!/usr/bin/env bash
# On Wayland: weston on a private Xvfb, and the program on it with DISPLAY
# unset, on Qt's own choice of platform. The window's app id is
# "karvo-scan", its size is fixed (minimum = maximum), the message box and
# the about box are children of the main window that give the keyboard back
# to it when they close, and both copies, the text (with its table as
# HTML) and the picture (as image/png and image/bmp), are read with
# wl-paste while the program runs.
# The protocol the program speaks is read from Wayland's own debug output.
. "$(dirname "$0")/lib.sh"

need_tools weston wl-paste=wl-clipboard python3

start_display
start_weston --use-pixman

assert_no_key_held "before the program starts"
# The protocol log goes apart from the error output that fail() shows.
WIRE="$E2E_WORK/wire"
"${ON_WAYLAND[@]}" WAYLAND_DEBUG=client "$KARVO" --sim-state not-ready >"$E2E_WORK/stdout" 2>"$WIRE" &
KARVO_PID=$!
said() { grep -q "$1" "$WIRE"; }
# wl-paste takes the keyboard for a moment; keys wait until it is back.
keyboard_back() { grep -o 'wl_keyboard@[0-9]*\.\(enter\|leave\)' "$WIRE" | tail -n 1 | grep -q 'enter$'; }
wait_until "the program did not show its window on weston" said 'xdg_toplevel@[0-9]*\.set_title("KARVO-Scan'
sleep 1  # mapped and given the keyboard
said 'set_app_id("karvo-scan")' || fail "the app id is not \"karvo-scan\": $(grep -o 'set_app_id([^)]*)' "$WIRE")"
main=$(grep -o 'xdg_toplevel@[0-9]*\.set_title("KARVO-Scan' "$WIRE" | head -n 1 | sed 's/\..*//')
min=$(grep -o "$main\\.set_min_size([0-9, ]*)" "$WIRE" | tail -n 1 | sed 's/.*(//')
max=$(grep -o "$main\\.set_max_size([0-9, ]*)" "$WIRE" | tail -n 1 | sed 's/.*(//')
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the main window's size is not fixed: minimum ($min, maximum ($max"
kill -0 "$KARVO_PID" 2>/dev/null || fail "the program ended on weston"

# The text: 1000 lines of the never-read buffers (all 0 V) at 10 ms/div.
press alt+b
press Return
text_arrived() { timeout 5 "${ON_WAYLAND[@]}" wl-paste -n -t text/plain >"$E2E_WORK/text" 2>/dev/null && [ -s "$E2E_WORK/text" ]; }
wait_until "no text on the Wayland clipboard" text_arrived
[ "$(wc -l <"$E2E_WORK/text")" -eq 1000 ] || fail "the text has $(wc -l <"$E2E_WORK/text") lines, expected 1000"
[ "$(sed -n 2p "$E2E_WORK/text")" = "$(printf '0,100098\t0\r')" ] ||
    fail "the text's second line: $(sed -n 2p "$E2E_WORK/text" | od -c | head -n 2)"
# Its table as HTML beside it, 1000 rows.
wait_until "the keyboard did not come back to the program after wl-paste" keyboard_back
timeout 5 "${ON_WAYLAND[@]}" wl-paste -n -t text/html >"$E2E_WORK/html" 2>/dev/null || fail "wl-paste could not read text/html"
[ "$(grep -c '^<tr>' "$E2E_WORK/html")" -eq 1000 ] || fail "the HTML table has $(grep -c '^<tr>' "$E2E_WORK/html") rows, expected 1000"
grep -qF '<tr><td sdval="0.100098" sdnum="1033;">0,100098</td><td sdval="0" sdnum="1033;">0</td></tr>' "$E2E_WORK/html" ||
    fail "the HTML table's second row: $(sed -n 4p "$E2E_WORK/html")"

# The colour picture, 534 x 344, as PNG and as BMP.
wait_until "the keyboard did not come back to the program after wl-paste" keyboard_back
press alt+b
press Down
press Return
picture_offered() { timeout 5 "${ON_WAYLAND[@]}" wl-paste -l 2>/dev/null | grep -qx image/png; }
wait_until "no picture on the Wayland clipboard: $(timeout 5 "${ON_WAYLAND[@]}" wl-paste -l 2>&1 | tr '\n' ' ')" picture_offered
timeout 5 "${ON_WAYLAND[@]}" wl-paste -l | grep -qx image/bmp || fail "the picture is not offered as image/bmp"
timeout 5 "${ON_WAYLAND[@]}" wl-paste -t image/png >"$E2E_WORK/picture.png" || fail "wl-paste could not read image/png"
timeout 5 "${ON_WAYLAND[@]}" wl-paste -t image/bmp >"$E2E_WORK/picture.bmp" || fail "wl-paste could not read image/bmp"
python3 - "$E2E_WORK/picture.png" "$E2E_WORK/picture.bmp" <<'EOF' || fail "the pictures read from the Wayland clipboard"
import struct, sys
png = open(sys.argv[1], "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "image/png is not a PNG"
assert struct.unpack(">II", png[16:24]) == (534, 344), struct.unpack(">II", png[16:24])
bmp = open(sys.argv[2], "rb").read()
assert bmp[:2] == b"BM", "image/bmp is not a BMP"
assert struct.unpack("<ii", bmp[18:26]) in ((534, 344), (534, -344)), struct.unpack("<ii", bmp[18:26])
EOF
kill -0 "$KARVO_PID" 2>/dev/null || fail "the program ended while its copies were read"

# The boxes, last. After each the keyboard is the main window's again,
# with no click, and its next key reaches it: SingleScan with the RFR lamp
# dark brings the stop box, a child of the main window, and so does the
# about box; after the about box SingleScan's key brings the stop box once
# more.
wait_until "the keyboard did not come back to the program after wl-paste" keyboard_back
main_xdg=$(grep -o "xdg_surface@[0-9]*\.get_toplevel(new id $main)" "$WIRE" | head -n 1 | sed 's/\..*//')
main_surface=$(grep -o "get_xdg_surface(new id $main_xdg, wl_surface@[0-9]*)" "$WIRE" | head -n 1 | sed 's/.*, //; s/)//')
[ -n "$main_surface" ] || fail "no surface of the main window $main in the protocol log"
keyboard_on_main() {
    grep -o 'wl_keyboard@[0-9]*\.\(enter([0-9]*, wl_surface@[0-9]*\|leave\)' "$WIRE" | tail -n 1 |
        grep -q "enter([0-9]*, $main_surface\$"
}
count() { grep -c "$1" "$WIRE"; }
more_than() { [ "$(count "$1")" -gt "$2" ]; }
# box_by WHAT KEY...: the keys bring a box up (WHAT), Return closes it, and
# the keyboard comes back to the main window.
box_by() {
    local what=$1 boxes closed
    shift
    boxes=$(count "set_parent($main)")
    closed=$(count 'xdg_toplevel@[0-9]*\.destroy(')
    for key in "$@"; do press "$key"; done
    wait_until "no $what on weston" more_than "set_parent($main)" "$boxes"
    press Return
    wait_until "the $what did not close" more_than 'xdg_toplevel@[0-9]*\.destroy(' "$closed"
    wait_until "the keyboard did not come back to the main window after the $what closed" keyboard_on_main
}
box_by "stop box" alt+s
box_by "about box" alt+h i Return
box_by "stop box after the about box" alt+s
kill -0 "$KARVO_PID" 2>/dev/null || fail "the program ended after its boxes"

echo "PASS"
