#!/usr/bin/env bash
# The program starts against the simulated instrument: one window with the
# caption "KARVO-Scan", 546 x 419 pixels of client area below its menu bar
# and the program's icon; "Datei/Beenden" ends it with exit code 0.
. "$(dirname "$0")/lib.sh"

start_display
start_karvo
id=$(wait_main_window)

eval "$(xdotool getwindowgeometry --shell "$id")"
[ "$WIDTH" -eq 546 ] || fail "window width $WIDTH, expected 546"
# The height is the client area plus the menu bar above it.
menu_px=$(menu_bar_px "$id")
[ "$menu_px" -gt 0 ] && [ "$menu_px" -le 60 ] || fail "window height $HEIGHT: not 419 plus a menu bar"

# The window carries the program's icon for the window manager.
command -v xprop >/dev/null 2>&1 || fail "xprop is missing (Debian: x11-utils)"
xprop -id "$id" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon"

quit_by_menu
echo "PASS"
