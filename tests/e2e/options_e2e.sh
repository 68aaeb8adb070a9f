#!/usr/bin/env bash
# Start-up options: a bad option or value ends the program with exit code 2,
# a port or trace file that cannot be opened with exit code 1, each with one
# line on stderr and before any window; --help lists the options and
# --version names the program and its version, each ending with 0.
. "$(dirname "$0")/lib.sh"

start_display

# expect_refused CODE OPTION...: the program ends with CODE, says why in
# one line and shows no window.
expect_refused() {
    local code=$1 lines
    shift
    start_karvo "$@"
    wait_exit
    [ "$KARVO_RC" -eq "$code" ] || fail "karvo $*: exit code $KARVO_RC, expected $code"
    lines=$(grep -vc '^QStandardPaths:' "$E2E_WORK/stderr" || true)
    [ "$lines" -eq 1 ] || fail "karvo $*: $lines lines on stderr, expected 1"
    [ -z "$(program_windows)" ] || fail "karvo $*: a window appeared"
}

expect_refused 2 --no-such-option
expect_refused 2 --base 0x10000
expect_refused 2 --sim-state sleepy
expect_refused 2 --port
expect_refused 1 --port "$E2E_WORK/no-such-dir/port"
expect_refused 1 --trace "$E2E_WORK/no-such-dir/trace"

start_karvo --help
wait_exit
[ "$KARVO_RC" -eq 0 ] || fail "--help: exit code $KARVO_RC"
for option in --port --base --trace --sim-signal --sim-state --help; do
    grep -q -- "$option" "$E2E_WORK/stdout" || fail "--help does not list $option"
done
grep -q 'default' "$E2E_WORK/stdout" || fail "--help does not name the default transport"

start_karvo --version
wait_exit
[ "$KARVO_RC" -eq 0 ] || fail "--version: exit code $KARVO_RC"
grep -qx 'karvo (KARVO-Scan) [0-9]*\.[0-9]*\.[0-9]*' "$E2E_WORK/stdout" && [ "$(wc -l <"$E2E_WORK/stdout")" -eq 1 ] ||
    fail "--version printed: $(cat "$E2E_WORK/stdout")"
[ -z "$(windows_named 'KARVO-Scan')" ] || fail "--version opened a window"
echo "PASS"
