#!/usr/bin/env bash
# When the about box or the not-ready message box closes, the main window
# has the keyboard again: its menu keys and button keys work at once, with
# nothing giving it the focus in between (the private display has no window
# manager to do so).
. "$(dirname "$0")/lib.sh"

start_display
start_karvo --sim-state not-ready
wait_main_window >/dev/null

# "&Hilfe", then "&Info über..." (it shares its letter with "&Inhalt").
open_about() { press alt+h; press i; press Return; }

open_about
wait_windows 'Info über' 1 >/dev/null
press Return
[ -z "$(windows_named 'Info über')" ] || fail "Return did not close the about box"

open_about
wait_windows 'Info über' 1 >/dev/null
press Escape
[ -z "$(windows_named 'Info über')" ] || fail "Escape did not close the about box"

press alt+s
wait_windows "$KARVO_TITLES" 2 >/dev/null
press Return
[ "$(program_windows | wc -l)" -eq 1 ] || fail "Return did not close the message box"

press alt+r
wait_windows "$KARVO_TITLES" 2 >/dev/null
press Return
[ "$(program_windows | wc -l)" -eq 1 ] || fail "Return did not close the second message box"

quit_by_menu
echo "PASS"
