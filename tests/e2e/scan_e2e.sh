#!/usr/bin/env bash
# SingleScan by its key (Alt+S) and by a click on the button, and Reset
# (Alt+R), against a ready simulated instrument: no message box appears,
# and the port trace shows the readouts and the reset handshake.
. "$(dirname "$0")/lib.sh"

start_display
trace="$E2E_WORK/ports.trace"
start_karvo --trace "$trace"
id=$(wait_main_window)

press alt+s
press alt+r
# The SingleScan button: 272,233 dialog units, 87 x 20.
click_at_du "$id" 272 233 40 15
sleep 0.3

count=$(program_windows | wc -l)
[ "$count" -eq 1 ] || fail "$count windows called KARVO-Scan: a message box appeared"

quit_by_menu

# Each scan is two readouts of 2048 port-B reads; a reset reads port C
# between its clock pulses and reads no port B at all.
reads_b=$(grep -c '^in 0x301 ' "$trace" || true)
[ "$reads_b" -eq $((2 * 2 * 2048)) ] || fail "$reads_b port-B reads, expected two scans of $((2 * 2048))"
inits=$(grep -c '^out 0x303 0x8b$' "$trace" || true)
[ "$inits" -eq 3 ] || fail "$inits 8255 set-ups, expected 3 (two scans and a reset)"
echo "PASS"
