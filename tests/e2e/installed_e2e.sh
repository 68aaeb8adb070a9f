#!/usr/bin/env bash
# The program as "cmake --install" lays it out under a prefix finds what
# lies beside it there and nothing of the build tree: "Inhalt" reads the
# help page from share/karvo-scan, and the copy outlives the program in
# the keeper from libexec/karvo-scan; the help page and the manual page
# name the paths under that prefix.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/clipboard_lib.sh"

need_tools cmake strace

BUILD_DIR=$(dirname "$KARVO")
PREFIX="$E2E_WORK/prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$E2E_WORK/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$E2E_WORK/install.log")"
for file in bin/karvo libexec/karvo-scan/karvo-clipkeeper share/karvo-scan/karvo.html \
    share/applications/karvo-scan.desktop share/icons/hicolor/scalable/apps/karvo-scan.svg \
    share/bash-completion/completions/karvo share/bash-completion/completions/karvo-read; do
    [ -f "$PREFIX/$file" ] || fail "the installation has no $file"
done
KEEPER="$PREFIX/libexec/karvo-scan/karvo-clipkeeper"
# The documents name the files where this installation put them.
grep -qF "setcap cap_sys_rawio+ep $PREFIX/bin/karvo" "$PREFIX/share/karvo-scan/karvo.html" ||
    fail "the installed help page does not name $PREFIX/bin/karvo"
zcat "$PREFIX/share/man/man1/karvo.1.gz" | sed 's/\\-/-/g' | grep -qF "$PREFIX/share/karvo-scan/karvo.html" ||
    fail "the installed karvo(1) does not name $PREFIX/share/karvo-scan/karvo.html"

start_display
assert_no_key_held "before the program starts"
# The leak checker cannot run under strace; the keeper, started in a
# session of its own, is not followed (strace would wait for it).
QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=openat -o "$E2E_WORK/calls" \
    "$PREFIX/bin/karvo" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
KARVO_PID=$!
wait_main_window >/dev/null

press alt+h
press Return
wait_windows 'KARVO-Scan Hilfe' 1 >/dev/null
grep -q "openat(.*\"$PREFIX/bin/../share/karvo-scan/karvo.html\"\\|openat(.*\"$PREFIX/share/karvo-scan/karvo.html\"" "$E2E_WORK/calls" ||
    fail "the help page was not read from the installation: $(grep karvo.html "$E2E_WORK/calls")"
grep -F "$BUILD_DIR/" "$E2E_WORK/calls" | grep -q . &&
    fail "the installed program opened files of the build tree: $(grep -F "$BUILD_DIR/" "$E2E_WORK/calls" | head -3)"

xdotool windowfocus --sync "$(program_windows | head -n 1)"
copy_text
read_clipboard UTF8_STRING "$E2E_WORK/before"
quit_by_menu
wait_keepers 1  # the keeper of libexec/karvo-scan
read_clipboard UTF8_STRING "$E2E_WORK/after"
cmp -s "$E2E_WORK/before" "$E2E_WORK/after" || fail "the copy changed when the program ended"
echo "PASS"
