#!/usr/bin/env python3
"""Checks a sheet that LibreOffice Calc made from karvo-read's CSV (saved
as flat OpenDocument, .fods): the header row is text, and every other cell
is a number equal to the one in the plain CSV (decimal points), to the 15
digits Calc keeps.

usage: calc_cells.py FODS PLAIN_CSV
Exit 0 when every cell is that number; 1 naming the first cell that is
text or another number."""
import csv
import sys
import xml.etree.ElementTree as ET

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"

fods, plain = sys.argv[1:3]
with open(plain, newline="") as f:
    expected = list(csv.reader(f))


def cells(row):
    """(type, value, text) of each cell, repeated cells spelt out."""
    for cell in row.findall(f"{{{TABLE}}}table-cell"):
        repeat = int(cell.get(f"{{{TABLE}}}number-columns-repeated", "1"))
        text = "".join(p.text or "" for p in cell.iter(f"{{{TEXT}}}p"))
        for _ in range(repeat):
            yield cell.get(f"{{{OFFICE}}}value-type"), cell.get(f"{{{OFFICE}}}value"), text


sheet = ET.parse(fods).getroot().find(f".//{{{TABLE}}}table")
rows = [list(cells(row)) for row in sheet.iter(f"{{{TABLE}}}table-row")]
# A row holds at most the file's columns, then empty cells to the sheet's end.
rows = [[c for c in row[: len(expected[0])]] for row in rows if any(c[0] for c in row)]
if len(rows) != len(expected):
    sys.exit(f"{len(rows)} rows in the sheet, {len(expected)} in the CSV")
if [c[2] for c in rows[0]] != expected[0]:
    sys.exit(f"header {[c[2] for c in rows[0]]}, expected {expected[0]}")
for n, (row, want) in enumerate(zip(rows[1:], expected[1:]), start=2):
    if len(row) != len(want):
        sys.exit(f"row {n}: {len(row)} cells, expected {len(want)}: {[c[2] for c in row]}")
    for column, ((kind, value, text), number) in enumerate(zip(row, want), start=1):
        if kind != "float":
            sys.exit(f"row {n}, column {column}: {kind} {text!r}, not a number (expected {number})")
        if abs(float(value) - float(number)) > 1e-14 * abs(float(number)):
            sys.exit(f"row {n}, column {column}: {value}, expected {number}")
print(f"{len(rows) - 1} rows of numbers")
