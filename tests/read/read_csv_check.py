#!/usr/bin/env python3
"""Reads karvo-read's CSV with Python's csv module and checks every number
against the simulated ramp scaled as the program scales it.

usage: read_csv_check.py FILE CHANNELS V_DIV1 V_DIV2 SEC_PER_DIV FRAMES [comma]
CHANNELS is 1, 2 or 12; FRAMES is how many numbered frames to expect
(0: one frame without the frame and utc columns); comma: the fields are
separated by ';' and the numbers have decimal commas (--decimal-comma),
quoted where they hold one."""
import csv
import re
import sys

path, channels, v1, v2, sec, frames = sys.argv[1:7]
comma = sys.argv[7:8] == ["comma"]
separator, point, other = (";", ",", ".") if comma else (",", ".", ",")
v1, v2, sec, frames = float(v1), float(v2), float(sec), int(frames)


def volts(raw, v):
    # (raw - 127) / 255 * V/div * 10, in this order, as the program does
    return (raw - 127) / 255.0 * v * 10.0


def time_ms(r):
    return r / 1023.0 * sec * 10.0 * 1000.0 * 1.024


with open(path, newline="") as f:
    text = f.read()
if "\r" in text:
    sys.exit("CR found: the lines must end in LF alone")
lines = text.splitlines()
rows = list(csv.reader(lines, delimiter=separator))
if comma:
    for n, line in enumerate(lines[1:], start=2):
        for field in line.split(";"):
            if ("," in field) != (field.startswith('"') and field.endswith('"') and len(field) > 2):
                sys.exit(f"line {n}: field {field!r} is quoted unless it holds a comma, or the other way round")
header = (["frame", "utc"] if frames else []) + ["time_ms"]
header += {"1": ["ch1_V"], "2": ["ch2_V"], "12": ["ch1_V", "ch2_V"]}[channels]
if rows[0] != header:
    sys.exit(f"header {rows[0]}, expected {header}")
want_frames = frames if frames else 1
if len(rows) != 1 + 1024 * want_frames:
    sys.exit(f"{len(rows) - 1} data rows, expected {1024 * want_frames}")
utc = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
for n, row in enumerate(rows[1:]):
    frame, i = divmod(n, 1024)
    values = row
    if frames:
        if row[0] != str(frame) or not utc.match(row[1]):
            sys.exit(f"row {n + 1}: frame/utc columns {row[:2]}")
        values = row[2:]
    expected = [time_ms(i)]
    ch1 = i % 256
    ch2 = 255 - i % 256
    if channels in ("1", "12"):
        expected.append(volts(ch1, v1))
    if channels in ("2", "12"):
        expected.append(volts(ch2, v2))
    got = [float(v.replace(point, ".")) for v in values]
    if got != expected:
        sys.exit(f"row {n + 1}: {values}, expected {[repr(e) for e in expected]}")
    if any(other in v or separator in v or v != v.strip() for v in values):
        sys.exit(f"row {n + 1}: odd number forms {values}")
print(f"{len(rows) - 1} rows as the samples scaled")
