#!/usr/bin/env bash
# karvo-read's outputs under faults other than a full disk: a PNG or session
# file named by something that is not a regular file (exit 1 at once, no
# wait for a reader), a folder that takes no new file (exit 1 before the
# first frame, the earlier picture untouched), a file-size limit (whole
# frames, a whole-line trace, exit 1), and the two SIGHUPs of a closed
# terminal while frames go into a slow pipe (the reader gets whole frames).
set -u
KARVO_READ=${1:?usage: $0 PATH-OF-KARVO-READ}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-read-faults.XXXXXX")
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
chmod 755 "$WORK"  # the unprivileged user of the folder case reaches into it

fail() { echo "FAIL: $*" >&2; [ -s "$WORK/err" ] && { echo "--- stderr:" >&2; cat "$WORK/err" >&2; }; exit 1; }
# A run that waits for a reader is ended by timeout (exit 124 or 137).
kr() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout -k 2 20 "$KARVO_READ" "$@" 2>"$WORK/err"; }
# whole_csv FILE: a header and whole frames of 1024 lines, ending at a line's end.
whole_csv() {
    local lines
    lines=$(wc -l <"$1")
    [ "$lines" -gt 1 ] && [ $(((lines - 1) % 1024)) -eq 0 ] || fail "$1 holds $lines lines, not a header and whole frames"
    [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1 ends inside a line"
}

# Not a regular file: exit 1 at once with the reason, nothing written.
# The FIFO and the device node are the test's own, never the system's; a
# device node needs root (mknod), and without it that case is left out.
mkfifo "$WORK/pic.fifo"
mkdir "$WORK/folder"
SKIPPED=""
if mknod "$WORK/null" c 1 3 2>/dev/null; then
    DEVICE_CASE="--png $WORK/null csv"
else
    DEVICE_CASE="" SKIPPED="the device node case (mknod needs root)"
fi
while read -r option target format; do
    [ -n "$option" ] || continue
    start=$(date +%s%N)
    kr --format "$format" -o "$WORK/data" "$option" "$target"; rc=$?
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    [ "$rc" -eq 1 ] || fail "$option $target: exit $rc after $elapsed_ms ms, expected 1"
    [ "$elapsed_ms" -lt 5000 ] || fail "$option $target: $elapsed_ms ms before it ended"
    grep -q "^karvo-read: cannot write the .* \"$target\": \(not a regular file\|that is a directory\)" "$WORK/err" ||
        fail "$option $target: $(cat "$WORK/err")"
    [ ! -e "$WORK/data" ] || fail "$option $target: the data output was made before the first frame"
done <<CASES
--png $WORK/pic.fifo csv
$DEVICE_CASE
--png $WORK/folder csv
-o $WORK/pic.fifo sr
CASES

# A folder where the user may not make new files, holding an earlier
# picture the user may write: exit 1 before the first frame, the picture
# byte for byte as it was, nothing new in the folder.
# As root, the user is nobody, with a copy of the program where nobody reaches it.
as_user() { "$@"; }
USER_KARVO_READ=$KARVO_READ
if [ "$(id -u)" -eq 0 ]; then
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
    USER_KARVO_READ=$WORK/karvo-read
    cp "$KARVO_READ" "$USER_KARVO_READ"
fi
mkdir "$WORK/locked"
kr --png "$WORK/locked/old.png" -o "$WORK/data.csv" || fail "the earlier picture: exit $?"
kr --format sr -o "$WORK/locked/old.sr" || fail "the earlier session file: exit $?"
cp "$WORK/locked/old.png" "$WORK/locked/old.sr" "$WORK/"
chmod 666 "$WORK/locked/old.png" "$WORK/locked/old.sr"
chmod 555 "$WORK/locked"
while read -r args; do
    # shellcheck disable=SC2086 # the case's words
    as_user env -u DISPLAY timeout -k 2 20 "$USER_KARVO_READ" --sim-signal ramp $args >/dev/null 2>"$WORK/err"; rc=$?
    [ "$rc" -eq 1 ] || fail "$args in a locked folder: exit $rc, expected 1"
    grep -q "^karvo-read: cannot write the .*\"$WORK/locked/old\.[a-z]*\": no new file can be made beside it: Permission denied\. Choose a directory you can write to\.$" \
        "$WORK/err" || fail "$args in a locked folder: $(cat "$WORK/err")"
    cmp -s "$WORK/locked/old.png" "$WORK/old.png" && cmp -s "$WORK/locked/old.sr" "$WORK/old.sr" ||
        fail "$args in a locked folder changed the earlier file"
    [ "$(ls "$WORK/locked" | tr '\n' ' ')" = "old.png old.sr " ] || fail "$args: $(ls "$WORK/locked")"
done <<CASES
--png $WORK/locked/old.png -o -
--format sr -o $WORK/locked/old.sr
CASES
chmod 755 "$WORK/locked"

# A file-size limit: the write is refused (EFBIG), not a signal that ends
# the program inside a frame. The data holds whole frames, the trace whole
# lines, and the run ends with exit 1 and the system's reason.
(ulimit -f 200 && kr --frames 20 --format csv -o "$WORK/limited.csv" --trace "$WORK/limited.trace"); rc=$?
[ "$rc" -eq 1 ] || fail "a data file and trace under ulimit -f: exit $rc, expected 1"
grep -q "^karvo-read: cannot write to \"$WORK/limited.csv\": File too large$" "$WORK/err" ||
    fail "ulimit -f: the data's reason is not told"
grep -q "^karvo-read: writing the port trace \"$WORK/limited.trace\" failed: File too large; the trace ends after its last whole line" \
    "$WORK/err" || fail "ulimit -f: the trace's end is not told"
whole_csv "$WORK/limited.csv"
[ "$(tail -c 1 "$WORK/limited.trace" | od -An -c | tr -d ' ')" = '\n' ] || fail "the limited trace ends inside a line"
! grep -Evq '^(in|out) 0x[0-9a-f]+ 0x[0-9a-f]{2}$|^# ' "$WORK/limited.trace" || fail "the limited trace holds a broken line"
# A picture or session file larger than the limit: nothing of it stays,
# and the earlier one of that name stays as it was.
while read -r blocks args; do
    name=$(sed 's/.* //' <<<"$args")
    cp "$WORK/old.${name##*.}" "$name"
    # shellcheck disable=SC2086 # the case's words
    (ulimit -f "$blocks" && kr --sim-signal ramp $args >/dev/null); rc=$?
    [ "$rc" -eq 1 ] || fail "ulimit -f $blocks, $args: exit $rc, expected 1"
    grep -q "^karvo-read: cannot write the .*\"$name\": File too large$" "$WORK/err" || fail "ulimit -f $blocks, $args"
    cmp -s "$name" "$WORK/old.${name##*.}" || fail "ulimit -f $blocks, $args: the earlier file changed"
    ! ls "$WORK" | grep -q partial || fail "ulimit -f $blocks, $args: a partial file was left: $(ls "$WORK")"
done <<CASES
8 -o - --png $WORK/limited.png
1 --format sr -o $WORK/limited.sr
CASES

# Two stop signals while frames go into a slow pipe, as a terminal that is
# closed sends them: the reader gets a header and whole frames only, and
# the program ends by the signal.
python3 - "$KARVO_READ" <<'PY' || fail "stop signals during a frame's write"
import os, signal, subprocess, sys, time
for first, second in [("SIGHUP", "SIGHUP"), ("SIGHUP", "SIGHUP"), ("SIGINT", "SIGINT"), ("SIGTERM", "SIGHUP")]:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    p = subprocess.Popen([sys.argv[1], "--sim-signal", "ramp", "--frames", "1000000", "--format", "csv"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    data = bytearray()
    sent = 0
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        chunk = os.read(p.stdout.fileno(), 1024)  # a slow reader: the writer waits inside its frames
        if not chunk:
            break
        data += chunk
        if sent == 0 and len(data) > 300_000:
            p.send_signal(getattr(signal, first))
            sent = 1
        elif sent == 1 and len(data) > 300_000 + 4_000:
            p.send_signal(getattr(signal, second))
            sent = 2
        time.sleep(0.0005)
    else:
        p.kill()
        sys.exit(f"{first}, {second}: the program did not end")
    rc = p.wait()
    lines = data.split(b"\n")
    # Its own stop's exit code, or the second signal's end once the frame is out.
    ends = {code for name in (first, second) for code in (128 + getattr(signal, name), -getattr(signal, name))}
    if rc not in ends or lines[-1] != b"" or \
            (len(lines) - 2) % 1024 != 0 or sent != 2:
        sys.exit(f"{first}, {second}: exit {rc}, {len(lines) - 1} lines, ending {bytes(lines[-1][-40:])!r}")
PY
if [ -n "$SKIPPED" ]; then
    echo "SKIP: every case passed but $SKIPPED"
    exit 77
fi
echo PASS
