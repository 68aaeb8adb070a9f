# Shared by the tests of the clipboard after the program's end: copies made
# through the menu, read back with xclip, and the keepers of this display.
# Source it after lib.sh.

need_tools xclip python3

KEEPER=$(dirname "$KARVO")/karvo-clipkeeper
[ -x "$KEEPER" ] || fail "no clipboard keeper beside the program: $KEEPER"

# The menu items, by keyboard: the popup opens on its first item, and the
# two "&Bitmap" items share their mnemonic, so the arrow keys choose.
copy_text()   { press alt+b; press Return; }
copy_bitmap() { press alt+b; press Down; press Return; }

# choose_row ID X_DU ROW: opens the drop-down list of window ID at
# X_DU,240 dialog units and chooses row ROW by keys: Home then Down ROW
# times, or End for the last row.
choose_row() {
    local id=$1 x_du=$2 row=$3 keys=(Home) k
    click_at_du "$id" "$x_du" 240 20 8
    sleep 0.2
    if [ "$row" = last ]; then
        keys=(End)
    else
        for ((k = 0; k < row; k++)); do keys+=(Down); done
    fi
    press "${keys[@]}" Return
}

# Reads the clipboard as type $1 into $2, waiting until there is something.
clipboard_holds() {
    timeout 5 xclip -selection clipboard -t "$1" -o >"$2" 2>/dev/null && [ -s "$2" ]
}
read_clipboard() {
    wait_until "nothing of type $1 on the clipboard" clipboard_holds "$1" "$2"
}

# The keepers serving this display, one process id a line.
keepers_here() {
    local pid
    for pid in $(pgrep -f "^$KEEPER\$" 2>/dev/null); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY"; then
            echo "$pid"
        fi
    done
}

# Waits until this display has $1 keepers (0 or 1).
keeper_count_is() { [ "$(keepers_here | wc -l)" -eq "$1" ]; }
wait_keepers() {
    wait_until "not $1 clipboard keeper(s) on $DISPLAY but $(keepers_here | wc -l)" keeper_count_is "$1"
}

# check_copy_survives KIND TYPE...: a SingleScan of the ramp, the copy of
# KIND (text or bitmap) read as each TYPE, "Beenden", and the same bytes
# read again from the clipboard.
check_copy_survives() {
    local kind=$1 type name
    shift
    start_karvo --sim-signal ramp
    wait_main_window >/dev/null
    press alt+s
    "copy_$kind"
    for type in "$@"; do
        name=$(printf '%s' "$type" | tr -c 'A-Za-z0-9' _)
        read_clipboard "$type" "$E2E_WORK/before-$name"
    done
    quit_by_menu
    for type in "$@"; do
        name=$(printf '%s' "$type" | tr -c 'A-Za-z0-9' _)
        read_clipboard "$type" "$E2E_WORK/after-$name"
        cmp -s "$E2E_WORK/before-$name" "$E2E_WORK/after-$name" ||
            fail "the $kind copy as $type changed when the program ended ($(wc -c <"$E2E_WORK/before-$name") bytes before, $(wc -c <"$E2E_WORK/after-$name") after)"
    done
}

TEXT_TYPES=(UTF8_STRING "text/plain;charset=utf-8" STRING text/html)
PICTURE_TYPES=(image/png image/bmp)
