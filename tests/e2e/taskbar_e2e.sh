#!/usr/bin/env bash
# The main window is a normal top-level window, owned by nobody, so task
# bars list it; its WM_CLASS is "karvo-scan" in both parts, the class the
# desktop entry names in StartupWMClass. The about box and a message box
# are dialogs transient for the main window.
. "$(dirname "$0")/lib.sh"

need_tools xprop=x11-utils

ENTRY="$E2E_DIR/../../res/karvo-scan.desktop"
startup_class=$(sed -n 's/^StartupWMClass=//p' "$ENTRY")
[ "$startup_class" = karvo-scan ] || fail "the desktop entry's StartupWMClass is \"$startup_class\", expected karvo-scan"

# prop WINDOW NAME: the value of a property as xprop prints it after " = ".
prop() { xprop -id "$1" "$2" | sed -n 's/^[^=]*= //p; s/^[^:]*: *window id # //p'; }
# The window type a window manager goes by: the first of the list.
window_type() { prop "$1" _NET_WM_WINDOW_TYPE | cut -d, -f1; }

start_display
start_karvo --sim-state not-ready
main=$(wait_main_window)

class=$(prop "$main" WM_CLASS)
[ "$class" = "\"$startup_class\", \"$startup_class\"" ] ||
    fail "the main window's WM_CLASS is $class, expected \"$startup_class\", \"$startup_class\""
type=$(window_type "$main")
[ "$type" = _NET_WM_WINDOW_TYPE_NORMAL ] || fail "the main window's type is \"$type\", not a normal window"
xprop -id "$main" WM_TRANSIENT_FOR | grep -q 'not found' ||
    fail "the main window is transient for another window: $(xprop -id "$main" WM_TRANSIENT_FOR)"

# expect_dialog_of_main WINDOW WHAT: a dialog transient for the main window.
expect_dialog_of_main() {
    local owner
    [ "$(window_type "$1")" = _NET_WM_WINDOW_TYPE_DIALOG ] ||
        fail "$2 is not a dialog: $(xprop -id "$1" _NET_WM_WINDOW_TYPE)"
    owner=$(prop "$1" WM_TRANSIENT_FOR)
    [ -n "$owner" ] && [ $((owner)) -eq "$main" ] ||
        fail "$2 is transient for \"$owner\", not for the main window $main"
}

press alt+h
press i
press Return
about=$(wait_windows 'Info über' 1)
expect_dialog_of_main "$about" "the about box"
press Escape
wait_until "the about box did not close" test -z "$(windows_named 'Info über')"

xdotool windowfocus --sync "$main" 2>/dev/null || true
press alt+s
box=""
wait_for_box() {
    box=$(xdotool search --onlyvisible --name '^KARVO-Scan$' 2>/dev/null | grep -vx "$main" | head -n 1)
    [ -n "$box" ]
}
wait_until "no message box after SingleScan with the RFR lamp dark" wait_for_box
expect_dialog_of_main "$box" "the message box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Return

xdotool windowfocus --sync "$main" 2>/dev/null || true
quit_by_menu
echo "PASS"
