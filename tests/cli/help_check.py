#!/usr/bin/env python3
"""Checks of a program's --help text, read from a file as UTF-8.

help_check.py layout HELP: every line within 80 columns (characters, not
bytes), and the rows aligned: each option's form from the third column,
every description and every line that goes on with one in the same
column, and a form that stands alone followed by its description.

help_check.py synopsis HELP MANUAL: every option form that --help shows
("--port sim|direct|comedi[:DEV[:SUB]]|PATH", "-h, --help" as "-h|--help")
stands whole in the SYNOPSIS of the rendered manual page, bracketed or as
one of the alternatives there.
"""
import re
import sys

WIDTH = 80


def rows(lines):
    """(form, description column or None, continuation columns) of each row."""
    found = []
    for number, line in enumerate(lines, 1):
        if line.startswith("  ") and not line.startswith("   "):
            match = re.match(r"  (\S+(?: \S+)*)( {2,})?(\S)?", line)
            column = len(match.group(1)) + 2 + len(match.group(2)) if match.group(3) else None
            found.append([number, match.group(1), column, []])
        elif line.startswith("   "):
            if not found:
                raise SystemExit(f"line {number} goes on with no row: {line!r}")
            found[-1][3].append((number, len(line) - len(line.lstrip(" "))))
    return found


def layout(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    failures = []
    for number, line in enumerate(lines, 1):
        if len(line) > WIDTH:
            failures.append(f"line {number} has {len(line)} columns: {line!r}")
        if line.startswith(" ") and not line.startswith("  "):
            failures.append(f"line {number} is indented by one space: {line!r}")
    columns = set()
    found = rows(lines)
    if not found:
        failures.append("no rows")
    for number, form, column, continued in found:
        if column is None and not continued:
            failures.append(f"line {number}: the form {form!r} has no description")
        if column is not None:
            columns.add(column)
        columns.update(indent for _, indent in continued)
    if len(columns) > 1:
        failures.append(f"the descriptions start in different columns: {sorted(columns)}")
        for number, form, column, continued in found:
            failures.append(f"  line {number} {form!r}: {column}, then {[indent for _, indent in continued]}")
    return failures


def synopsis(help_text, manual):
    match = re.search(r"^SYNOPSIS\n(.*?)^\S", manual, re.M | re.S)
    if not match:
        return ["the manual page has no SYNOPSIS"]
    text = " ".join(match.group(1).split())
    failures = []
    for _, form, _, _ in rows(help_text.split("\n")):
        if not form.startswith("-"):
            continue
        wanted = form.replace(", ", "|")
        if not re.search(r"(^|[\[| ])" + re.escape(wanted) + r"($|[\]| ])", text):
            failures.append(f"the SYNOPSIS lacks {wanted!r}")
    if failures:
        failures.append(f"SYNOPSIS: {text}")
    return failures


def main():
    read = lambda path: open(path, encoding="utf-8").read()
    if len(sys.argv) == 3 and sys.argv[1] == "layout":
        failures = layout(read(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "synopsis":
        failures = synopsis(read(sys.argv[2]), read(sys.argv[3]))
    else:
        raise SystemExit(__doc__)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
