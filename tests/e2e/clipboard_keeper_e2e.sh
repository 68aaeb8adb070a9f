#!/usr/bin/env bash
# With no clipboard manager on the display, the last copy outlives the
# program: the text (as UTF8_STRING, text/plain;charset=utf-8 and STRING),
# its table as HTML, and the picture (as PNG and BMP) read the same after
# "Beenden" as before, from the keeper; the next copy ends that keeper, as
# does another program's copy. A program started with a list of platforms
# starts its keeper on the X display alone. A program that no longer owns
# the clipboard at its end starts none. A keeper ends with its display.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/clipboard_lib.sh"

start_display
check_copy_survives text "${TEXT_TYPES[@]}"
wait_keepers 1
grep -q "$(printf '0\t')" "$E2E_WORK/after-UTF8_STRING" || fail "the kept text is not the table"

# The next program's copy takes the clipboard from the keeper.
check_copy_survives bitmap "${PICTURE_TYPES[@]}"
wait_keepers 1
python3 - "$E2E_WORK/after-image_png" <<'PYTHON' || fail "the kept picture is not 534 x 344"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width, height = struct.unpack(">II", data[16:24])
sys.exit(0 if (width, height) == (534, 344) else 1)
PYTHON

# Started with a list of platforms, the program still hands its copy to a
# keeper on the X display: the keeper's environment names xcb alone.
assert_no_key_held "before the program starts"
QT_QPA_PLATFORM='wayland;xcb' WAYLAND_DISPLAY=karvo-e2e-none "$KARVO" --sim-signal ramp \
    >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
KARVO_PID=$!
wait_main_window >/dev/null
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/listed"
quit_by_menu
wait_keepers 1
keeper=$(keepers_here)
platforms=$(tr '\0' '\n' <"/proc/$keeper/environ" | grep '^QT_QPA_PLATFORM=' || true)
[ "$platforms" = "QT_QPA_PLATFORM=xcb" ] || fail "the keeper's platform is not xcb alone: $platforms"

# Another program copies: the keeper ends.
printf 'from elsewhere' | xclip -selection clipboard -i
wait_keepers 0
read_clipboard UTF8_STRING "$E2E_WORK/elsewhere"
[ "$(cat "$E2E_WORK/elsewhere")" = "from elsewhere" ] || fail "another program's copy did not stay"

# A program whose copy was replaced leaves no keeper behind.
start_karvo
wait_main_window >/dev/null
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/own"
printf 'later' | xclip -selection clipboard -i
sleep 0.5
quit_by_menu
sleep 1
wait_keepers 0

# The display goes away: so does its keeper.
check_copy_survives text UTF8_STRING
keeper=$(keepers_here)
[ -n "$keeper" ] || fail "no keeper for the last copy"
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=""
# Gone, or ended and waiting for its reaper (a zombie).
keeper_gone() { [ ! -e "/proc/$keeper" ] || [ "$(awk '{print $3}' "/proc/$keeper/stat" 2>/dev/null)" = Z ]; }
wait_until "the keeper $keeper outlived its display" keeper_gone
echo "PASS"
