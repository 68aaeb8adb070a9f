#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, starts the program and
# names the program's icon, which is the SVG installed beside it.
set -u
res=${1:?usage: $0 RES-DIR}
if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "SKIP: desktop-file-validate is not installed (Debian: desktop-file-utils)"
    exit 77
fi
entry="$res/karvo-scan.desktop"
out=$(desktop-file-validate "$entry" 2>&1) || { echo "FAIL: $out"; exit 1; }
[ -z "$out" ] || { echo "FAIL: desktop-file-validate warns: $out"; exit 1; }
grep -qx 'Exec=karvo --desktop' "$entry" || { echo "FAIL: the entry does not start karvo"; exit 1; }
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = karvo-scan ] || { echo "FAIL: the entry names the icon \"$icon\""; exit 1; }
[ -f "$res/$icon.svg" ] || { echo "FAIL: no $icon.svg beside the entry"; exit 1; }
grep -q '<svg' "$res/$icon.svg" || { echo "FAIL: $icon.svg is not an SVG"; exit 1; }
echo "PASS"
