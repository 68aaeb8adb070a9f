#!/usr/bin/env bash
# Without a display the program says so in one line and ends with exit
# code 1 before Qt can abort: with DISPLAY unset, with DISPLAY naming a
# server that does not answer, and with QT_QPA_PLATFORM naming no platform.
. "$(dirname "$0")/lib.sh"

# expect_no_display WHAT ENV...: runs the program with the environment
# changed as given and checks its one line and its exit code.
expect_no_display() {
    local what=$1 rc=0 lines
    shift
    env -u WAYLAND_DISPLAY "$@" QT_QPA_PLATFORM=xcb "$KARVO" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" || rc=$?
    [ "$rc" -eq 1 ] || fail "$what: exit code $rc, expected 1"
    lines=$(wc -l <"$E2E_WORK/stderr")
    [ "$lines" -eq 1 ] || fail "$what: $lines lines on stderr, expected 1"
    grep -q '^karvo: cannot open a display: .*DISPLAY' "$E2E_WORK/stderr" ||
        fail "$what: the line does not say what to set: $(cat "$E2E_WORK/stderr")"
    [ ! -s "$E2E_WORK/stdout" ] || fail "$what: output on stdout"
}

expect_no_display "DISPLAY unset" -u DISPLAY
grep -q 'DISPLAY is not set' "$E2E_WORK/stderr" || fail "DISPLAY unset: $(cat "$E2E_WORK/stderr")"

# A display number no server listens on: the lowest from 600 up with no socket.
n=600
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
expect_no_display "DISPLAY=:$n" DISPLAY=":$n"
grep -q "DISPLAY=\":$n\"" "$E2E_WORK/stderr" || fail "DISPLAY=:$n: the display is not named: $(cat "$E2E_WORK/stderr")"
# A platform that is not installed: one line naming the installed ones.
rc=0
env QT_QPA_PLATFORM=nosuch "$KARVO" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" || rc=$?
[ "$rc" -eq 1 ] || fail "QT_QPA_PLATFORM=nosuch: exit code $rc, expected 1 (134 is Qt's abort)"
[ "$(wc -l <"$E2E_WORK/stderr")" -eq 1 ] &&
    grep -q '^karvo: cannot start: QT_QPA_PLATFORM="nosuch" names no Qt platform installed here (.*xcb.*); unset it, or choose one of them$' \
        "$E2E_WORK/stderr" || fail "QT_QPA_PLATFORM=nosuch: $(cat "$E2E_WORK/stderr")"
echo "PASS"
