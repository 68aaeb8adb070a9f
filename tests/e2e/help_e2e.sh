#!/usr/bin/env bash
# "Hilfe" / "Inhalt" with no browser on the PATH: the help page opens in the
# program's own window "KARVO-Scan Hilfe"; the main dialog goes on working
# beside it, and a second "Inhalt" brings the same window forward; Escape
# closes it; the help window goes when the program ends by "Beenden".
. "$(dirname "$0")/lib.sh"

open_help() { press alt+h; press Return; }

no_window_named() { [ -z "$(windows_named "$1")" ]; }
wait_gone() { wait_until "the window \"$1\" is still there" no_window_named "$1"; }

mkdir "$E2E_WORK/no-programs"
start_display
assert_no_key_held "before the program starts"
QT_QPA_PLATFORM=xcb env PATH="$E2E_WORK/no-programs" "$KARVO" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
KARVO_PID=$!
id=$(wait_main_window)

open_help
help=$(wait_windows 'KARVO-Scan Hilfe' 1)
[ "$(windows_named 'KARVO-Scan Hilfe' | wc -l)" -eq 1 ] || fail "more than one help window"

# Modeless: the main dialog takes its keys, and its Inhalt finds the window.
xdotool windowfocus --sync "$id"
press alt+s
open_help
[ "$(windows_named 'KARVO-Scan Hilfe' | wc -l)" -eq 1 ] || fail "a second Inhalt opened a second window"
[ "$(windows_named 'KARVO-Scan Hilfe')" = "$help" ] || fail "a second Inhalt made a new window"
[ "$(xdotool getwindowfocus)" = "$help" ] || fail "a second Inhalt did not bring the help window forward"

press Escape
wait_gone 'KARVO-Scan Hilfe'
kill -0 "$KARVO_PID" 2>/dev/null || fail "Escape in the help window ended the program"

xdotool windowfocus --sync "$id"
open_help
wait_windows 'KARVO-Scan Hilfe' 1 >/dev/null
xdotool windowfocus --sync "$id"
quit_by_menu
[ -z "$(windows_named 'KARVO-Scan Hilfe')" ] || fail "the help window outlived the program"
grep -qiE 'xdg-open|browser|QDesktopServices' "$E2E_WORK/stderr" && fail "the program looked for a browser"
echo "PASS"
