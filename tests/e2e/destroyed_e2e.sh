#!/usr/bin/env bash
# The main window destroyed by another program of the display (its own
# XDestroyWindow, as a misbehaving tool or a session manager may do) ends
# the program with exit code 0, as closing the window does; also while
# AutoScan runs.
. "$(dirname "$0")/lib.sh"

# destroy_window ID: XDestroyWindow from a client of its own.
destroy_window() { python3 "$E2E_DIR/x11_client.py" destroy "$1"; }

start_display
for autoscan in off on; do
    start_karvo
    id=$(wait_main_window)
    [ "$autoscan" = on ] && press alt+a
    destroy_window "$id" || fail "could not destroy the window $id"
    wait_exit
    [ "$KARVO_RC" -eq 0 ] || fail "AutoScan $autoscan: exit code $KARVO_RC after the window was destroyed, expected 0"
done
echo "PASS"
