#!/usr/bin/env bash
# High-resolution screens: at 192 dpi, told by Xft.dpi or by the screen's
# physical size, the program doubles itself, so its window is 1092 pixels
# wide (twice 546), the scope picture enlarged pixel for pixel (every
# 2 x 2 block of the panel one colour) and the clipboard picture still
# 534 x 344; at 288 dpi it triples, and below 144 dpi it stays as it is. A
# scale the user sets through Qt's own variables is left to Qt.
. "$(dirname "$0")/lib.sh"

need_tools xclip python3

x11() { python3 "$E2E_DIR/x11_client.py" "$@"; }

# expect_scale SCALE [ENV...]: the program started (with the environment
# given) shows its window at SCALE times 546 x 419 plus the menu bar.
expect_scale() {
    local scale=$1 WIDTH HEIGHT X Y SCREEN WINDOW menu_px
    shift
    start_demo_window "$@"
    [ "$WIDTH" -eq $((546 * scale)) ] || fail "$* at $DPI_NOW: window $WIDTH pixels wide, expected $((546 * scale))"
    menu_px=$((HEIGHT - 419 * scale))
    [ "$menu_px" -gt 0 ] || fail "$* at $DPI_NOW: window height $HEIGHT is not $((419 * scale)) plus a menu bar"
    # The menu's point-sized font grows with the scale only, not once more
    # with the resolution (the user's own settings are Qt's business).
    [ $# -gt 0 ] || [ "$menu_px" -le $((20 * scale)) ] ||
        fail "at $DPI_NOW: a menu bar of $menu_px pixels, more than $((20 * scale))"
    if [ "$scale" -gt 1 ]; then
        press alt+s
        sleep 0.3
        x11 check-panel "$WINDOW" "$scale" "$menu_px" || fail "$* at $DPI_NOW: the scope picture"
        press alt+b
        press Down
        press Return
        timeout 5 xclip -selection clipboard -t image/png -o >"$E2E_WORK/picture.png" ||
            fail "no picture on the clipboard"
        python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(); sys.exit(struct.unpack(">II", d[16:24]) != (534, 344))' \
            "$E2E_WORK/picture.png" || fail "$* at $DPI_NOW: the clipboard picture is not 534 x 344"
    fi
    quit_by_menu
}

# A server of its own for each resolution (start_display keeps the
# resource database between clients: it does not reset).
restart_display() {
    e2e_cleanup_display
    rm -f "$E2E_WORK/display"
    start_display -screen 0 2400x1800x24 "$@"
}
e2e_cleanup_display() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
    fi
}

DPI_NOW="Xft.dpi 192 on a 96 dpi screen"
restart_display -dpi 96
x11 resources "$(printf 'Xft.dpi:\t192\n')"
expect_scale 2
expect_scale 1 QT_ENABLE_HIGHDPI_SCALING=0

DPI_NOW="Xft.dpi 120"
x11 resources "$(printf 'Xft.dpi:\t120\n')"
expect_scale 1

DPI_NOW="a 192 dpi screen"
restart_display -dpi 192
expect_scale 2
expect_scale 1 QT_SCALE_FACTOR=1
expect_scale 1 QT_SCREEN_SCALE_FACTORS=1

DPI_NOW="Xft.dpi 96 on a 192 dpi screen"
x11 resources "$(printf 'Xft.dpi:\t96\n')"
expect_scale 1

DPI_NOW="a 288 dpi screen"
restart_display -dpi 288
expect_scale 3
echo "PASS"
