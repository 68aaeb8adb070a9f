#!/usr/bin/env bash
# One box at a time: of the not-ready box, the box of an instrument that
# does not answer and the box of a failing port file, none opens over
# another. Each pair is brought about through a port file: the box that
# comes second waits until the first is closed, then shows.
. "$(dirname "$0")/lib.sh"

PORT="$E2E_WORK/port"

# port_file STATUS: a port file of the card's ports whose status port
# holds STATUS.
port_file() {
    head -c 772 /dev/zero >"$PORT"
    set_status "$1"
}
set_status() { printf "\\x$1" | dd of="$PORT" bs=1 seek=$((0x302)) conv=notrunc status=none; }

# watch_boxes SECONDS: for that long, never more than one box beside the
# main window.
watch_boxes() {
    local until=$((SECONDS + $1)) up
    while [ "$SECONDS" -lt "$until" ]; do
        up=$(($(program_windows | wc -l) - 1))
        [ "$up" -le 1 ] || fail "$up boxes are up at once"
        sleep 0.1
    done
}

# close_box: Enter on the box that is up, then waits until it has gone
# (the next may follow at once).
close_box() {
    local box
    box=$(windows_named "$KARVO_TITLES" | tail -n 1)
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    press Return
    wait_until "the box did not close" box_gone "$box"
}
box_gone() { ! program_windows | grep -qx "$1"; }

# next_box WHAT: the next box comes up, alone.
next_box() {
    wait_windows "$KARVO_TITLES" 2 >/dev/null || exit 1  # fail has said why
    [ "$(program_windows | wc -l)" -eq 2 ] || fail "$1 came with another box"
}

start_display

# Not ready, then silent: SingleScan finds RFR dark while AutoScan is on;
# while the box is up the instrument lights RFR and never answers. No
# AutoScan readout runs behind the box, so no box of the silent instrument
# opens over it; after it, AutoScan finds the silent instrument and tells
# that in a box of its own.
port_file 00
start_karvo --port "$PORT"
id=$(wait_main_window)
press alt+a
press alt+s
next_box "the not-ready box"
set_status 10
watch_boxes 6  # an AutoScan readout behind the box would wait 4 s, then box
close_box
next_box "AutoScan's box of the silent instrument"
watch_boxes 1
close_box
xdotool windowfocus --sync "$id" 2>/dev/null || true
quit_by_menu

# Silent, then a port fault: the file shrinks so that the control
# register lies past its end, and the scan's first write fails; the scan
# itself waits out both waits and tells it at once. The port fault's box
# follows it. Not ready, then a port fault: the same with RFR dark.
for status in 10 00; do
    port_file "$status"
    start_karvo --port "$PORT"
    id=$(wait_main_window)
    truncate -s $((0x303)) "$PORT"
    press alt+s
    next_box "the scan's box (status 0x$status)"
    watch_boxes 3
    close_box
    next_box "the port fault's box (status 0x$status)"
    watch_boxes 1
    close_box
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    quit_by_menu
    grep -q '^karvo: writing port 0x303 through ".*/port" failed: the file ends before this address$' \
        "$E2E_WORK/stderr" || fail "stderr lacks the port fault (status 0x$status)"
done
echo "PASS"
