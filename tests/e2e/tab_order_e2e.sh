#!/usr/bin/env bash
# The keyboard alone walks the main window's tab stops the whole way round:
# SingleScan, the four lists, AutoScan, Reset, BitBlit and back to
# SingleScan, where Space scans; the export edit, which lies outside the
# window, is never a stop. So the first Tab after SingleScan lands on the
# Time/Div list, where Down chooses "5 ms " (seen in the text copy), and
# three Shift+Tabs from SingleScan reach AutoScan, where Space turns it on.
# The trace of port accesses shows what the keys did.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/clipboard_lib.sh"

TRACE="$E2E_WORK/trace"
trace_lines() { if [ -f "$TRACE" ]; then wc -l <"$TRACE"; else echo 0; fi; }

start_display
start_karvo --trace "$TRACE"
wait_main_window >/dev/null

[ "$(trace_lines)" -eq 0 ] || fail "the port was used before any key"
press Tab Tab Tab Tab Tab Tab Tab Tab
press space
sleep 0.5
after_scan=$(trace_lines)
[ "$after_scan" -gt 0 ] || fail "eight Tabs and Space did not press SingleScan: the focus stuck or stopped on the way round"

# Sample 1 at 5 ms/div lies at 1/1023 x 51.2 ms; at 10 ms/div twice that.
press Tab
press Down
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/table.txt"
second=$(sed -n '2{s/\t.*//;p}' "$E2E_WORK/table.txt")
[ "$second" = "0,0500489" ] ||
    fail "Tab from SingleScan and Down did not choose \"5 ms \" in Time/Div (time of sample 1: \"$second\")"

press shift+Tab
press shift+Tab shift+Tab shift+Tab
press space
sleep 1
[ "$(trace_lines)" -gt "$after_scan" ] || fail "three Shift+Tabs and Space from SingleScan did not turn AutoScan on"

quit_by_menu
echo "PASS"
