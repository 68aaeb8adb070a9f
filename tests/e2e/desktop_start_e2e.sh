#!/usr/bin/env bash
# A start that fails, as the desktop entry's own Exec line starts the
# program (a launcher sends its error output to a log nobody reads): the
# line goes to stderr and a stop box "KARVO-Scan" says the same, and the
# exit code follows once OK is pressed. From a terminal, and from a script
# with stderr to a pipe, only the line, and nothing waits. Without a
# display, the line alone.
. "$(dirname "$0")/lib.sh"

need_tools xclip script=bsdutils

# The entry's Exec line, its program the one under test: the built
# entry, or the one KARVO_DESKTOP_ENTRY names (the installed one).
ENTRY=${KARVO_DESKTOP_ENTRY:-$E2E_DIR/../../res/karvo-scan.desktop}
EXEC_LINE=$(sed -n 's/^Exec=//p' "$ENTRY")
read -r -a EXEC_WORDS <<<"$EXEC_LINE"
[ "${EXEC_WORDS[0]}" = karvo ] || fail "the desktop entry starts \"${EXEC_WORDS[0]}\", not karvo"
ENTRY_ARGS=("${EXEC_WORDS[@]:1}")

"$KARVO" --help | grep -q '^  --desktop  *the menu entry.s start: failures in a box too$' ||
    fail "--help does not list --desktop"

SETTINGS="$XDG_CONFIG_HOME/karvo-scan/karvo-scan.conf"
mkdir -p "$(dirname "$SETTINGS")"

# The text of the box on the screen: a click into it gives its text the
# keyboard, and selecting all of it makes it the PRIMARY selection.
box_text() {
    local id=$1 WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove --window "$id" $((WIDTH / 2)) 20 click 1
    sleep 0.3
    xdotool key --delay 80 ctrl+a
    sleep 0.3
    timeout 5 xclip -selection primary -o 2>/dev/null
}

# desktop_box CODE TEXT [OPTION...]: the Exec line (with the options)
# shows a box titled "KARVO-Scan" whose text is the one line on stderr,
# which holds TEXT; Return closes it and the exit code is CODE.
desktop_box() {
    local code=$1 text=$2 box line shown
    shift 2
    start_karvo "${ENTRY_ARGS[@]}" "$@"
    box=$(wait_windows 'KARVO-Scan' 1) || exit 1  # fail has said why
    line=$(grep -v '^QStandardPaths:' "$E2E_WORK/stderr")
    [ "$(printf '%s\n' "$line" | wc -l)" -eq 1 ] || fail "$EXEC_LINE $*: not one line on stderr: $line"
    printf '%s\n' "$line" | grep -qF -- "$text" || fail "$EXEC_LINE $*: the line lacks $text: $line"
    shown=$(box_text "$box")
    [ "$shown" = "$line" ] || fail "$EXEC_LINE $*: the box says \"$shown\", the line \"$line\""
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    press Return
    wait_exit
    [ "$KARVO_RC" -eq "$code" ] || fail "$EXEC_LINE $*: exit code $KARVO_RC after OK, expected $code"
}

start_display

printf 'prot = direct\n' >"$SETTINGS"
desktop_box 1 "\"$SETTINGS\": line 1: unknown setting \"prot\"; known: base, port"
# The user's file names a port file that is not there: the line, and the
# box, name the file and the line that set it.
printf '\xef\xbb\xbf# the card\nport = %s\n' "$E2E_WORK/no-port" >"$SETTINGS"
desktop_box 1 "There is no file \"$E2E_WORK/no-port\""
grep -qF "The port is set in the settings file \"$SETTINGS\", line 2." "$E2E_WORK/stderr" ||
    fail "the port's settings file and line are not named: $(cat "$E2E_WORK/stderr")"
rm "$SETTINGS"
desktop_box 2 'accepted: a hexadecimal address such as 300 or 0x300' --base 12g
desktop_box 1 'folder does not exist' --trace "$E2E_WORK/none/trace"

# no_box CODE TEXT OUTPUT: a start that ended by itself with CODE, whose
# OUTPUT holds the line with TEXT, while no box came up.
no_box() {
    local code=$1 text=$2 output=$3 rc=$4
    [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code (124: it waited): $(cat "$output")"
    grep -qF -- "$text" "$output" || fail "the line lacks $text: $(cat "$output")"
    [ -z "$(windows_named 'KARVO-Scan')" ] || fail "a box was left on the screen"
}

printf 'prot = direct\n' >"$SETTINGS"
# From a terminal: the Exec line itself prints, and waits on nothing.
rc=0
QT_QPA_PLATFORM=xcb timeout "$E2E_TIMEOUT_S" script -qec "$(printf '%q ' "$KARVO" "${ENTRY_ARGS[@]}")" \
    "$E2E_WORK/terminal" </dev/null >/dev/null 2>&1 || rc=$?
no_box 1 'unknown setting "prot"' "$E2E_WORK/terminal" "$rc"
# A script, with stderr to a pipe.
QT_QPA_PLATFORM=xcb timeout "$E2E_TIMEOUT_S" "$KARVO" 2>&1 </dev/null | cat >"$E2E_WORK/piped"
rc=${PIPESTATUS[0]}
no_box 1 'unknown setting "prot"' "$E2E_WORK/piped" "$rc"
# No display: the line alone, from the Exec line too.
rc=0
env -u DISPLAY QT_QPA_PLATFORM=xcb timeout "$E2E_TIMEOUT_S" "$KARVO" "${ENTRY_ARGS[@]}" \
    </dev/null >/dev/null 2>"$E2E_WORK/nodisplay" || rc=$?
no_box 1 'unknown setting "prot"' "$E2E_WORK/nodisplay" "$rc"
rm "$SETTINGS"
# No display, however the platform is spelt (Qt takes names without case
# and tries a list in turn): the line alone and the start's code, never a
# box that nobody sees, nor Qt's abort.
for platform in Offscreen OFFSCREEN 'xcb;offscreen' 'wayland;offscreen' Xcb minimal 'nosuch;XCB'; do
    rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" timeout "$E2E_TIMEOUT_S" "$KARVO" "${ENTRY_ARGS[@]}" \
        --frobnicate </dev/null >/dev/null 2>"$E2E_WORK/nodisplay" || rc=$?
    no_box 2 'unknown option "--frobnicate"' "$E2E_WORK/nodisplay" "$rc"
    [ "$(wc -l <"$E2E_WORK/nodisplay")" -eq 1 ] || fail "QT_QPA_PLATFORM=$platform: not one line: $(cat "$E2E_WORK/nodisplay")"
done
# With the display, those that reach it show the box.
for platform in Xcb 'offscreen;xcb' 'XCB;offscreen'; do
    if [ "$platform" = 'offscreen;xcb' ]; then
        # offscreen comes first and always starts: Qt would take it, so no box.
        rc=0
        QT_QPA_PLATFORM="$platform" timeout "$E2E_TIMEOUT_S" "$KARVO" "${ENTRY_ARGS[@]}" --frobnicate \
            </dev/null >/dev/null 2>"$E2E_WORK/offscreen" || rc=$?
        no_box 2 'unknown option "--frobnicate"' "$E2E_WORK/offscreen" "$rc"
    else
        KARVO_PLATFORM=$platform desktop_box 2 'unknown option "--frobnicate"' --frobnicate
    fi
done

# A set-user-ID root copy started by nobody and refused at once: its box
# comes up only once root is given up, with nobody's ids and no capability.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null 2>&1; then
    chmod 755 "$E2E_WORK"
    cp "$KARVO" "$E2E_WORK/karvo-suid" && chmod 4755 "$E2E_WORK/karvo-suid"
    if [ -u "$E2E_WORK/karvo-suid" ] && ! findmnt -no OPTIONS -T "$E2E_WORK" | grep -qw nosuid; then
        nobody=$(id -u nobody)
        assert_no_key_held "before the set-user-ID copy starts"
        QT_QPA_PLATFORM=xcb setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups \
            "$E2E_WORK/karvo-suid" "${ENTRY_ARGS[@]}" --port direct --base 70 \
            >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
        KARVO_PID=$!
        box=$(wait_windows 'KARVO-Scan' 1) || exit 1  # fail has said why
        status() { awk -v key="$1:" '$1 == key { $1 = ""; print substr($0, 2) }' "/proc/$KARVO_PID/status"; }
        rights="uid $(status Uid), gid $(status Gid), CapPrm $(status CapPrm), CapEff $(status CapEff)"
        nobody_ids() { printf '%s %s %s %s' "$1" "$1" "$1" "$1"; }
        expected="uid $(nobody_ids "$nobody"), gid $(nobody_ids "$(id -g nobody)"), CapPrm 0000000000000000, CapEff 0000000000000000"
        [ "$rights" = "$expected" ] || fail "the box of a set-user-ID start is up with $rights, expected $expected"
        grep -qF -- '--base 0x70 is refused' "$E2E_WORK/stderr" || fail "the set-user-ID start was not refused"
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        press Return
        wait_exit
        [ "$KARVO_RC" -eq 2 ] || fail "the refused set-user-ID start: exit code $KARVO_RC after OK, expected 2"
    else
        LEFT_OUT="the set-user-ID copy ($(findmnt -no TARGET -T "$E2E_WORK") keeps no set-user-ID bit)"
    fi
else
    LEFT_OUT="the set-user-ID copy (it needs root, the user nobody and setpriv)"
fi
if [ -n "${LEFT_OUT:-}" ]; then
    echo "SKIP: every other case passed; left out: $LEFT_OUT"
    exit 77
fi
echo "PASS"
