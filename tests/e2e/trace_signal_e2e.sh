#!/usr/bin/env bash
# A program ended by a signal while it waits for the user leaves a complete
# trace: the whole SingleScan is in the file, up to its last access.
. "$(dirname "$0")/lib.sh"

TRACE="$E2E_WORK/trace"

start_display
start_karvo --trace "$TRACE"
wait_main_window >/dev/null

press alt+s
sleep 1
kill -TERM "$KARVO_PID"
wait_exit

[ -f "$TRACE" ] || fail "no trace file"
head -n 4 "$TRACE" | tr '\n' ';' | grep -qx 'out 0x303 0x80;out 0x303 0x8b;out 0x300 0x00;in 0x302 0x10;' ||
    fail "the trace does not start with the 8255 set-up and the ready test: $(head -n 4 "$TRACE" | tr '\n' ';')"
# Two readouts, each ending with the enable line lowered and the clock high.
[ "$(tail -n 1 "$TRACE")" = "out 0x300 0x04" ] ||
    fail "the trace ends with \"$(tail -n 1 "$TRACE")\", not with the end of the scan"
[ "$(grep -c '^in 0x301 ' "$TRACE")" -eq 4096 ] ||
    fail "$(grep -c '^in 0x301 ' "$TRACE") data reads in the trace, expected 4096"
echo "PASS"
