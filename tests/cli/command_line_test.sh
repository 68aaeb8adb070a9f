#!/usr/bin/env bash
# The command line of both programs as a user meets it: -h and -V are
# --help and --version; --help fits 80 columns with its rows aligned; a bad
# option or value is one line that names it and points to --help, exit 2;
# the scale labels are taken with and without the space and the leading 0;
# and each manual page's SYNOPSIS holds every option form of --help. The
# README's first screen says how to install the packages.
set -u
SOURCE=${1:?usage: $0 SOURCE-DIR KARVO KARVO-READ}
KARVO=${2:?usage: $0 SOURCE-DIR KARVO KARVO-READ}
KARVO_READ=${3:?usage: $0 SOURCE-DIR KARVO KARVO-READ}
HERE=$(cd "$(dirname "$0")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v groff >/dev/null 2>&1 || fail "groff is missing (Debian: apt-get install groff-base)"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-command-line.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The README's first screen says how to install the packages.
head -n 60 "$SOURCE/README.md" | grep -q '^## Install the Debian packages$' &&
    head -n 60 "$SOURCE/README.md" | grep -q '^sudo apt-get install ./build/release/karvo-scan_\*\.deb' ||
    fail "the README's first 60 lines do not say how to install the Debian packages"

for program in "$KARVO" "$KARVO_READ"; do
    name=$(basename "$program")
    # Started by its name, as from PATH (karvo's usage line shows the name
    # it was started by), and without a display: none of this needs one.
    run() {
        PATH="$(dirname "$program"):$PATH" env -u DISPLAY -u WAYLAND_DISPLAY "$name" "$@" >"$WORK/out" 2>"$WORK/err"
    }

    run --help || fail "$name --help: exit $?"
    cp "$WORK/out" "$WORK/help"
    python3 "$HERE/help_check.py" layout "$WORK/help" >"$WORK/layout" ||
        fail "$name --help: $(cat "$WORK/layout")"
    run -h || fail "$name -h: exit $?"
    cmp -s "$WORK/out" "$WORK/help" || fail "$name -h is not --help"
    run --version || fail "$name --version: exit $?"
    cp "$WORK/out" "$WORK/version"
    run -V || fail "$name -V: exit $?"
    cmp -s "$WORK/out" "$WORK/version" || fail "$name -V is not --version: $(cat "$WORK/out")"

    run --foo
    rc=$?
    [ "$rc" -eq 2 ] || fail "$name --foo: exit $rc, expected 2"
    [ "$(cat "$WORK/err")" = "$name: unknown option \"--foo\"; see '$name --help'" ] ||
        fail "$name --foo says: $(cat "$WORK/err")"
    [ ! -s "$WORK/out" ] || fail "$name --foo wrote to standard output"
    run --sim-state sleepy
    rc=$?
    [ "$rc" -eq 2 ] || fail "$name --sim-state sleepy: exit $rc, expected 2"
    [ "$(cat "$WORK/err")" = "$name: --sim-state: bad value \"sleepy\"; accepted: ready, not-ready, stuck or hung; see '$name --help'" ] ||
        fail "$name --sim-state sleepy says: $(cat "$WORK/err")"

    groff -man -Tascii -P-cbou "$SOURCE/docs/man/$name.1.in" >"$WORK/manual" 2>"$WORK/groff" ||
        fail "groff cannot render $name.1: $(cat "$WORK/groff")"
    python3 "$HERE/help_check.py" synopsis "$WORK/help" "$WORK/manual" >"$WORK/synopsis" ||
        fail "$name(1): $(cat "$WORK/synopsis")"
done

# The same label in each spelling gives the same numbers; a label that is
# not in the list is refused in brief.
"$KARVO_READ" --v-div1 .5V --v-div2 '.1 V' --time-div '.5 ms' --format csv -o "$WORK/listed" 2>"$WORK/err" ||
    fail "karvo-read with listed labels: $(cat "$WORK/err")"
for spelling in "0.5 V|0.1V|0.5 ms" "0.5V|0.1 V|0.5ms" ".5 V|.1V|.5ms"; do
    IFS='|' read -r v1 v2 time <<<"$spelling"
    "$KARVO_READ" --v-div1 "$v1" --v-div2="$v2" --time-div "$time" --format csv -o "$WORK/spelt" 2>"$WORK/err" ||
        fail "karvo-read --v-div1 '$v1' --v-div2 '$v2' --time-div '$time': $(cat "$WORK/err")"
    cmp -s "$WORK/listed" "$WORK/spelt" || fail "the labels '$v1', '$v2', '$time' give other numbers"
done
"$KARVO_READ" --v-div1 "500 mV" 2>"$WORK/err"
rc=$?
[ "$rc" -eq 2 ] || fail "karvo-read --v-div1 '500 mV': exit $rc, expected 2"
[ "$(cat "$WORK/err")" = "karvo-read: --v-div1: bad value \"500 mV\"; accepted: 5 mV to 20 V in 1-2-5 steps, such as 0.5 V or 50mV; see 'karvo-read --help'" ] ||
    fail "karvo-read --v-div1 '500 mV' says: $(cat "$WORK/err")"
echo PASS
