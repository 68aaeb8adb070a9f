#!/usr/bin/env bash
# Escape while a drop-down list is open closes only the list, keeping its
# selection; the next Escape is the dialog's Cancel and ends the program.
. "$(dirname "$0")/lib.sh"

start_display
start_karvo
id=$(wait_main_window)
eval "$(xdotool getwindowgeometry --shell "$id")"
menu_px=$((HEIGHT - 419))

# The Channel list at 44,240 dialog units, opened by a click; Down moves the
# highlight in the open list.
xdotool mousemove --window "$id" $((44 * 6 / 4 + 20)) $((menu_px + 240 * 13 / 8 + 8)) click 1
sleep 0.5
press Down
press Escape
sleep 0.5
kill -0 "$KARVO_PID" 2>/dev/null || fail "Escape in the open list ended the program"

press Escape
wait_exit
[ "$KARVO_RC" -eq 0 ] || fail "exit code $KARVO_RC after Escape, expected 0"
echo "PASS"
