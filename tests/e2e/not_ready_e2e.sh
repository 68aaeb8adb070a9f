#!/usr/bin/env bash
# With the instrument's RFR lamp dark, SingleScan brings up the stop box
# titled "KARVO-Scan"; Enter closes it and the program ends normally.
. "$(dirname "$0")/lib.sh"

start_display
start_karvo --sim-state not-ready
wait_main_window >/dev/null

press alt+s
box=$(wait_windows "$KARVO_TITLES" 2)
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
sleep 0.3
count=$(program_windows | wc -l)
[ "$count" -eq 1 ] || fail "the message box did not close ($count windows)"

xdotool windowfocus --sync "$(program_windows | head -n 1)" 2>/dev/null || true
quit_by_menu
echo "PASS"
