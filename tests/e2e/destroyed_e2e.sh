#!/usr/bin/env bash
# The main window destroyed by another program of the display (its own
# XDestroyWindow, as a misbehaving tool or a session manager may do) ends
# the program with exit code 0, as closing the window does; also while
# AutoScan runs.
. "$(dirname "$0")/lib.sh"

# destroy_window ID: XDestroyWindow from a client of its own.
destroy_window() {
    python3 - "$1" <<'PYTHON'
import ctypes, ctypes.util, sys
name = ctypes.util.find_library("X11") or "libX11.so.6"
x11 = ctypes.CDLL(name)
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
x11.XDestroyWindow(display, int(sys.argv[1]))
x11.XSync(display, 0)
x11.XCloseDisplay(display)
PYTHON
}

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
