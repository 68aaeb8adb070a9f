#!/usr/bin/env bash
# The three copy commands of "&Bearbeiten" after a SingleScan of the ramp
# signal, read back from the desktop clipboard as another program would:
# the table checked against the simulated samples, in "CH 1", in "CH 12",
# and in "CH 12" at ".1 us" and 5 mV/div, whose 34 364 characters must
# arrive whole; then the colour and the black-and-white pictures decoded and
# checked for size, colours and trace positions.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/clipboard_lib.sh"

copy_bitmap_bw() { press alt+b; press Down Down; press Return; }

start_display
start_karvo --sim-signal ramp
id=$(wait_main_window)

press alt+s

# "CH 1", 10 ms/div, 2 V/div: channel 1 of the ramp, sample r = r mod 256.
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/ch1.txt"

# "CH 12" (third row of the channel list at 44,240 dialog units).
choose_row "$id" 44 2
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/both.txt"
cmp -s "$E2E_WORK/ch1.txt" "$E2E_WORK/both.txt" && fail "the table did not change for \"CH 12\""

# The longest lines: ".1 us" (Time/Div at 4,240), 5 mV/div for both
# channels (lists at 84,240 and 124,240), each the last row of its list.
choose_row "$id" 4 last
choose_row "$id" 84 last
choose_row "$id" 124 last
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/long.txt"
cmp -s "$E2E_WORK/both.txt" "$E2E_WORK/long.txt" && fail "the table did not change for \".1 us\" and 5 mV"

copy_bitmap
read_clipboard image/png "$E2E_WORK/colour.png"
copy_bitmap_bw
read_clipboard image/png "$E2E_WORK/bw.png"
cmp -s "$E2E_WORK/colour.png" "$E2E_WORK/bw.png" && fail "the black-and-white copy equals the colour copy"

python3 - "$E2E_WORK" <<'PYTHON' || fail "the clipboard contents do not match the simulated samples"
import struct, sys, zlib

work = sys.argv[1]

def volts(raw, volts_per_div):
    return (raw - 127) / 255.0 * volts_per_div * 10.0

def time_ms(r, seconds_per_div):
    return r / 1023.0 * seconds_per_div * 10.0 * 1000.0 * 1.024

def expected_table(both, seconds_per_div, ch1_volts_per_div, ch2_volts_per_div):
    lines = []
    for r in range(1000):
        ch1 = r % 256
        ch2 = 255 - ch1
        fields = [time_ms(r, seconds_per_div), volts(ch1, ch1_volts_per_div)]
        if both:
            fields.append(volts(ch2, ch2_volts_per_div))
        lines.append("\t".join("%g" % f for f in fields).replace(".", ",") + "\r\n")
    return "".join(lines).encode("ascii")

ok = True
tables = (("ch1.txt", False, 0.01, 2.0, 2.0), ("both.txt", True, 0.01, 2.0, 2.0),
          ("long.txt", True, 0.0000001, 0.005, 0.005))
for name, both, seconds_per_div, v1, v2 in tables:
    got = open(f"{work}/{name}", "rb").read()
    want = expected_table(both, seconds_per_div, v1, v2)
    if got != want:
        ok = False
        where = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
        print(f"{name}: {len(got)} bytes, expected {len(want)}; first difference at byte {where}:"
              f" {got[where:where + 40]!r} instead of {want[where:where + 40]!r}")

def decode_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour_type in (2, 6) and interlace == 0, (depth, colour_type, interlace)
            channels = 3 if colour_type == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1: line[i] = (line[i] + a) & 0xFF
            elif kind == 2: line[i] = (line[i] + b) & 0xFF
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows

BLACK, WHITE, GREY = (0, 0, 0), (255, 255, 255), (128, 128, 128)
GREEN, RED = (0, 255, 0), (255, 0, 0)

def trace_point(i, raw, width=534, height=344):
    # In exact figures; the ramp never lands on a half.
    return round(i * width / 1000), height - round(raw / 255 * height)

for name, bw in (("colour.png", False), ("bw.png", True)):
    width, height, rows = decode_png(f"{work}/{name}")
    if (width, height) != (534, 344):
        print(f"{name}: {width} x {height}, expected 534 x 344")
        ok = False
        continue
    colours = {p for row in rows for p in row}
    want = {BLACK, WHITE} if bw else {BLACK, GREY, GREEN, RED}
    if colours != want:
        print(f"{name}: colours {sorted(colours)}, expected {sorted(want)}")
        ok = False
    ch1, ch2 = (BLACK, BLACK) if bw else (GREEN, RED)
    for i in (5, 100, 300, 700, 999):
        for raw, colour in ((i % 256, ch1), (255 - i % 256, ch2)):
            x, y = trace_point(i, raw)
            y = min(y, height - 1)
            near = [rows[yy][x] for yy in range(max(0, y - 1), min(height, y + 2))]
            if colour not in near:
                print(f"{name}: sample {i} raw {raw}: {near} around ({x}, {y}), expected {colour}")
                ok = False
    if rows[3][20] != (WHITE if bw else BLACK):
        print(f"{name}: background {rows[3][20]} at (20, 3)")
        ok = False

sys.exit(0 if ok else 1)
PYTHON

quit_by_menu
echo "PASS"
