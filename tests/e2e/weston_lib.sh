# Shared by the Wayland tests, sourced after lib.sh and start_display:
# weston on the private Xvfb (its X11 back end brings the seat with a
# keyboard that the clipboard needs and xdotool drives; the headless back
# end has none), with a runtime folder of the test's own.

# start_weston [WESTON-OPTION...]: weston with the options given, ready
# once its shell has started; sets WESTON_PID, and ON_WAYLAND, a command
# prefix that runs what follows on weston with no X display. Skips the
# test where weston cannot start at all.
start_weston() {
    RUNTIME="$E2E_WORK/runtime"
    mkdir -p -m 700 "$RUNTIME"
    SOCKET=karvo-e2e
    XDG_RUNTIME_DIR=$RUNTIME weston --backend=x11-backend.so --socket="$SOCKET" --idle-time=0 "$@" \
        >"$E2E_WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    trap 'stop_weston; e2e_cleanup' EXIT
    local waited=0
    until [ -S "$RUNTIME/$SOCKET" ] && grep -q 'launching.*desktop-shell' "$E2E_WORK/weston.log"; do
        if ! kill -0 "$WESTON_PID" 2>/dev/null || [ "$waited" -ge $((E2E_TIMEOUT_S * 10)) ]; then
            echo "SKIP: weston cannot start here: $(tail -n 3 "$E2E_WORK/weston.log" | tr '\n' ' ')"
            exit "$E2E_SKIP"
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 1  # the shell's panel
    ON_WAYLAND=(env -u DISPLAY XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$SOCKET")
}

stop_weston() {
    kill "$WESTON_PID" 2>/dev/null
    wait "$WESTON_PID" 2>/dev/null
}
