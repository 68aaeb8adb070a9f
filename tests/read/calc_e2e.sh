#!/usr/bin/env bash
# karvo-read's CSV in LibreOffice Calc, opened headless as a German and as
# an American user would, saved as a flat OpenDocument sheet and read back
# cell by cell: --decimal-comma gives numbers under German with the Text
# Import's own first choices (tab, comma and semicolon as separators), the
# plain CSV under English, and each reads in the other language once the
# Text Import's locale is set to that of the file. The plain CSV in a
# German Calc left at its own settings does not, which is why
# --decimal-comma is there. Skipped (77) without LibreOffice.
set -u
KARVO_READ=${1:?usage: $0 PATH-OF-KARVO-READ}
HERE=$(cd "$(dirname "$0")" && pwd)
SKIP=77

fail() { echo "FAIL: $*" >&2; exit 1; }

SOFFICE=$(command -v soffice || command -v libreoffice) ||
    { echo "SKIP: LibreOffice is not installed (Debian: apt-get install libreoffice-calc)"; exit "$SKIP"; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-calc.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A 0.1 us time base gives times such as 1,0009775171065497e-06.
for form in plain comma; do
    args=(--sim-signal ramp --format csv --time-div .1us --v-div2 5mV)
    [ "$form" = comma ] && args+=(--decimal-comma)
    env -u DISPLAY "$KARVO_READ" "${args[@]}" -o "$WORK/$form.csv" 2>"$WORK/err" ||
        fail "karvo-read ${args[*]}: exit $? $(cat "$WORK/err")"
done

# The CSV filter's options: the field separators and the text delimiter as
# character codes (9/44/59: tab, comma and semicolon, what the dialog ticks
# on a new profile), UTF-8 (76), the first line, then, after an empty
# column format, the locale of the numbers (1031 German, 1033 English
# (USA)); without it that of the user's locale, the dialog's "Default".
case=0
while read -r form locale options expect; do
    case=$((case + 1))
    out="$WORK/out-$case"
    LANG=$locale LC_ALL=$locale LANGUAGE= timeout 120 "$SOFFICE" -env:UserInstallation="file://$WORK/profile-$case" \
        --headless --norestore --infilter="CSV:$options" --convert-to fods --outdir "$out" "$WORK/$form.csv" \
        >"$WORK/soffice.log" 2>&1
    [ -s "$out/$form.fods" ] || fail "$form.csv under $locale: LibreOffice made no sheet: $(cat "$WORK/soffice.log")"
    if python3 "$HERE/calc_cells.py" "$out/$form.fods" "$WORK/plain.csv" >"$WORK/cells" 2>&1; then
        got=numbers
    else
        got=wrong
    fi
    [ "$got" = "$expect" ] || fail "$form.csv under $locale with CSV:$options: $expect expected, $(cat "$WORK/cells")"
done <<'CASES'
comma de_DE.UTF-8 9/44/59,34,76,1 numbers
comma de_DE.UTF-8 59,34,76,1 numbers
comma en_US.UTF-8 9/44/59,34,76,1,,1031 numbers
plain en_US.UTF-8 9/44/59,34,76,1 numbers
plain de_DE.UTF-8 44,34,76,1,,1033 numbers
plain de_DE.UTF-8 9/44/59,34,76,1 wrong
CASES
echo PASS
