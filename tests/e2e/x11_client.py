#!/usr/bin/env python3
"""X calls the end-to-end tests make as a client of their own, through libX11.

  x11_client.py resources TEXT          sets the root window's resource database
  x11_client.py destroy WINDOW          XDestroyWindow, as another program may do
  x11_client.py owner SELECTION         prints the selection's owner (0 for none)
  x11_client.py check-panel WINDOW SCALE MENU_PX
                                        checks that the scope panel of WINDOW is
                                        enlarged SCALE times pixel for pixel
  x11_client.py screenshot WINDOW FILE  writes WINDOW's whole picture to FILE:
                                        a line "WIDTH HEIGHT", then the pixels
                                        row by row, little-endian 0x00RRGGBB
  x11_client.py cursor                  prints the pointer's shape as XFixes
                                        gives it: "NAME WIDTHxHEIGHT CRC" of
                                        its pixels (NAME "-" when it has none)
"""
import ctypes
import ctypes.util
import sys
import zlib

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]

RESOURCE_MANAGER, STRING, PROP_MODE_REPLACE, Z_PIXMAP = 23, 31, 0, 2


def check_panel(display, window, scale, menu_px):
    # The panel: 4,16 dialog units (6 x 13 pixel base units), 534 x 344 pixels.
    left, top, width, height = 6 * scale, menu_px + 26 * scale, 534 * scale, 344 * scale
    image = x11.XGetImage(display, window, left, top, width, height, 0xFFFFFFFF, Z_PIXMAP).contents
    assert image.bits_per_pixel == 32, image.bits_per_pixel
    row_bytes = image.bytes_per_line
    words = memoryview(ctypes.string_at(image.data, row_bytes * height)).cast("I")

    def row(y):
        return [word & 0xFFFFFF for word in words[y * row_bytes // 4:y * row_bytes // 4 + width]]

    colours, bad = set(), []
    for y in range(0, height, scale):
        first = row(y)
        cells = first[0::scale]
        colours.update(cells)
        for dx in range(1, scale):
            if first[dx::scale] != cells:
                bad.append(f"row {y}: column {dx} of a cell differs")
        for dy in range(1, scale):
            if row(y + dy) != first:
                bad.append(f"row {y + dy} differs from row {y}")
        if len(bad) > 5:
            break
    if bad:
        sys.exit(f"the panel is not enlarged pixel for pixel: {bad[:5]}")
    if 0x00FF00 not in colours:
        sys.exit(f"no green trace on the panel: {sorted(hex(c) for c in colours)[:8]}")


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]


def screenshot(display, window, path):
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        sys.exit(f"no window {window:#x}")
    width, height = attributes.width, attributes.height
    image = x11.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, Z_PIXMAP).contents
    assert image.bits_per_pixel == 32, image.bits_per_pixel
    data = ctypes.string_at(image.data, image.bytes_per_line * height)
    pixels = bytearray(b"".join(data[y * image.bytes_per_line:y * image.bytes_per_line + 4 * width]
                                for y in range(height)))
    pixels[3::4] = bytes(width * height)  # the byte above the 24 bits of colour is undefined
    with open(path, "wb") as out:
        out.write(b"%d %d\n" % (width, height) + bytes(pixels))


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor(display):
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    major, minor = ctypes.c_int(5), ctypes.c_int(0)
    if not xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)):
        sys.exit("the display has no XFixes")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("XFixes gives no pointer image")
    shape = image.contents
    pixels = [shape.pixels[i] & 0xFFFFFFFF for i in range(shape.width * shape.height)]
    name = (shape.name or b"").decode() or "-"
    crc = zlib.crc32(b"".join(p.to_bytes(4, "little") for p in pixels))
    print(f"{name} {shape.width}x{shape.height} {crc:08x}")


def main(command, *args):
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    if command == "resources":
        text = args[0].encode()
        x11.XChangeProperty(display, x11.XDefaultRootWindow(display), RESOURCE_MANAGER, STRING, 8,
                            PROP_MODE_REPLACE, text, len(text))
    elif command == "destroy":
        x11.XDestroyWindow(display, int(args[0]))
    elif command == "owner":
        print(x11.XGetSelectionOwner(display, x11.XInternAtom(display, args[0].encode(), 0)))
    elif command == "check-panel":
        check_panel(display, int(args[0]), int(args[1]), int(args[2]))
    elif command == "screenshot":
        screenshot(display, int(args[0]), args[1])
    elif command == "cursor":
        cursor(display)
    else:
        sys.exit(f"unknown command {command}")
    x11.XSync(display, 0)


if __name__ == "__main__":
    main(*sys.argv[1:])
