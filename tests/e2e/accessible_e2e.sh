#!/usr/bin/env bash
# What a screen reader reads of the main window over AT-SPI, on a private
# session bus with its own accessibility bus: each list is named by the
# static before it in the template, the focus buttons are radio buttons,
# the export edit (right of the dialog) and the frame below it are not
# showing, the scope panel is named as the help page calls it, and the
# window is a frame named by its caption.
. "$(dirname "$0")/lib.sh"

need_tools dbus-daemon=dbus-daemon
LAUNCHER=/usr/libexec/at-spi-bus-launcher
[ -x "$LAUNCHER" ] || { echo "SKIP: $LAUNCHER is missing (Debian: at-spi2-core)"; exit "$E2E_SKIP"; }
# The Python that has GObject's bindings (a python3 of its own may come first).
PY=python3
"$PY" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || PY=/usr/bin/python3
"$PY" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "SKIP: no Python with AT-SPI's bindings (Debian: python3-gi, gir1.2-atspi-2.0)"; exit "$E2E_SKIP"; }

start_display
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$E2E_WORK/bus" 4>"$E2E_WORK/bus.pid" 2>"$E2E_WORK/bus.log" || fail "no session bus: $(cat "$E2E_WORK/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_WORK/bus")
export DBUS_SESSION_BUS_ADDRESS
"$LAUNCHER" --launch-immediately >"$E2E_WORK/launcher.log" 2>&1 &
LAUNCHER_PID=$!
stop_buses() {
    kill "$LAUNCHER_PID" 2>/dev/null
    wait "$LAUNCHER_PID" 2>/dev/null
    kill "$(cat "$E2E_WORK/bus.pid")" 2>/dev/null
}
trap 'stop_buses; e2e_cleanup' EXIT

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_karvo --sim-state not-ready
wait_main_window >/dev/null
tree_read() { "$PY" "$E2E_DIR/atspi_tree.py" karvo-scan >"$E2E_WORK/tree" 2>"$E2E_WORK/tree.err" && grep -q 'check box | BitBlit' "$E2E_WORK/tree"; }
wait_until "the program is not on the accessibility bus: $(cat "$E2E_WORK/tree.err" 2>/dev/null)" tree_read

grep -qx '  frame | KARVO-Scan (Simulation) | visible showing' "$E2E_WORK/tree" ||
    fail "the main window is not a frame named by its caption: $(sed -n 2p "$E2E_WORK/tree")"

# The controls: the children of the window's first part, its client area
# (the menu bar comes after it).
awk '/^    [^ ]/ { part++ } part == 1 && /^      [^ ]/ { sub(/^ +/, ""); print }' "$E2E_WORK/tree" >"$E2E_WORK/controls"
expected=(
    'push button | SingleScan | visible showing'
    'text |  | '
    'label | Time/Div | visible showing'
    'label | Channel | visible showing'
    'combo box | Time/Div | visible showing'
    'combo box | Channel | visible showing'
    'label | 1: V/Div | visible showing'
    'label | 2: V/Div | visible showing'
    'combo box | 1: V/Div | visible showing'
    'combo box | 2: V/Div | visible showing'
    'check box | AutoScan | visible showing'
    'label | TRUE RMS: 0.00 Volt | visible showing'
    'label | Ar. Mittelwert: 0.00 Volt | visible showing'
    'label | Focus: | visible showing'
    'radio button | 1 | visible showing'
    'radio button | 2 | visible showing'
    'radio button | 3 | visible showing'
    'label |  | '
    'push button | Reset | visible showing'
    'image | Bildschirm | visible showing'
    'check box | BitBlit | visible showing'
)
printf '%s\n' "${expected[@]}" | diff - "$E2E_WORK/controls" >"$E2E_WORK/diff" ||
    fail "the controls over AT-SPI (- expected, + read):
$(cat "$E2E_WORK/diff")"

quit_by_menu
echo "PASS"
