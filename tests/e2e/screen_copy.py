#!/usr/bin/env python3
"""Whether a compositor's screenshot shows the program's colour copy.

screen_copy.py SCREENSHOT.png COPY.png SCALE

The copy is the scope panel as the program copies it; on the screen each
of its pixels must stand as a SCALE x SCALE block of opaque pixels of the
same colour. The panel is looked for by the copy's first row; exit 0 when
every pixel matches, 1 with the reason when not."""
import struct
import sys
import zlib


def read_png(path):
    """(width, height, rows of (r, g, b, a) byte strings) of an 8-bit PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA, not interlaced (depth {depth}, colour type {colour})")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        if channels == 3:
            rgba = bytearray(width * 4)
            rgba[0::4], rgba[1::4], rgba[2::4] = line[0::3], line[1::3], line[2::3]
            rgba[3::4] = b"\xff" * width
            line = rgba
        rows.append(bytes(line))
    return width, height, rows


def enlarged(row, scale):
    """A row of RGBA pixels with each pixel repeated scale times."""
    if scale == 1:
        return row
    return b"".join(row[x:x + 4] * scale for x in range(0, len(row), 4))


def main(shot_path, copy_path, scale):
    scale = int(scale)
    shot_w, shot_h, shot = read_png(shot_path)
    copy_w, copy_h, copy = read_png(copy_path)
    first = enlarged(copy[0], scale)
    found = None
    for y in range(shot_h - copy_h * scale + 1):
        at = shot[y].find(first)
        while at >= 0 and at % 4:
            at = shot[y].find(first, at + 1)
        if at >= 0:
            found = (at // 4, y)
            break
    if found is None:
        transparent = sum(row[3::4].count(0) for row in shot)
        print(f"the copy's first row ({copy_w} pixels at {scale}x) is nowhere on the screen "
              f"({shot_w} x {shot_h}, {transparent} transparent pixels)")
        return 1
    x0, y0 = found
    bad = []
    for y in range(copy_h):
        want = enlarged(copy[y], scale)
        for dy in range(scale):
            row = shot[y0 + y * scale + dy]
            have = row[x0 * 4:x0 * 4 + len(want)]
            if have != want:
                for x in range(0, len(want), 4):
                    if have[x:x + 4] != want[x:x + 4]:
                        bad.append((x // 4 // scale, y, tuple(have[x:x + 4]), tuple(want[x:x + 4])))
                        break
    if bad:
        x, y, have, want = bad[0]
        print(f"{len(bad)} screen rows differ from the copy (panel at {x0},{y0}); the first at copy pixel "
              f"{x},{y}: screen {have}, copy {want}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
