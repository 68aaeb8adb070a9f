#!/usr/bin/env bash
# With a clipboard manager on the display (Xfce's xfsettingsd, which owns
# CLIPBOARD_MANAGER), the last copy goes to the manager when the program
# ends: the text, its HTML table and the picture read the same after
# "Beenden" as before, and no keeper is started.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/clipboard_lib.sh"

need_tools xfsettingsd=xfce4-settings dbus-run-session=dbus-daemon

MANAGER_PID=""
# The display goes first: xfsettingsd ends with it, and then its D-Bus
# session ends with the services it started.
manager_cleanup() {
    local waited=0
    e2e_cleanup
    while [ -n "$MANAGER_PID" ] && kill -0 "$MANAGER_PID" 2>/dev/null && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ -n "$MANAGER_PID" ] && kill -0 "$MANAGER_PID" 2>/dev/null; then
        kill "$MANAGER_PID" 2>/dev/null
        wait "$MANAGER_PID" 2>/dev/null
    fi
}
trap manager_cleanup EXIT

# Prints the owner of the selection $1 (0 for none).
selection_owner() { python3 "$E2E_DIR/x11_client.py" owner "$1"; }

start_display
mkdir -p "$E2E_WORK/home"
HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config" NO_AT_BRIDGE=1 \
    dbus-run-session -- xfsettingsd --no-daemon >"$E2E_WORK/manager.log" 2>&1 &
MANAGER_PID=$!
manager_runs() {
    kill -0 "$MANAGER_PID" 2>/dev/null || fail "xfsettingsd ended: $(cat "$E2E_WORK/manager.log")"
    [ "$(selection_owner CLIPBOARD_MANAGER)" != 0 ]
}
wait_until "xfsettingsd took no CLIPBOARD_MANAGER" manager_runs

check_copy_survives text UTF8_STRING text/html
wait_keepers 0
check_copy_survives bitmap image/png
wait_keepers 0
echo "PASS"
