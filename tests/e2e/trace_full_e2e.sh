#!/usr/bin/env bash
# A trace that cannot be written (a full device, a small file system that fills)
# ends at a whole line, is told once on stderr and once in the stop box, and
# the program goes on; a trace that reaches --trace-limit ends with a line
# saying so and one line on stderr, without a box. Only the small file
# system needs a mount: as root, or as anyone where user namespaces let
# unshare -rm mount a tmpfs; without either that case alone is skipped.
. "$(dirname "$0")/lib.sh"

SMALL="$E2E_WORK/small"        # the 64k tmpfs, inside karvo's mount namespace
SMALL_COPY="$E2E_WORK/small-trace"  # its trace, copied out when karvo ends
REAL_KARVO=$KARVO

start_display

# run_scan OPTION...: one SingleScan, then waits for the stop box that tells
# of the ended trace (when $EXPECT_BOX is 1), closes it and quits.
run_scan() {
    start_karvo "$@"
    wait_main_window >/dev/null
    press alt+s
    if [ "$EXPECT_BOX" -eq 1 ]; then
        box=$(wait_windows "$KARVO_TITLES" 2) || exit 1  # fail has said why
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        press Return
    else
        sleep 1
        [ "$(program_windows | wc -l)" -eq 1 ] || fail "karvo $*: a box appeared"
    fi
    press alt+s  # the program goes on
    xdotool windowfocus --sync "$(program_windows | head -n 1)" 2>/dev/null || true
    quit_by_menu
}

# one_trace_line TEXT: stderr holds exactly one line about the trace, with TEXT.
one_trace_line() {
    [ "$(grep -c 'port trace' "$E2E_WORK/stderr")" -eq 1 ] || fail "not one line about the trace: $(cat "$E2E_WORK/stderr")"
    grep -q -- "$1" "$E2E_WORK/stderr" || fail "the line lacks \"$1\": $(cat "$E2E_WORK/stderr")"
}

# whole_lines FILE: every line ends with a newline and is an access or a note.
whole_lines() {
    [ -s "$1" ] || fail "$1 is empty"
    [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1 ends inside a line"
    ! grep -Evq '^(in|out) 0x[0-9a-f]+ 0x[0-9a-f]{2}$|^# ' "$1" || fail "$1 holds a broken line"
}

# A full device of the test's own (as /dev/full), never the system's: it
# needs root (mknod), and without it that case is left out.
SKIPPED=()
if mknod "$E2E_WORK/full" c 1 7 2>"$E2E_WORK/mknod.log"; then
    EXPECT_BOX=1
    run_scan --trace "$E2E_WORK/full"
    one_trace_line "writing the port trace \"$E2E_WORK/full\" failed: No space left on device"
else
    SKIPPED+=("the full device (mknod: $(cat "$E2E_WORK/mknod.log"))")
fi

EXPECT_BOX=0
run_scan --trace "$E2E_WORK/limited" --trace-limit 100k
one_trace_line "reached its limit of 102400 bytes"
whole_lines "$E2E_WORK/limited"
size=$(stat -c %s "$E2E_WORK/limited")
[ "$size" -le 102400 ] && [ "$size" -gt $((102400 - 16)) ] || fail "the limited trace holds $size bytes"
[ "$(tail -n 1 "$E2E_WORK/limited")" = "# trace limit of 102400 bytes reached; later accesses are not recorded" ] ||
    fail "the limited trace ends with \"$(tail -n 1 "$E2E_WORK/limited")\""

# The small file system lives in a mount namespace of karvo's own: root
# makes one with unshare -m, anyone else with unshare -rm, where a user
# namespace maps the caller to root. A wrapper in karvo's place mounts the
# tmpfs there, runs karvo and copies the trace out before the namespace,
# and the tmpfs with it, goes away.
if [ "$(id -u)" -eq 0 ]; then
    UNSHARE=(unshare -m)
else
    UNSHARE=(unshare -rm)
fi
mkdir "$SMALL"
if ! "${UNSHARE[@]}" mount -t tmpfs -o size=64k tmpfs "$SMALL" 2>"$E2E_WORK/mount.log"; then
    echo "SKIP: the small tmpfs case: \"${UNSHARE[*]} mount -t tmpfs\" failed: $(cat "$E2E_WORK/mount.log");" \
        "it needs root, or user namespaces for an unprivileged user (sysctl kernel.unprivileged_userns_clone=1)" \
        "${SKIPPED[*]:+; also left out: ${SKIPPED[*]}}"
    exit 77
fi
KARVO="$E2E_WORK/karvo-in-small-fs"
{
    echo '#!/bin/bash'
    printf 'small=%q copy=%q karvo=%q\n' "$SMALL" "$SMALL_COPY" "$REAL_KARVO"
    printf 'unshare_command=(%s)\n' "$(printf '%q ' "${UNSHARE[@]}")"
    cat <<'WRAPPER'
# Enters the namespace first, under the same process id, so that the test
# waits for and ends this process as it would karvo itself.
if [ -z "${KARVO_SMALL_FS:-}" ]; then
    KARVO_SMALL_FS=1 exec "${unshare_command[@]}" "$0" "$@"
fi
mount -t tmpfs -o size=64k tmpfs "$small" || exit 125
"$karvo" "$@" &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM
rc=0
wait "$pid" || rc=$?
cp "$small/trace" "$copy" 2>/dev/null
exit "$rc"
WRAPPER
} >"$KARVO"
chmod +x "$KARVO"

EXPECT_BOX=1
run_scan --trace "$SMALL/trace"
one_trace_line "No space left on device; the trace ends after its last whole line"
whole_lines "$SMALL_COPY"
head -n 1 "$SMALL_COPY" | grep -qx 'out 0x303 0x80' || fail "the full trace does not begin with the scan"
if [ "${#SKIPPED[@]}" -gt 0 ]; then
    echo "SKIP: every other case passed; left out: ${SKIPPED[*]}"
    exit 77
fi
echo "PASS"
