#!/usr/bin/env bash
# The main window keeps its size when something outside resizes it (here
# xdotool, on a display with no window manager to hold the window to its
# size hints): 546 x 419 pixels of client area below the menu bar.
. "$(dirname "$0")/lib.sh"

start_display
start_karvo
id=$(wait_main_window)
menu_px=$(menu_bar_px "$id")

size_of() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "${WIDTH}x${HEIGHT}"
}

expected="546x$((419 + menu_px))"
[ "$(size_of "$id")" = "$expected" ] || fail "the window is $(size_of "$id") at the start, expected $expected"
for size in "800 600" "300 200"; do
    # shellcheck disable=SC2086
    xdotool windowsize "$id" $size
    waited=0
    while [ "$(size_of "$id")" != "$expected" ] && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [ "$(size_of "$id")" = "$expected" ] ||
        fail "resized to $size, the window stayed $(size_of "$id"), expected $expected"
done

quit_by_menu
echo "PASS"
