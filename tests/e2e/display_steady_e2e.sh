#!/usr/bin/env bash
# The tests' private display takes a client at once after its last one
# left, as the program does when its own look at the display is followed
# by Qt's connection: no server reset in between refuses it.
. "$(dirname "$0")/lib.sh"

start_display
python3 - <<'PY' || fail "the display refused a client right after its last one left"
import ctypes, sys
xcb = ctypes.CDLL("libxcb.so.1")
xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
refused = 0
for _ in range(300):
    connection = xcb.xcb_connect(None, None)
    refused += xcb.xcb_connection_has_error(connection) != 0
    xcb.xcb_disconnect(connection)
if refused:
    sys.exit(f"{refused} of 300 connections refused")
PY
echo PASS
