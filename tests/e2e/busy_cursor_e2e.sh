#!/usr/bin/env bash
# The hourglass while the instrument keeps the user waiting: SingleScan on
# an instrument that never answers waits out two readouts of 2 s each.
# Through both the pointer over the window is the wait cursor; once the
# scan has ended (its box of the silent instrument comes up) it is the
# arrow again. The pointer's shape is read from the server with XFixes.
. "$(dirname "$0")/lib.sh"

pointer() { python3 "$E2E_DIR/x11_client.py" cursor || fail "cannot read the pointer"; }
boxes_up() { [ "$(program_windows | wc -l)" -gt 1 ]; }

start_display
start_karvo --sim-state stuck
id=$(wait_main_window)
xdotool mousemove --window "$id" 200 200
sleep 0.3
arrow=$(pointer)
case $arrow in left_ptr\ *) ;; *) fail "the pointer over the window is not the arrow: $arrow" ;; esac

xdotool key alt+s
busy_seen() {
    boxes_up && fail "the scan ended with no wait cursor shown"
    [ "$(pointer)" != "$arrow" ]
}
wait_until "no wait cursor while the readout waits" busy_seen
# The second readout's wait ends 2 s after the first's at the earliest.
sleep 2.5
boxes_up && fail "the scan ended within 2.5 s of its first wait"
[ "$(pointer)" != "$arrow" ] || fail "the arrow came back between the two readouts of the scan"

wait_windows "$KARVO_TITLES" 2 >/dev/null
now=$(pointer)
[ "$now" = "$arrow" ] || fail "the pointer after the scan is \"$now\", not the arrow \"$arrow\""
assert_no_key_held "after the scan"
echo "PASS"
