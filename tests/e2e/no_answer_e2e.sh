#!/usr/bin/env bash
# An instrument that lights RFR and then never answers: once a scan has
# waited out its waits, a stop box titled "KARVO-Scan" says so. SingleScan
# tells it every time. AutoScan lets go of it: one box, AutoScan switched
# off, and after OK the program answers at once and touches the port no
# more. The trace of such a scan is no longer than a ready scan's and a
# few lines. The caption says when the card is simulated, and only then.
. "$(dirname "$0")/lib.sh"

start_display

# trace_bytes FILE: its size now (the trace is written out whenever the
# program waits for the user).
trace_bytes() { stat -c %s "$1"; }

# A ready instrument's SingleScan, for the size of its trace.
start_karvo --trace "$E2E_WORK/ready-trace"
wait_main_window >/dev/null
press alt+s
sleep 1
quit_by_menu
ready_lines=$(wc -l <"$E2E_WORK/ready-trace")

start_karvo --sim-state stuck --trace "$E2E_WORK/trace"
id=$(wait_main_window)
[ "$(xdotool getwindowname "$id")" = "KARVO-Scan (Simulation)" ] ||
    fail "caption \"$(xdotool getwindowname "$id")\" with the simulated card"

# The two waits of a scan take 4 s; the box follows them.
for scan in 1 2; do
    press alt+s
    box=$(wait_windows 'KARVO-Scan' 1) || exit 1  # fail has said why
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    press Return
    wait_until "the box of SingleScan $scan did not close" test -z "$(windows_named 'KARVO-Scan')"
    if [ "$scan" = 1 ]; then
        stuck_lines=$(wc -l <"$E2E_WORK/trace")
        [ "$stuck_lines" -le $((ready_lines + 4)) ] ||
            fail "the stuck scan's trace holds $stuck_lines lines, a ready scan's $ready_lines"
        [ "$(grep -c '^# repeated [0-9]* times$' "$E2E_WORK/trace")" -eq 2 ] ||
            fail "the two waits are not counted: $(grep -m 3 '^#' "$E2E_WORK/trace")"
    fi
done

# AutoScan: the box within about 5 s, and no second one behind it.
xdotool windowfocus --sync "$id" 2>/dev/null || true
started=$SECONDS
press alt+a
box=$(wait_windows 'KARVO-Scan' 1) || exit 1  # fail has said why
[ $((SECONDS - started)) -le 6 ] || fail "the AutoScan box came after $((SECONDS - started)) s"
sleep 1
behind=$(trace_bytes "$E2E_WORK/trace")
sleep 5  # a tick behind the box would have waited out and boxed by now
[ "$(windows_named 'KARVO-Scan' | wc -l)" -eq 1 ] || fail "AutoScan stacked a second box"
[ "$(trace_bytes "$E2E_WORK/trace")" -eq "$behind" ] || fail "AutoScan reached the port behind its box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
wait_until "the AutoScan box did not close" test -z "$(windows_named 'KARVO-Scan')"
after=$(trace_bytes "$E2E_WORK/trace")
sleep 5  # AutoScan is off: no tick reaches the port
[ -z "$(windows_named 'KARVO-Scan')" ] || fail "AutoScan told it again"
[ "$(trace_bytes "$E2E_WORK/trace")" -eq "$after" ] || fail "the trace grew after OK: AutoScan went on"
# Its box was cleared: Alt+A ticks it again, and the next box comes.
xdotool windowfocus --sync "$id" 2>/dev/null || true
press alt+a
box=$(wait_windows 'KARVO-Scan' 1) || exit 1  # fail has said why
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
wait_until "the second AutoScan box did not close" test -z "$(windows_named 'KARVO-Scan')"
xdotool windowfocus --sync "$id" 2>/dev/null || true
started=$SECONDS
quit_by_menu
[ $((SECONDS - started)) -le 3 ] || fail "the window took $((SECONDS - started)) s to answer the menu after OK"

# A card (here a port file whose status port keeps RFR lit) keeps the
# program's own caption, and its waited-out scan is told the same way.
PORT="$E2E_WORK/port"
head -c 772 /dev/zero >"$PORT"
printf '\x10' | dd of="$PORT" bs=1 seek=$((0x302)) conv=notrunc status=none
start_karvo --port "$PORT"
id=$(wait_main_window)
[ "$(xdotool getwindowname "$id")" = "KARVO-Scan" ] || fail "caption \"$(xdotool getwindowname "$id")\" with a card"
press alt+s
box=$(wait_windows 'KARVO-Scan' 2) || exit 1  # fail has said why
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
xdotool windowfocus --sync "$id" 2>/dev/null || true
quit_by_menu
echo "PASS"
