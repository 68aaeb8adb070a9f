#!/usr/bin/env bash
# The scope panel reaches the window's image by short ways (drawn straight
# into it at 96 dpi, enlarged into it block by block at 192 and 288 dpi);
# the screen must be byte for byte what the general way shows, the owner's
# picture composed in a bitmap of its own and painted by Qt. After 25
# SingleScans of the demo picture, in every channel mode and trace width,
# the whole window is taken from the X server with KARVO_PAINT_GENERAL
# unset and set, and the two must be the same.
. "$(dirname "$0")/lib.sh"

need_tools python3

x11() { python3 "$E2E_DIR/x11_client.py" "$@"; }

# steady_screenshot WINDOW FILE: the window once two screenshots a moment
# apart agree, so that a paint still under way on a loaded machine is not
# taken for the picture.
steady_screenshot() {
    local tries
    x11 screenshot "$1" "$2" || fail "no screenshot of $1"
    for ((tries = 0; tries < 50; tries++)); do
        sleep 0.1
        x11 screenshot "$1" "$2.again" || fail "no screenshot of $1"
        if cmp -s "$2" "$2.again"; then
            rm -f "$2.again"
            return
        fi
        mv "$2.again" "$2"
    done
    fail "the window did not stop changing for 5 s"
}

# shots NAME [ENV...]: the program started with the environment given and
# 25 SingleScans; then $E2E_WORK/NAME-chC-fF in channel row C, focus F.
shots() {
    local name=$1 WIDTH HEIGHT X Y SCREEN WINDOW scale menu_px ch f i
    shift
    start_demo_window "$@"
    scale=$((WIDTH / 546))
    menu_px=$((HEIGHT - 419 * scale))
    # One at a time: keys sent at once can reach the program as fewer.
    for ((i = 0; i < 25; i++)); do
        xdotool key alt+s
        sleep 0.05
    done
    assert_no_key_held "after the SingleScans"
    for ch in 0 1 2; do
        # The channel list at 44,240 dialog units: opened, then Home and
        # Down ch times.
        xdotool mousemove --window "$WINDOW" $(((44 * 6 / 4 + 20) * scale)) $((menu_px + (240 * 13 / 8 + 8) * scale)) click 1
        sleep 0.5
        local keys=(Home)
        for ((i = 0; i < ch; i++)); do keys+=(Down); done
        press "${keys[@]}" Return
        for f in 1 2 3; do
            press "alt+$f"
            steady_screenshot "$WINDOW" "$E2E_WORK/$name-ch$ch-f$f"
        done
    done
    quit_by_menu
}

# compare WHAT [ENV...]: the short and the general way under the same settings.
compare() {
    local what=$1 ch f
    shift
    shots short "$@"
    shots general "$@" KARVO_PAINT_GENERAL=1
    cmp -s "$E2E_WORK/short-ch0-f1" "$E2E_WORK/short-ch2-f3" && fail "$what: every channel mode and width looks the same"
    for ch in 0 1 2; do
        for f in 1 2 3; do
            cmp -s "$E2E_WORK/short-ch$ch-f$f" "$E2E_WORK/general-ch$ch-f$f" ||
                fail "$what: channel row $ch, focus $f: the window differs from the general way's ($(head -n 1 "$E2E_WORK/short-ch$ch-f$f") against $(head -n 1 "$E2E_WORK/general-ch$ch-f$f"))"
        done
    done
}

start_display -screen 0 2400x1800x24 -dpi 96
compare "96 dpi"
x11 resources "$(printf 'Xft.dpi:\t192\n')"
compare "Xft.dpi 192"
x11 resources ""
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
rm -f "$E2E_WORK/display"
start_display -screen 0 2400x1800x24 -dpi 288
compare "a 288 dpi screen"
echo "PASS"
