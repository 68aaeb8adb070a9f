#!/usr/bin/env python3
# Prints the keys held down on the X display in DISPLAY, one name a line
# (the core keyboard state of the server, XQueryKeymap).
import ctypes
import ctypes.util
import sys
# The library by its soname first: find_library runs ldconfig and gcc, which
# takes seconds on an emulated machine.
try:
    x11 = ctypes.CDLL("libX11.so.6")
except OSError:
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
x11.XKeycodeToKeysym.restype = ctypes.c_ulong
dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("cannot open the display")
keys = (ctypes.c_char * 32)()
x11.XQueryKeymap(dpy, keys)
x11.XKeysymToString.restype = ctypes.c_char_p
x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
x11.XKeysymToString.argtypes = [ctypes.c_ulong]
for i in range(256):
    if keys.raw[i // 8] & (1 << (i % 8)):
        sym = x11.XKeysymToString(x11.XKeycodeToKeysym(dpy, i, 0))
        print(sym.decode() if sym else "keycode %d" % i)
