#!/usr/bin/env bash
# An instrument that lights RFR and then never answers: once a scan has
# waited out its 2 s, a stop box titled "KARVO-Scan" says so. SingleScan
# tells it every time; AutoScan once, however many ticks wait out behind
# and after the box. The caption says when the card is simulated, and only
# then.
. "$(dirname "$0")/lib.sh"

start_display
start_karvo --sim-state stuck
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
done

xdotool windowfocus --sync "$id" 2>/dev/null || true
press alt+a
box=$(wait_windows 'KARVO-Scan' 1) || exit 1  # fail has said why
sleep 9  # two more ticks wait out behind the box
[ "$(windows_named 'KARVO-Scan' | wc -l)" -eq 1 ] || fail "AutoScan stacked a second box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return
sleep 9  # and two after it
[ -z "$(windows_named 'KARVO-Scan')" ] || fail "AutoScan told it again"
xdotool windowfocus --sync "$id" 2>/dev/null || true
press alt+a  # AutoScan off, after the tick under way
sleep 4.5
quit_by_menu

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
