#!/usr/bin/env bash
# karvo-read's outputs on a disk that fills: a small tmpfs of the test's
# own, in a private mount namespace. The data file holds whole frames
# only, an earlier data file stays until a whole first frame replaces it,
# a PNG or session file that does not fit leaves nothing behind (an
# earlier one of that name stays), and the run ends with exit 1 and the
# system's reason.
# Root makes the namespace with unshare -m, anyone else with unshare -rm,
# where a user namespace maps the caller to root; skipped (77) where
# neither can be made. The locked-folder case needs real root.
set -u
KARVO_READ=${1:?usage: $0 PATH-OF-KARVO-READ}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-read-full.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"  # the unprivileged user of the locked folder reaches into it

if [ "$(id -u)" -eq 0 ]; then
    UNSHARE=(unshare -m --propagation private) REAL_ROOT=1
else
    UNSHARE=(unshare -rm --propagation private) REAL_ROOT=0
fi
if ! "${UNSHARE[@]}" mount -t tmpfs -o size=64k tmpfs "$WORK" 2>"$WORK/mount.log"; then
    echo "SKIP: no private mount namespace with a tmpfs (${UNSHARE[*]}: $(cat "$WORK/mount.log")); it needs" \
        "root, or user namespaces for an unprivileged user (sysctl kernel.unprivileged_userns_clone=1)"
    exit 77
fi

# The cases run inside the namespace; a failure is one line and exit 1,
# a run that had to leave the locked-folder case out exit 77.
"${UNSHARE[@]}" bash -s "$KARVO_READ" "$WORK" "$REAL_ROOT" <<'CASES'
set -u
KR=$1 DISK=$2/disk REAL_ROOT=$3
fail() { echo "FAIL: $*" >&2; [ -s "$DISK/../err" ] && cat "$DISK/../err" >&2; exit 1; }
mkdir -p "$DISK" && mount -t tmpfs -o size=96k tmpfs "$DISK" || fail "cannot mount the small tmpfs"
kr() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$KR" "$@" 2>"$DISK/../err"; }

# A CSV log that outgrows the disk: whole frames, cut after the last one.
kr --frames 20 --format csv -o "$DISK/log.csv"; rc=$?
[ "$rc" -eq 1 ] || fail "a log that fills the disk: exit $rc, expected 1"
grep -q "^karvo-read: cannot write to \"$DISK/log.csv\": No space left on device$" "$DISK/../err" ||
    fail "a log that fills the disk: not the system's reason"
lines=$(wc -l <"$DISK/log.csv")
[ "$lines" -gt 1 ] && [ $(((lines - 1) % 1024)) -eq 0 ] || fail "the log holds $lines lines, not a header and whole frames"
[ "$(tail -c 1 "$DISK/log.csv" | od -An -c | tr -d ' ')" = '\n' ] || fail "the log ends inside a line"
rm -f "$DISK/log.csv"

# An earlier data file on a disk with no room for the first frame: it stays
# byte for byte, and nothing new is left beside it.
printf 'frame,earlier\n' >"$DISK/kept.csv"
cp "$DISK/kept.csv" "$DISK/../earlier.csv"
head -c $((96 * 1024)) /dev/zero >"$DISK/filler" 2>/dev/null
kr --format csv -o "$DISK/kept.csv"; rc=$?
[ "$rc" -eq 1 ] || fail "a first frame that does not fit over an earlier file: exit $rc, expected 1"
grep -q "^karvo-read: cannot write to \"$DISK/kept.csv\": No space left on device$" "$DISK/../err" ||
    fail "a first frame that does not fit over an earlier file: not the system's reason"
cmp -s "$DISK/kept.csv" "$DISK/../earlier.csv" || fail "the earlier data file was changed: $(head -c 100 "$DISK/kept.csv")"
[ "$(ls "$DISK" | tr '\n' ' ')" = "filler kept.csv " ] || fail "a partial data file was left: $(ls "$DISK" | tr '\n' ' ')"
# With room for the first frame but not the run: a whole new file, cut
# after its last whole frame.
rm -f "$DISK/filler"
kr --frames 20 --format csv -o "$DISK/kept.csv"; rc=$?
[ "$rc" -eq 1 ] || fail "frames that outgrow the disk over an earlier file: exit $rc, expected 1"
lines=$(wc -l <"$DISK/kept.csv")
[ "$(head -n 1 "$DISK/kept.csv")" = "frame,utc,time_ms,ch1_V,ch2_V" ] && [ "$lines" -gt 1 ] &&
    [ $(((lines - 1) % 1024)) -eq 0 ] || fail "the replaced file holds $lines lines, not a header and whole frames"
[ "$(ls "$DISK" | tr '\n' ' ')" = "kept.csv " ] || fail "a partial data file was left: $(ls "$DISK" | tr '\n' ' ')"
rm -f "$DISK/kept.csv"

# A PNG that does not fit: nothing of it stays, the earlier picture stays.
kr --png "$DISK/frame.png" >/dev/null || fail "a PNG on an empty disk: exit $?"
cp "$DISK/frame.png" "$DISK/../earlier.png"
head -c $((90 * 1024)) /dev/zero >"$DISK/filler" 2>/dev/null
kr --sim-signal ramp --png "$DISK/frame.png" >/dev/null; rc=$?
[ "$rc" -eq 1 ] || fail "a PNG on a full disk: exit $rc, expected 1"
grep -q "^karvo-read: cannot write the PNG \"$DISK/frame.png\": No space left on device$" "$DISK/../err" ||
    fail "a PNG on a full disk: not the system's reason"
cmp -s "$DISK/frame.png" "$DISK/../earlier.png" || fail "the earlier PNG was changed"
[ "$(ls "$DISK")" = "$(printf 'filler\nframe.png')" ] || fail "a partial PNG was left: $(ls "$DISK" | tr '\n' ' ')"
kr --png "$DISK/new.png" >/dev/null; rc=$?
[ "$rc" -eq 1 ] && [ ! -e "$DISK/new.png" ] || fail "a new PNG that does not fit: exit $rc, $(ls "$DISK" | tr '\n' ' ')"

# A session file that does not fit: the same, on a disk filled to the last block.
rm -f "$DISK/new.png" "$DISK/filler"
kr --format sr -o "$DISK/frame.sr" || fail "a session file on a disk with room: exit $?"
cp "$DISK/frame.sr" "$DISK/../earlier.sr"
head -c $((96 * 1024)) /dev/zero >"$DISK/filler" 2>/dev/null
kr --sim-signal ramp --format sr -o "$DISK/frame.sr"; rc=$?
[ "$rc" -eq 1 ] || fail "a session file on a full disk: exit $rc, expected 1"
grep -q "^karvo-read: cannot write the sigrok session \"$DISK/frame.sr\": No space left on device$" "$DISK/../err" ||
    fail "a session file on a full disk: not the system's reason"
cmp -s "$DISK/frame.sr" "$DISK/../earlier.sr" || fail "the earlier session file was changed"
[ "$(ls "$DISK" | tr '\n' ' ')" = "filler frame.png frame.sr " ] || fail "a partial file was left: $(ls "$DISK" | tr '\n' ' ')"

# On the full disk, in a folder where the user may make no new file but
# may write the earlier picture: no new picture is written in its place,
# which the full disk would tear, and the run stops before its first frame.
[ "$REAL_ROOT" -eq 1 ] || exit 77
cp "$KR" "$DISK/../karvo-read"  # where nobody reaches it
{
    chmod 666 "$DISK/frame.png" && chmod 555 "$DISK"
    setpriv --reuid=65534 --regid=65534 --clear-groups -- env -u DISPLAY timeout 60 "$DISK/../karvo-read" --sim-signal ramp \
        --format csv --png "$DISK/frame.png" >/dev/null 2>"$DISK/../err"; rc=$?
    chmod 755 "$DISK"
    [ "$rc" -eq 1 ] || fail "a PNG in a locked folder on a full disk: exit $rc, expected 1"
    grep -q "^karvo-read: cannot write the PNG \"$DISK/frame.png\": no new file can be made beside it: Permission denied" \
        "$DISK/../err" || fail "a PNG in a locked folder on a full disk: not the reason"
    cmp -s "$DISK/frame.png" "$DISK/../earlier.png" || fail "the earlier PNG in the locked folder was changed"
}
CASES
rc=$?
[ "$rc" -ne 77 ] || echo "SKIP: every other case passed; left out: the locked folder (it needs real root, for nobody's start)"
[ "$rc" -eq 0 ] && echo PASS
exit "$rc"
