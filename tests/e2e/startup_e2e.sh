#!/usr/bin/env bash
# Start-up cases as a user meets them: each command with the exit code, the
# one line it must print and what it must leave on disk; then the base read
# as hexadecimal on a real scan, help into a full disk, and two programs on
# one port file.
. "$(dirname "$0")/lib.sh"

start_display

PORT="$E2E_WORK/port"
head -c 772 /dev/zero >"$PORT"  # 0x304 bytes: the card's ports at 0x300-0x303
PORT_SUM=$(md5sum <"$PORT")
mkdir "$E2E_WORK/folder"
ln -s "$E2E_WORK/loop-b" "$E2E_WORK/loop-a"
ln -s "$E2E_WORK/loop-a" "$E2E_WORK/loop-b"

# refused CODE TEXT OPTION...: the program ends with CODE before any window,
# with one line on stderr holding TEXT (a fixed string), and the port file
# is as it was.
refused() {
    local code=$1 text=$2 lines
    shift 2
    start_karvo "$@"
    wait_exit
    [ "$KARVO_RC" -eq "$code" ] || fail "karvo $*: exit code $KARVO_RC, expected $code"
    lines=$(grep -vc '^QStandardPaths:' "$E2E_WORK/stderr" || true)
    [ "$lines" -eq 1 ] || fail "karvo $*: $lines lines on stderr, expected 1"
    grep -qF -- "$text" "$E2E_WORK/stderr" || fail "karvo $*: the message lacks: $text"
    [ -z "$(program_windows)" ] || fail "karvo $*: a window appeared"
    [ "$(md5sum <"$PORT")" = "$PORT_SUM" ] || fail "karvo $*: the port file was changed"
}

refused 2 'accepted: a hexadecimal address such as 300 or 0x300' --base 12g
refused 2 'at most 0xfffc' --base fffd
refused 1 'There is no file' --port "$E2E_WORK/no-such-port"
refused 1 'is a directory' --port "$E2E_WORK/folder"
refused 1 'loop of symbolic links' --port "$E2E_WORK/loop-a"
refused 1 "\"$E2E_WORK/new\\nline\\x1b[2J\"" --port "$E2E_WORK/new"$'\n'"line"$'\e'"[2J"
refused 1 'folder does not exist' --trace "$E2E_WORK/none/trace"
[ ! -e "$E2E_WORK/none" ] || fail "a refused trace left something on disk"

# --help is written whole, or the exit code says it was not.
start_karvo --help
wait_exit
[ "$KARVO_RC" -eq 0 ] || fail "--help: exit code $KARVO_RC"
grep -q -- '--base ADDR .*hexadecimal' "$E2E_WORK/stdout" || fail "--help does not say the base is hexadecimal"
# Into a full device of the test's own (as /dev/full), never the system's:
# it needs root (mknod), and without it that case is left out.
LEFT_OUT=""
if mknod "$E2E_WORK/full" c 1 7 2>/dev/null; then
    rc=0
    "$KARVO" --help >"$E2E_WORK/full" 2>"$E2E_WORK/stderr" || rc=$?
    [ "$rc" -eq 1 ] || fail "--help into a full disk: exit code $rc, expected 1"
    grep -q 'cannot write the help text' "$E2E_WORK/stderr" || fail "--help into a full disk says nothing"
else
    LEFT_OUT="--help into a full device (mknod needs root)"
fi

# "--base 300" is the card's 0x300: a scan drives 0x303 and reads 0x302.
start_karvo --base 300 --trace "$E2E_WORK/trace"
wait_main_window >/dev/null
press alt+s
quit_by_menu
head -n 4 "$E2E_WORK/trace" | tr '\n' ' ' | grep -qx 'out 0x303 0x80 out 0x303 0x8b out 0x300 0x00 in 0x302 0x10 ' ||
    fail "--base 300: the scan did not start at 0x300: $(head -n 4 "$E2E_WORK/trace" | tr '\n' ' ')"

# One program per port file: a second start on it is refused, names the
# first, and leaves the file alone.
start_karvo --port "$PORT"
FIRST_PID=$KARVO_PID
wait_main_window >/dev/null
PORT_SUM=$(md5sum <"$PORT")
rc=0
QT_QPA_PLATFORM=xcb timeout "$E2E_TIMEOUT_S" "$KARVO" --port "$PORT" >/dev/null 2>"$E2E_WORK/second" || rc=$?
[ "$rc" -eq 1 ] || fail "a second program on the port file: exit code $rc, expected 1"
grep -qF "port file \"$PORT\" for 0x300-0x303 is in use by process $FIRST_PID (\"karvo\")" "$E2E_WORK/second" ||
    fail "the second program does not name the first: $(cat "$E2E_WORK/second")"
[ "$(md5sum <"$PORT")" = "$PORT_SUM" ] || fail "the second program changed the port file"
quit_by_menu

if [ -n "$LEFT_OUT" ]; then
    echo "SKIP: every other case passed; left out: $LEFT_OUT"
    exit 77
fi
echo "PASS"
