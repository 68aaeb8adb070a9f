#!/usr/bin/env bash
# "Kopieren als Text" pasted into LibreOffice Calc from the X clipboard, as
# a user pastes it: the program copies a SingleScan of the ramp in "CH 12"
# at ".1 us" with 2 V and 5 mV per division, and a Calc running in English
# (USA), German and French takes the copy with its Paste command and OK in
# the dialog it asks; every cell must then be the number of the table.
# The text alone gives wrong numbers or text in English. Skipped (77)
# without LibreOffice Calc or its Python bridge.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/clipboard_lib.sh"

need_tools soffice=libreoffice-calc localedef=libc-bin
# The bridge is the system Python's (python3-uno), whatever python3 is first.
UNO_PYTHON=""
for python in python3 /usr/bin/python3; do
    if "$python" -c 'import uno' 2>/dev/null; then
        UNO_PYTHON=$python
        break
    fi
done
[ -n "$UNO_PYTHON" ] || { echo "SKIP: no Python with LibreOffice's bridge (Debian: python3-uno)"; exit "$E2E_SKIP"; }

CALC_PID=""
calc_cleanup() {
    if [ -n "$CALC_PID" ]; then
        kill -- "-$CALC_PID" 2>/dev/null
        wait "$CALC_PID" 2>/dev/null
    fi
    e2e_cleanup
}
trap calc_cleanup EXIT

start_display
start_karvo --sim-signal ramp
id=$(wait_main_window)
press alt+s
choose_row "$id" 44 2       # "CH 12"
choose_row "$id" 4 last     # ".1 us"
choose_row "$id" 124 last   # channel 2 at 5 mV
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/table.txt"

# Calc's dialogs on a paste: "Import Options" for HTML, "Text Import" for
# text (in a German user interface "Importoptionen" and "Textimport").
CALC_DIALOGS='Import Options|Text Import|Importoptionen|Textimport'

# paste_in LOCALE: a Calc of its own in LOCALE (made from the C library's
# sources, found through LOCPATH) pastes and checks the sheet.
paste_in() {
    local locale=$1 pipe="karvo-calc-$$-$1" checker dialog
    localedef -i "${locale%%.*}" -f UTF-8 "$E2E_WORK/locale/$locale" 2>"$E2E_WORK/localedef.log" ||
        fail "cannot make the locale $locale: $(cat "$E2E_WORK/localedef.log")"
    LANG=$locale LC_ALL=$locale LANGUAGE= LOCPATH="$E2E_WORK/locale" SAL_USE_VCLPLUGIN=gen \
        setsid soffice -env:UserInstallation="file://$E2E_WORK/profile-$locale" --norestore --nologo \
        --nodefault --accept="pipe,name=$pipe;urp;" >"$E2E_WORK/calc.log" 2>&1 &
    CALC_PID=$!
    LANG=$locale LC_ALL=$locale LOCPATH="$E2E_WORK/locale" timeout 240 "$UNO_PYTHON" "$E2E_DIR/calc_paste.py" \
        "$pipe" "$locale" 0.0000001 2 0.005 >"$E2E_WORK/check.log" 2>&1 &
    checker=$!
    dialog=""
    while kill -0 "$checker" 2>/dev/null; do
        if grep -q '^pasting' "$E2E_WORK/check.log"; then
            dialog=$(xdotool search --onlyvisible --name "^($CALC_DIALOGS)\$" 2>/dev/null | head -n 1)
            [ -n "$dialog" ] && break
        fi
        sleep 0.2
    done
    if [ -n "$dialog" ]; then
        xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
        press Return
    fi
    wait "$checker" || fail "Calc under $locale${dialog:+, after OK in its dialog}: $(cat "$E2E_WORK/check.log")"
    tail -n 1 "$E2E_WORK/check.log"
    local waited=0
    while kill -0 "$CALC_PID" 2>/dev/null && [ "$waited" -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -- "-$CALC_PID" 2>/dev/null
    wait "$CALC_PID" 2>/dev/null
    CALC_PID=""
}

mkdir -p "$E2E_WORK/locale"
for locale in en_US.UTF-8 de_DE.UTF-8 fr_FR.UTF-8; do
    paste_in "$locale"
done
# The text itself is as it was: the program's own bytes.
read_clipboard UTF8_STRING "$E2E_WORK/table-after.txt"
cmp -s "$E2E_WORK/table.txt" "$E2E_WORK/table-after.txt" || fail "the text changed while Calc pasted it"
echo "PASS"
