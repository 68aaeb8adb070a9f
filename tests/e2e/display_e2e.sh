#!/usr/bin/env bash
# Without a display the program says so in one line and ends with exit
# code 1 before Qt can abort: with DISPLAY unset, with DISPLAY naming a
# server that does not answer, and with QT_QPA_PLATFORM naming no platform.
# Where a compositor answers but Qt's Wayland plugin is missing (hidden here
# in a mount namespace of the test's own), the line names the socket and the
# package, and with DISPLAY set the program runs on X instead.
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

# The name the program was started by begins the line: escaped where it
# would break the line or reach the terminal, and cut when it is long.
for name in $'kar\nvo\e[2J' "$(printf 'k%.0s' $(seq 120000))"; do
    rc=0
    (unset DISPLAY WAYLAND_DISPLAY && export QT_QPA_PLATFORM=xcb && exec -a "$name" "$KARVO") \
        >/dev/null 2>"$E2E_WORK/stderr" || rc=$?
    shown=$(head -c 40 "$E2E_WORK/stderr" | cat -v)
    [ "$rc" -eq 1 ] && [ "$(wc -l <"$E2E_WORK/stderr")" -eq 1 ] && [ "$(wc -c <"$E2E_WORK/stderr")" -lt 600 ] ||
        fail "started as $shown...: exit code $rc, $(wc -l <"$E2E_WORK/stderr") line(s) of $(wc -c <"$E2E_WORK/stderr") bytes"
    if [ "${#name}" -lt 100 ]; then
        grep -qxF '"kar\nvo\x1b[2J": cannot open a display: DISPLAY is not set; start it in a desktop session, or set DISPLAY to an X server (for example DISPLAY=:0)' \
            "$E2E_WORK/stderr" || fail "the name with a newline and an escape is not quoted: $shown"
    else
        grep -q '^"kkkk*'$'\xe2\x80\xa6''" (120000 bytes): cannot open a display: DISPLAY is not set' "$E2E_WORK/stderr" ||
            fail "the long name is not cut: $shown"
    fi
done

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

# Qt takes a platform's name without case: so does the look at the display.
for platform in Xcb 'XCB;Wayland'; do
    rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" "$KARVO" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" || rc=$?
    [ "$rc" -eq 1 ] || fail "QT_QPA_PLATFORM=$platform: exit code $rc, expected 1 (134 is Qt's abort)"
    [ "$(wc -l <"$E2E_WORK/stderr")" -eq 1 ] && grep -q '^karvo: cannot open a display: ' "$E2E_WORK/stderr" ||
        fail "QT_QPA_PLATFORM=$platform: $(cat "$E2E_WORK/stderr")"
done

PLATFORMS=$(find /usr/lib -path '*/qt6/plugins/platforms' -type d 2>/dev/null | head -n 1)
if [ -z "$PLATFORMS" ] || ! unshare -m true 2>/dev/null || ! command -v python3 >/dev/null; then
    echo "SKIP: the missing-plugin cases need a Qt plugin folder, a mount namespace (unshare -m) and python3;" \
        "the cases before them passed"
    exit 77
fi
# A socket that answers as a compositor's would, in a runtime folder.
RUNTIME="$E2E_WORK/runtime"
mkdir -m 700 "$RUNTIME"
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8); time.sleep(120)' "$RUNTIME/wayland-9" &
LISTENER=$!
trap 'kill $LISTENER 2>/dev/null; e2e_cleanup' EXIT
wait_until "the stand-in compositor did not listen" test -S "$RUNTIME/wayland-9"
# The platform plugins without Wayland's.
mkdir "$E2E_WORK/platforms"
for plugin in "$PLATFORMS"/*; do
    case $plugin in *wayland*) ;; *) cp "$plugin" "$E2E_WORK/platforms/" ;; esac
done
# without_wayland_plugin ENV...: runs the program so, with the plugin hidden.
without_wayland_plugin() {
    env -u QT_QPA_PLATFORM "$@" XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY=wayland-9 \
        unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$E2E_WORK/platforms" "$PLATFORMS" \
        "$KARVO" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr"
}
rc=0
without_wayland_plugin -u DISPLAY || rc=$?
[ "$rc" -eq 1 ] || fail "no Wayland plugin, DISPLAY unset: exit code $rc, expected 1"
[ "$(wc -l <"$E2E_WORK/stderr")" -eq 1 ] || fail "no Wayland plugin, DISPLAY unset: not one line"
grep -q "^karvo: cannot open a display: the Wayland display at \"$RUNTIME/wayland-9\" answers, but Qt's Wayland platform plugin is missing; install it (Debian: qt6-wayland)" "$E2E_WORK/stderr" ||
    fail "no Wayland plugin, DISPLAY unset: $(cat "$E2E_WORK/stderr")"

start_display
without_wayland_plugin DISPLAY="$DISPLAY" &
KARVO_PID=$!
wait_main_window >/dev/null
quit_by_menu
echo "PASS"
