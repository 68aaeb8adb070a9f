#!/usr/bin/env bash
# The trace at start: a FIFO without reader, a symbolic link, a port file
# too short for the card and a port that cannot be opened each end the
# program with exit code 1 and one line at once, and leave what is on disk
# as it was; a FIFO whose reader goes away ends the trace, not the program,
# and a pipe given as one of the program's descriptors gets the trace.
. "$(dirname "$0")/lib.sh"

start_display

# expect_refused TEXT OPTION...: exit code 1 before any window, one line
# on stderr holding TEXT.
expect_refused() {
    local text=$1 lines
    shift
    start_karvo "$@"
    wait_exit
    [ "$KARVO_RC" -eq 1 ] || fail "karvo $*: exit code $KARVO_RC, expected 1"
    lines=$(grep -vc '^QStandardPaths:' "$E2E_WORK/stderr" || true)
    [ "$lines" -eq 1 ] || fail "karvo $*: $lines lines on stderr, expected 1"
    grep -qF -- "$text" "$E2E_WORK/stderr" || fail "karvo $*: the message lacks \"$text\": $(cat "$E2E_WORK/stderr")"
    [ -z "$(program_windows)" ] || fail "karvo $*: a window appeared"
}

mkfifo "$E2E_WORK/fifo"
expect_refused "No such device or address" --trace "$E2E_WORK/fifo"

printf 'kept\n' >"$E2E_WORK/target"
ln -s "$E2E_WORK/target" "$E2E_WORK/link"
expect_refused "Too many levels of symbolic links" --trace "$E2E_WORK/link"
[ "$(cat "$E2E_WORK/target")" = kept ] || fail "the file behind the link was changed"

printf 'an earlier trace\n' >"$E2E_WORK/earlier"
expect_refused "cannot open port file" --port "$E2E_WORK/no-such-port" --trace "$E2E_WORK/earlier"
[ "$(cat "$E2E_WORK/earlier")" = "an earlier trace" ] || fail "the trace was emptied although the port did not open"

: >"$E2E_WORK/empty-port"
expect_refused "holds 0 bytes, and the card's last port needs 772" --port "$E2E_WORK/empty-port"
[ ! -s "$E2E_WORK/empty-port" ] || fail "the short port file was grown"

# A reader that takes the first lines and goes away.
head -c 100 "$E2E_WORK/fifo" >"$E2E_WORK/taken" &
READER_PID=$!
start_karvo --trace "$E2E_WORK/fifo"
wait_main_window >/dev/null
press alt+s
wait "$READER_PID"
[ "$(head -n 1 "$E2E_WORK/taken")" = "out 0x303 0x80" ] || fail "the reader got \"$(head -n 1 "$E2E_WORK/taken")\""
box=$(wait_windows "$KARVO_TITLES" 2) || exit 1  # the trace has ended: the stop box
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
grep -q "writing the port trace .* failed: Broken pipe; the trace ends" "$E2E_WORK/stderr" ||
    fail "no line on stderr about the ended trace"
[ "$(grep -c 'port trace' "$E2E_WORK/stderr")" -eq 1 ] || fail "the ended trace is told more than once"
press alt+s  # scans go on untraced
xdotool windowfocus --sync "$(program_windows | head -n 1)" 2>/dev/null || true
quit_by_menu
# A pipe given as the program's own descriptor (/dev/fd/N).
start_karvo --trace >(cat >"$E2E_WORK/piped")
wait_main_window >/dev/null
press alt+s
quit_by_menu
for _ in $(seq 50); do
    [ "$(grep -c '^in 0x301 ' "$E2E_WORK/piped" 2>/dev/null)" = 4096 ] && break
    sleep 0.1
done
[ "$(head -n 1 "$E2E_WORK/piped")" = "out 0x303 0x80" ] || fail "the pipe got \"$(head -n 1 "$E2E_WORK/piped")\""
[ "$(grep -c '^in 0x301 ' "$E2E_WORK/piped")" -eq 4096 ] || fail "the pipe did not get the whole scan"
echo "PASS"
