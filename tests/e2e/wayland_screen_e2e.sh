#!/usr/bin/env bash
# What the user sees on Wayland: the program native on weston (renderer
# pixman or gl, output scale 1 or 2, from the arguments), and the scope
# panel in weston's own screenshot held against the program's colour copy
# of the same moment, pixel for pixel (at scale 2 each pixel of the copy
# as a 2 x 2 block on the screen): after SingleScans, after the copy's
# menu has covered the panel and gone, and after AutoScan has run.
# wayland_screen_e2e.sh KARVO RENDERER SCALE
. "$(dirname "$0")/lib.sh"
RENDERER=${2:?renderer: pixman or gl}
SCALE=${3:?output scale: 1 or 2}

need_tools weston weston-screenshooter=weston wl-paste=wl-clipboard python3

start_display -screen 0 2500x1900x24
renderer_option=()
[ "$RENDERER" = pixman ] && renderer_option=(--use-pixman)
# --debug: weston offers its screenshooter only then.
start_weston "${renderer_option[@]}" --debug --scale="$SCALE" --width=1200 --height=900
if [ "$RENDERER" = gl ] && ! grep -q 'Using gl renderer' "$E2E_WORK/weston.log"; then
    echo "SKIP: weston's GL renderer does not run here: $(grep -m 1 -i 'renderer' "$E2E_WORK/weston.log")"
    exit "$E2E_SKIP"
fi
# The pointer at weston's lower left corner, on the desktop: over weston's
# X window, which then takes the keys, and in no screenshot of the panel.
xdotool mousemove 4 $((900 * SCALE - 4))

"${ON_WAYLAND[@]}" WAYLAND_DEBUG=client "$KARVO" --sim-signal demo >"$E2E_WORK/stdout" 2>"$E2E_WORK/wire" &
KARVO_PID=$!
said() { grep -q "$1" "$E2E_WORK/wire"; }
keyboard_back() { grep -o 'wl_keyboard@[0-9]*\.\(enter\|leave\)' "$E2E_WORK/wire" | tail -n 1 | grep -q 'enter$'; }
wait_until "the program did not show its window on weston" said 'xdg_toplevel@[0-9]*\.set_title("KARVO-Scan'
wait_until "the program's window did not get the keyboard" keyboard_back
sleep 1

# shot NAME: weston's screenshot of the whole output into $E2E_WORK/NAME.png.
shot() {
    local folder="$E2E_WORK/shot-$1"
    mkdir "$folder"
    (cd "$folder" && timeout 10 "${ON_WAYLAND[@]}" weston-screenshooter) || fail "$1: weston-screenshooter failed"
    mv "$folder"/*.png "$E2E_WORK/$1.png" || fail "$1: weston wrote no screenshot"
}

# copy NAME: the colour copy (Bearbeiten, Kopieren als Bitmap) read from
# the clipboard into $E2E_WORK/NAME-copy.png.
copy() {
    wait_until "the keyboard did not come back to the program" keyboard_back
    local before
    before=$(grep -c 'wl_data_device@[0-9]*\.set_selection' "$E2E_WORK/wire")
    press alt+b
    press Down
    press Return
    copied() { [ "$(grep -c 'wl_data_device@[0-9]*\.set_selection' "$E2E_WORK/wire")" -gt "$before" ]; }
    wait_until "$1: the program offered no new copy" copied
    timeout 5 "${ON_WAYLAND[@]}" wl-paste -t image/png >"$E2E_WORK/$1-copy.png" ||
        fail "$1: wl-paste could not read image/png"
}

# same NAME SHOT: the screenshot SHOT shows the copy NAME.
same() {
    local why
    why=$(python3 "$E2E_DIR/screen_copy.py" "$E2E_WORK/$2.png" "$E2E_WORK/$1-copy.png" "$SCALE") ||
        fail "$RENDERER at scale $SCALE, $2: the panel on the screen is not the colour copy: $why"
}

for ((i = 0; i < 3; i++)); do press alt+s; done
shot single
copy single
same single single
shot exposed  # the copy's menu covered part of the panel; the panel is shown again
same single exposed

press alt+a  # AutoScan on: a new picture every tick
sleep 2
press alt+a
shot auto
copy auto
same auto auto
cmp -s "$E2E_WORK/single-copy.png" "$E2E_WORK/auto-copy.png" && fail "AutoScan showed no new picture"
kill -0 "$KARVO_PID" 2>/dev/null || fail "the program ended on weston"
echo "PASS"
