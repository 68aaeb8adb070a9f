# Shared by the end-to-end tests: a private X server per test (Xvfb picks a
# free display and tells us which through -displayfd, so tests run in
# parallel), the built program started on it, waiting for its windows with
# a time limit, and cleaning everything up however the test ends.
# Source it with the program's path as $1.

set -u

KARVO=${1:?usage: $0 PATH-OF-KARVO}
E2E_TIMEOUT_S=${E2E_TIMEOUT_S:-20}  # longest wait for any one thing
E2E_SKIP=77                         # CTest's SKIP_RETURN_CODE

for tool in Xvfb xdotool python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian: xvfb, xdotool, python3)"
        exit "$E2E_SKIP"
    fi
done

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-e2e.XXXXXX")
# The program reads the user's settings file at every start: the test's
# own, empty folder, not the settings of whoever runs the tests.
export XDG_CONFIG_HOME="$E2E_WORK/config"
XVFB_PID=""
KARVO_PID=""
WESTON_PID=""

e2e_cleanup() {
    if [ -n "$KARVO_PID" ] && kill -0 "$KARVO_PID" 2>/dev/null; then
        kill "$KARVO_PID" 2>/dev/null
        wait "$KARVO_PID" 2>/dev/null
    fi
    if [ -n "$WESTON_PID" ]; then
        kill "$WESTON_PID" 2>/dev/null
        wait "$WESTON_PID" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT
# A failure inside a command substitution (id=$(wait_main_window)) ends
# the whole script, not only the subshell.
trap 'exit 1' USR1

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$E2E_WORK/stderr" ]; then
        echo "--- the program's error output:" >&2
        cat "$E2E_WORK/stderr" >&2
    fi
    if [ "$BASHPID" != "$$" ]; then
        kill -USR1 "$$"
    fi
    exit 1
}

# Starts a private X server and points DISPLAY at it; arguments go to Xvfb
# after its defaults (a later -screen 0 replaces the default one). With
# -noreset: by default Xvfb resets whenever its last client leaves, and a
# client that connects during the reset is refused. On a display with no
# window manager the last client is often a step of the test, or the
# program's own look at the display just before Qt connects ("could not
# connect to display" right after the start).
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset "$@" \
        3>"$E2E_WORK/display" 2>"$E2E_WORK/xvfb.log" &
    XVFB_PID=$!
    local waited=0
    while [ ! -s "$E2E_WORK/display" ]; do
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
        [ "$waited" -lt $((E2E_TIMEOUT_S * 10)) ] || fail "Xvfb gave no display number"
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=":$(head -n 1 "$E2E_WORK/display")"
    export DISPLAY
    assert_no_key_held "the display has just started"
}

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# start_weston ARG...: weston on the private X display, with the arguments
# given after the test's defaults. Its X11 back end brings the seat with a
# keyboard that the clipboard needs and xdotool drives (the headless back
# end has none). Sets ON_WAYLAND, a command prefix that runs what follows on
# weston with no X display. Skips the test where weston cannot start.
start_weston() {
    local runtime="$E2E_WORK/runtime" socket=karvo-e2e waited=0
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --socket="$socket" \
        --idle-time=0 --width=1000 --height=700 "$@" >"$E2E_WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    until [ -S "$runtime/$socket" ] && grep -q 'launching.*desktop-shell' "$E2E_WORK/weston.log"; do
        if ! kill -0 "$WESTON_PID" 2>/dev/null || [ "$waited" -ge $((E2E_TIMEOUT_S * 10)) ]; then
            echo "SKIP: weston cannot start here: $(tail -n 3 "$E2E_WORK/weston.log" | tr '\n' ' ')"
            exit "$E2E_SKIP"
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 1  # the shell's panel
    ON_WAYLAND=(env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket")
}

# Prints the names of the keys held down on the display, one a line.
keys_held() {
    python3 "$E2E_DIR/keys_held.py"
}

# A key left held down makes every later program on the display see it
# (a held Escape ends the program at once), so no step may leave one.
assert_no_key_held() {
    local held
    held=$(keys_held) || fail "cannot read which keys are held on $DISPLAY"
    held=$(printf '%s\n' "$held" | tr '\n' ' ' | sed 's/ *$//')
    [ -z "$held" ] || fail "a key is held down on $DISPLAY ($1): $held - an earlier step pressed it without releasing it"
}

# Starts the program on the private display with the given options; its
# output goes to $E2E_WORK/stdout and $E2E_WORK/stderr. KARVO_PLATFORM, when
# set, is its QT_QPA_PLATFORM instead of xcb.
start_karvo() {
    assert_no_key_held "before the program starts"
    QT_QPA_PLATFORM=${KARVO_PLATFORM:-xcb} "$KARVO" "$@" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
    KARVO_PID=$!
}

# Prints the ids of the visible windows called exactly $1 (an extended
# regular expression, as xdotool reads it).
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null
}

# The main window's caption (with the simulated card "KARVO-Scan
# (Simulation)") and the message boxes' title, as one pattern.
KARVO_TITLES='KARVO-Scan( \(Simulation\))?'

# Prints the ids of the program's main window and message boxes.
program_windows() {
    windows_named "$KARVO_TITLES"
}

# Waits until at least $2 visible windows are called $1; prints the newest.
wait_windows() {
    local name=$1 count=$2 waited=0 ids
    while :; do
        ids=$(windows_named "$name")
        if [ -n "$ids" ] && [ "$(printf '%s\n' "$ids" | wc -l)" -ge "$count" ]; then
            printf '%s\n' "$ids" | tail -n 1
            return 0
        fi
        kill -0 "$KARVO_PID" 2>/dev/null || fail "the program ended while waiting for \"$name\""
        [ "$waited" -lt $((E2E_TIMEOUT_S * 10)) ] || fail "no $count window(s) \"$name\" after ${E2E_TIMEOUT_S}s"
        sleep 0.1
        waited=$((waited + 1))
    done
}

# Waits for the main window, gives it the keyboard and prints its id.
wait_main_window() {
    local id="" deadline=$((SECONDS + E2E_TIMEOUT_S))
    # xdotool's search ends at once, with nothing, on an X error such as a
    # window that went while it looked (the program makes and ends helper
    # windows as it starts): it is asked again until the time is up.
    while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
        id=$(timeout $((deadline - SECONDS + 1)) xdotool search --sync --onlyvisible --name "^$KARVO_TITLES\$" \
            2>/dev/null | head -n 1) || true
        [ -n "$id" ] || sleep 0.2
    done
    [ -n "$id" ] || fail "the window \"KARVO-Scan\" did not appear"
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    echo "$id"
}

# start_demo_window ENV...: the program on X with the demo signal and the
# environment given, once no key is held; sets KARVO_PID and, through
# xdotool's --shell form, the window's WINDOW, X, Y, WIDTH, HEIGHT and
# SCREEN (which a caller may declare local).
start_demo_window() {
    assert_no_key_held "before the program starts"
    env "$@" QT_QPA_PLATFORM=xcb "$KARVO" --sim-signal demo >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
    KARVO_PID=$!
    local shown
    shown=$(wait_main_window)
    eval "$(xdotool getwindowgeometry --shell "$shown")"
}

# Sends keys to whatever has the keyboard, then lets the program act. Every
# key pressed is released again, even where a key event went astray. Keys
# go through the server's test keyboard, never as events sent to one
# window (key --window), whose presses the program can see without their
# releases.
press() {
    xdotool key --delay 80 "$@"
    if [ -n "$(keys_held)" ]; then
        xdotool keyup "$@"
    fi
    assert_no_key_held "after pressing $*"
    sleep 0.3
}

# Waits for the program to end and sets KARVO_RC to its exit code (called
# directly, not in $(...): only this shell can collect its child).
wait_exit() {
    local waited=0
    while kill -0 "$KARVO_PID" 2>/dev/null; do
        [ "$waited" -lt $((E2E_TIMEOUT_S * 10)) ] || fail "the program did not end"
        sleep 0.1
        waited=$((waited + 1))
    done
    KARVO_RC=0
    wait "$KARVO_PID" || KARVO_RC=$?
    KARVO_PID=""
}

# Ends the program through "&Datei" / "&Beenden" and expects exit code 0.
quit_by_menu() {
    press alt+d
    press b
    wait_exit
    [ "$KARVO_RC" -eq 0 ] || fail "exit code $KARVO_RC after Datei/Beenden, expected 0"
}

# Height in pixels of window $1's menu bar: the window is the 419-pixel
# client area plus the menu bar above it.
menu_bar_px() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo $((HEIGHT - 419))
}

# Clicks window $1 at x_du,y_du dialog units of its client area (6 x 13
# pixel base units), offset by dx,dy pixels into the control.
click_at_du() {
    local id=$1 x_du=$2 y_du=$3 dx=${4:-4} dy=${5:-4} menu_px
    menu_px=$(menu_bar_px "$id")
    xdotool mousemove --window "$id" $((x_du * 6 / 4 + dx)) $((menu_px + y_du * 13 / 8 + dy)) click 1
    sleep 0.3
}

# wait_until WHAT COMMAND...: runs the command until it succeeds; fails
# saying WHAT once the time limit has passed.
wait_until() {
    local what=$1 waited=0
    shift
    until "$@"; do
        [ "$waited" -lt $((E2E_TIMEOUT_S * 10)) ] || fail "$what after ${E2E_TIMEOUT_S}s"
        sleep 0.1
        waited=$((waited + 1))
    done
}

# need_tools TOOL...: skips the test (exit 77) when a tool is missing; the
# Debian package is named like the tool unless given as TOOL=PACKAGE.
need_tools() {
    local entry tool
    for entry in "$@"; do
        tool=${entry%%=*}
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (Debian: ${entry#*=})"
            exit "$E2E_SKIP"
        fi
    done
}
