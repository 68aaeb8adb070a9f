#!/usr/bin/env bash
# The hourglass while the instrument keeps the user waiting: SingleScan on
# an instrument that never answers waits out two readouts of 2 s each.
# Through both the pointer over the window is the wait cursor; once the
# scan has ended (its box of the silent instrument comes up) it is the
# pointer of before again. On X the pointer's shape is read from the server
# with XFixes; on weston the protocol dump of the compositor (weston-debug)
# tells when the program's pointer changes reached it: the wait cursor
# must arrive while the program still waits, not as the wait ends.
. "$(dirname "$0")/lib.sh"

need_tools weston weston-debug=weston

pointer() { python3 "$E2E_DIR/x11_client.py" cursor || fail "cannot read the pointer"; }
boxes_up() { [ "$(program_windows | wc -l)" -gt 1 ]; }

start_display
start_karvo --sim-state stuck
id=$(wait_main_window)
xdotool mousemove --window "$id" 200 200
sleep 0.3
before=$(pointer)

xdotool key alt+s
busy_seen() {
    boxes_up && fail "the scan ended with no wait cursor shown"
    [ "$(pointer)" != "$before" ]
}
wait_until "no wait cursor while the readout waits" busy_seen
# The second readout's wait ends 2 s after the first's at the earliest.
sleep 2.5
boxes_up && fail "the scan ended within 2.5 s of its first wait"
[ "$(pointer)" != "$before" ] || fail "the pointer of before came back between the two readouts of the scan"

wait_windows "$KARVO_TITLES" 2 >/dev/null
now=$(pointer)
[ "$now" = "$before" ] || fail "the pointer after the scan is \"$now\", not \"$before\" as before it"
assert_no_key_held "after the scan"
press Return
xdotool windowfocus --sync "$id" 2>/dev/null || true
quit_by_menu

# On weston, whose protocol dump names each request with the time it came.
start_weston --use-pixman --debug
PROTO="$E2E_WORK/proto"
"${ON_WAYLAND[@]}" weston-debug proto >"$PROTO" 2>&1 &
DUMP_PID=$!
"${ON_WAYLAND[@]}" "$KARVO" --sim-state stuck >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
KARVO_PID=$!
title_line() { grep -m 1 'rq xdg_toplevel@[0-9]*\.set_title("KARVO-Scan' "$PROTO"; }
titled() { title_line >/dev/null; }
wait_until "the program did not show its window on weston" titled
client=$(title_line | sed 's/.*\] client \(0x[0-9a-f]*\) .*/\1/')
sleep 1  # mapped and given the keyboard
# weston follows the X pointer by its moves: to the output's middle, which
# the window covers wherever weston puts it.
xdotool mousemove 1 1
sleep 0.3
xdotool mousemove_relative 499 349
pointer_in() { grep -q "client $client ev wl_pointer@[0-9]*\\.enter(" "$PROTO"; }
wait_until "the pointer did not enter the window on weston" pointer_in
sleep 0.5
press alt+s
second_toplevel() { [ "$(grep -c "client $client rq xdg_surface@[0-9]*\\.get_toplevel(" "$PROTO")" -ge 2 ]; }
wait_until "no box of the silent instrument on weston" second_toplevel
python3 - "$PROTO" "$client" <<'PY' || fail "the wait cursor on weston"
import datetime, re, sys
LINE = re.compile(r"\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\]\[proto\] client (\S+) rq (.*)")
times, cursors, toplevels = {}, [], []
for line in open(sys.argv[1], errors="replace"):
    m = LINE.match(line)
    if not m or m.group(2) != sys.argv[2]:
        continue
    at = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()
    shape = re.search(r"\.set_cursor\(\d+, (\S+), (-?\d+), (-?\d+)\)", m.group(3))
    if shape:
        cursors.append((at, shape.groups()))
    if ".get_toplevel(" in m.group(3):
        toplevels.append(at)
box = toplevels[1]
shown = [(at, shape) for at, shape in cursors if at <= box]
assert shown, "the program set no pointer on weston"
first, last = shown[0][1], shown[-1][1]
assert last == first, f"the pointer as the box came {last} is not the one of before {first}"
other = [at for at, shape in shown if shape != first]
assert other, "no pointer but the one of before reached weston while the scan ran"
ahead = box - other[0]
assert ahead >= 2.0, f"the wait cursor reached weston {ahead:.3f} s before the scan's end, not while it waited"
PY
kill "$DUMP_PID" 2>/dev/null
wait "$DUMP_PID" 2>/dev/null
echo "PASS"
