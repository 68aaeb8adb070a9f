#!/usr/bin/env bash
# The keyboard alone walks the main window's tab stops the whole way round:
# SingleScan, the unseen export edit, the four lists, AutoScan, Reset,
# BitBlit and back to SingleScan, where Space scans. From there six Tabs
# reach AutoScan, and Space turns it on. The trace of port accesses shows
# what the keys did.
. "$(dirname "$0")/lib.sh"

TRACE="$E2E_WORK/trace"
trace_lines() { if [ -f "$TRACE" ]; then wc -l <"$TRACE"; else echo 0; fi; }

start_display
start_karvo --trace "$TRACE"
wait_main_window >/dev/null

[ "$(trace_lines)" -eq 0 ] || fail "the port was used before any key"
press Tab Tab Tab Tab Tab Tab Tab Tab Tab
press space
sleep 0.5
after_scan=$(trace_lines)
[ "$after_scan" -gt 0 ] || fail "nine Tabs and Space did not press SingleScan: the focus stuck on the way round"

press Tab Tab Tab Tab Tab Tab
press space
sleep 1
[ "$(trace_lines)" -gt "$after_scan" ] || fail "six Tabs and Space from SingleScan did not turn AutoScan on"

quit_by_menu
echo "PASS"
