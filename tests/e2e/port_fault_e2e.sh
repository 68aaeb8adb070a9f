#!/usr/bin/env bash
# A port file that fails while the program runs (it shrinks below the
# card's addresses) is told in a stop box after the scan's own box, on
# stderr once, and in the trace; the scan shows no ready instrument.
. "$(dirname "$0")/lib.sh"

PORT="$E2E_WORK/port"
head -c 772 /dev/zero >"$PORT"
printf '\x10' | dd of="$PORT" bs=1 seek=$((0x302)) conv=notrunc status=none  # RFR lit

start_display
start_karvo --port "$PORT" --trace "$E2E_WORK/trace"
wait_main_window >/dev/null
truncate -s $((0x300)) "$PORT"
press alt+s
# The not-ready box, and after it the box about the port file.
box=$(wait_windows "$KARVO_TITLES" 2) || exit 1  # fail has said why
sleep 0.5
[ "$(program_windows | wc -l)" -eq 2 ] || fail "the box about the port file opened over the not-ready box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
wait_until "the not-ready box did not close" test -z "$(program_windows | grep -x "$box")"
box=$(wait_windows "$KARVO_TITLES" 2) || exit 1  # fail has said why
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
wait_until "the boxes did not close" test "$(program_windows | wc -l)" -eq 1
press alt+s  # the same fault again: only the not-ready box
box=$(wait_windows "$KARVO_TITLES" 2) || exit 1  # fail has said why
sleep 0.5
[ "$(program_windows | wc -l)" -eq 2 ] || fail "the fault was shown again"
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
xdotool windowfocus --sync "$(program_windows | head -n 1)" 2>/dev/null || true
quit_by_menu

[ "$(grep -c '^karvo: writing port 0x303' "$E2E_WORK/stderr")" -eq 1 ] || fail "not one line on stderr about the port"
grep -q 'failed: the file ends before this address' "$E2E_WORK/stderr" || fail "stderr lacks the reason"
sed -n 2p "$E2E_WORK/trace" | grep -q '^# writing port 0x303 through ".*/port" failed: the file ends before this address$' ||
    fail "the trace does not record the failure after the first access: $(head -n 3 "$E2E_WORK/trace")"
[ "$(stat -c %s "$PORT")" -eq $((0x300)) ] || fail "the port file was grown"
echo "PASS"
