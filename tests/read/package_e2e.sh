#!/usr/bin/env bash
# The Debian packages as a user gets them: a Release build of its own, the
# two packages made by CPack and checked by lintian (pedantic), their
# programs by hardening-check and their AppStream metainfo by appstreamcli,
# karvo-read's free of any window library, then each installed alone on
# this machine with
# apt-get, its programs run from /usr/bin, and removed again so the
# machine is left as it was. Skipped (77) where it cannot run: not root,
# no apt-get, dpkg-shlibdeps or one of the checkers, or one of the packages
# already installed.
set -u
SOURCE=${1:?usage: $0 SOURCE-DIR BUILD-DIR}
BUILD=${2:?usage: $0 SOURCE-DIR BUILD-DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
SKIP=77
PACKAGES=(karvo-scan karvo-read)

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit "$SKIP"; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg dpkg-shlibdeps cmake ninja python3 flock gzip lintian hardening-check appstreamcli readelf objdump; do
    command -v "$tool" >/dev/null 2>&1 ||
        skip "$tool is not installed (Debian: apt-get install dpkg-dev cmake ninja-build python3 lintian devscripts appstream binutils)"
done

# One run at a time on this machine, from any build tree: two would install
# and remove the same packages.
PACKAGE_LOCK=/run/lock/karvo-package-test.lock
[ -d /run/lock ] || PACKAGE_LOCK=/tmp/karvo-package-test.lock
exec 9>"$PACKAGE_LOCK"
flock -w 600 9 || fail "another package test holds $PACKAGE_LOCK"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "installed"; }
for package in "${PACKAGES[@]}"; do
    if installed "$package"; then
        skip "a $package package is already installed here (dpkg -s $package); this test installs and removes only its own"
    fi
done

INSTALLED=""
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-package.XXXXXX")
purge() {
    apt-get purge -y -qq -o DPkg::Lock::Timeout=120 "$1" >"$WORK/purge.log" 2>&1
}
cleanup() {
    if [ -n "$INSTALLED" ]; then
        purge "$INSTALLED" || { echo "could not remove $INSTALLED again:" >&2; cat "$WORK/purge.log" >&2; }
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_BENCH=OFF -DKARVO_SANITIZE=OFF >"$WORK/configure.log" 2>&1 ||
    { cat "$WORK/configure.log" >&2; fail "configure of the Release build failed"; }
rm -f "$BUILD"/karvo-*.deb
cmake --build "$BUILD" -j 8 --target package >"$WORK/build.log" 2>&1 ||
    { tail -n 40 "$WORK/build.log" >&2; fail "cmake --build --target package failed"; }

# The version the programs report, and the packages' own: VERSION-REVISION.
"$BUILD/read/karvo-read" --version >"$WORK/version" 2>&1 || fail "karvo-read --version: exit $?"
version=$(sed -n 's/^karvo-read (KARVO-Scan) \([0-9.]*\)$/\1/p' "$WORK/version")
[ -n "$version" ] || fail "karvo-read --version printed: $(cat "$WORK/version")"

arch=$(dpkg --print-architecture)
declare -A DEB
for package in "${PACKAGES[@]}"; do
    debs=("$BUILD/${package}_"*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ${package}_*.deb in $BUILD, found: ${debs[*]}"
    DEB[$package]=${debs[0]}
    case "$(basename "${debs[0]}")" in
        "${package}_${version}"-*"_$arch.deb") ;;
        *) fail "package file $(basename "${debs[0]}") is not ${package}_${version}-REVISION_$arch.deb" ;;
    esac
done
ls "$BUILD"/*.deb | grep -v -e '/karvo-scan_' -e '/karvo-read_' | grep -q . &&
    fail "the build made other packages too: $(ls "$BUILD"/*.deb)"

# Both name the same maintainer, a real address rather than one on this
# machine.
maintainer=$(dpkg-deb -f "${DEB[karvo-scan]}" Maintainer)
[ "$(dpkg-deb -f "${DEB[karvo-read]}" Maintainer)" = "$maintainer" ] || fail "the packages name different maintainers"
printf '%s\n' "$maintainer" | grep -Eq '^[^<>]+ <[^@<>]+@[^@<>.]+\.[^@<>]+>$' || fail "Maintainer is not NAME <ADDRESS>: $maintainer"
printf '%s\n' "$maintainer" | grep -q '@localhost' && fail "Maintainer is on localhost: $maintainer"

# lintian, pedantic: no tag at all, down to the informational and pedantic
# ones (the hardening tags among them), beyond the packages' own overrides.
for package in "${PACKAGES[@]}"; do
    lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${DEB[$package]}" >"$WORK/lintian" 2>&1 ||
        { grep -v 'root privileges' "$WORK/lintian" >&2; fail "lintian --pedantic on $(basename "${DEB[$package]}")"; }
done

# Every program of both packages is hardened: hardening-check passes on it
# (PIE, stack protector, fortified libc calls, relro, BIND_NOW, stack-clash
# protection, control-flow protection). The linker marks a program as
# protected against control-flow attacks only when all its objects are,
# the C library's start files too; where those carry no such mark (Debian
# 12's do not), the program's own code still has the protection's landing
# instructions (endbr64 on amd64, endbr32 on i386): more of them than the
# start files bring in.
for package in "${PACKAGES[@]}"; do
    dpkg-deb -x "${DEB[$package]}" "$WORK/unpacked"
done
case "$arch" in
    amd64) landing=endbr64 ;;
    i386) landing=endbr32 ;;
    *) landing="" ;;
esac
cet_options=()
cet_code=no
if [ -n "$landing" ] &&
    ! readelf -n "$(g++ -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    cet_options=(--nocfprotection)
    cet_code=yes
    startfile_landings=$(for object in Scrt1.o crti.o crtbeginS.o crtendS.o crtn.o; do
        objdump -d "$(g++ -print-file-name=$object)"; done | grep -c "$landing")
fi
programs=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    programs=$((programs + 1))
    name=${file#"$WORK/unpacked"}
    hardening-check "${cet_options[@]}" "$file" >"$WORK/hardening" 2>&1 ||
        { cat "$WORK/hardening" >&2; fail "hardening-check $name"; }
    grep -q '^ Fortify Source functions: yes' "$WORK/hardening" ||
        { cat "$WORK/hardening" >&2; fail "$name has no fortified libc call"; }
    if [ "$cet_code" = yes ]; then
        landings=$(objdump -d --no-show-raw-insn "$file" | grep -c "$landing")
        [ "$landings" -gt "$startfile_landings" ] ||
            fail "$name has $landings $landing, no more than its start files: its code is not built with -fcf-protection"
    fi
done < <(find "$WORK/unpacked" -type f -perm -u+x -print0)
[ "$programs" -eq 3 ] || fail "expected the 3 programs karvo, karvo-clipkeeper and karvo-read in the packages, found $programs"

# The AppStream metainfo of both packages passes appstreamcli's pedantic
# validation without any remark, as installed and with a screenshot's
# address given to the build.
validate_metainfo() {
    appstreamcli validate --pedantic --no-net "$@" >"$WORK/appstream" 2>&1 ||
        { cat "$WORK/appstream" >&2; fail "appstreamcli validate --pedantic $*"; }
    grep -E '^[EWIP]: ' "$WORK/appstream" >&2 && fail "appstreamcli validate --pedantic remarks on $*"
    return 0
}
validate_metainfo "$WORK"/unpacked/usr/share/metainfo/*.metainfo.xml
mkdir "$WORK/metainfo"
cmake -DKARVO_SOURCE="$SOURCE" -DKARVO_VERSION="$version" -DKARVO_METAINFO_OUT="$WORK/metainfo" \
    -DKARVO_SCREENSHOT_URL='https://karvo.example/shots/screenshot.png?size=full&lang=de' \
    -P "$SOURCE/packaging/desktop.cmake" >"$WORK/metainfo.log" 2>&1 ||
    { cat "$WORK/metainfo.log" >&2; fail "the metainfo with a screenshot was not made"; }
grep -q '<image type="source" width="[1-9][0-9]*" height="[1-9][0-9]*">https://karvo.example/shots/screenshot.png?size=full&amp;lang=de</image>' \
    "$WORK/metainfo/org.karvo_scan.karvo_scan.metainfo.xml" || fail "the metainfo names no screenshot at the address given"
validate_metainfo "$WORK"/metainfo/*.metainfo.xml
# The icons in PNG are pictures of their folder's size.
for size in 16 22 24 32 48 64 128 256; do
    icon="$WORK/unpacked/usr/share/icons/hicolor/${size}x$size/apps/karvo-scan.png"
    [ -f "$icon" ] || fail "karvo-scan has no ${size}x$size icon"
    shape=$(od -An -tx1 -j 12 -N 12 "$icon" | tr -d ' \n')
    [ "$shape" = "49484452$(printf '%08x%08x' "$size" "$size")" ] ||
        fail "the ${size}x$size icon is not a PNG of $size by $size pixels (IHDR $shape)"
done
# Both releases are the changelog's: its version, on the day it is signed.
signed=$(zcat "$WORK/unpacked/usr/share/doc/karvo-read/changelog.Debian.gz" | sed -n 's/^ -- .*  //p' | head -n 1)
day=$(date -u -d "$signed" +%F) || fail "the changelog's date \"$signed\" is not a date"
for metainfo in "$WORK"/unpacked/usr/share/metainfo/*.metainfo.xml; do
    grep -q "<release version=\"$version\" date=\"$day\"/>" "$metainfo" ||
        fail "$(basename "$metainfo") does not name the release $version of $day: $(grep '<release ' "$metainfo")"
done

depends() { dpkg-deb -f "${DEB[$1]}" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'; }
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libcomedi0 qt6-qpa-plugins qt6-wayland; do
    depends karvo-scan | grep -qx "$lib" || fail "karvo-scan does not depend on $lib: $(depends karvo-scan | paste -sd ' ')"
done
for lib in libc6 libstdc++6 libcomedi0 libpng16-16 zlib1g; do
    depends karvo-read | grep -qx "$lib" || fail "karvo-read does not depend on $lib: $(depends karvo-read | paste -sd ' ')"
done
# The session file's container is karvo-read's own: no zip library.
depends karvo-read | grep -qx libzip4 && fail "karvo-read depends on libzip4: $(depends karvo-read | paste -sd ' ')"
# karvo-read needs no window system: neither Qt nor any X, Wayland or GL
# library, in its package's dependencies or among the libraries it loads.
WINDOW_LIBS='^(libqt|qt6-|libx11|libxcb|libxkb|libwayland|libgl|libegl|libopengl)'
depends karvo-read | grep -Ei "$WINDOW_LIBS" | grep -q . &&
    fail "karvo-read depends on window libraries: $(depends karvo-read | grep -Ei "$WINDOW_LIBS" | paste -sd ' ')"

# The files of each package, and none of the other's.
SCAN_FILES="/usr/bin/karvo /usr/libexec/karvo-scan/karvo-clipkeeper /usr/share/man/man1/karvo.1.gz
    /usr/share/karvo-scan/karvo.html /usr/share/applications/karvo-scan.desktop
    /usr/share/icons/hicolor/scalable/apps/karvo-scan.svg
    /usr/share/icons/hicolor/16x16/apps/karvo-scan.png /usr/share/icons/hicolor/22x22/apps/karvo-scan.png
    /usr/share/icons/hicolor/24x24/apps/karvo-scan.png /usr/share/icons/hicolor/32x32/apps/karvo-scan.png
    /usr/share/icons/hicolor/48x48/apps/karvo-scan.png /usr/share/icons/hicolor/64x64/apps/karvo-scan.png
    /usr/share/icons/hicolor/128x128/apps/karvo-scan.png /usr/share/icons/hicolor/256x256/apps/karvo-scan.png
    /usr/share/metainfo/org.karvo_scan.karvo_scan.metainfo.xml
    /usr/share/doc/karvo-scan/copyright /usr/share/doc/karvo-scan/changelog.Debian.gz
    /usr/share/doc/karvo-scan/README.md.gz"
READ_FILES="/usr/bin/karvo-read /usr/share/man/man1/karvo-read.1.gz
    /usr/share/doc/karvo-read/copyright /usr/share/doc/karvo-read/changelog.Debian.gz
    /usr/share/metainfo/org.karvo_scan.karvo_read.metainfo.xml"
# Each program's bash completion, where bash-completion itself says it looks.
COMPLETIONS=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null) ||
    fail "pkg-config knows no bash-completion (Debian: apt-get install bash-completion)"
SCAN_FILES+=" $COMPLETIONS/karvo"
READ_FILES+=" $COMPLETIONS/karvo-read"
# completes PROGRAM: bash-completion's loader finds the installed
# completion of PROGRAM by its name.
completes() {
    [ "$(bash --norc --noprofile -c ". /usr/share/bash-completion/bash_completion
        __load_completion $1 && complete -p $1" 2>&1)" = "complete -F _karvo $1" ] ||
        fail "bash-completion does not load an installed completion of $1"
}

install_alone() {
    local package=$1 deb=${DEB[$1]}
    INSTALLED=$package
    (cd "$(dirname "$deb")" && apt-get install -y -qq -o DPkg::Lock::Timeout=120 "./$(basename "$deb")") \
        >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; fail "apt-get install ./$(basename "$deb") failed"; }
}

# expect_files PACKAGE FILE...: each file belongs to PACKAGE and is there;
# the manual page and the changelog are gzip files that unpack.
expect_files() {
    local package=$1 file
    shift
    for file in "$@"; do
        dpkg -L "$package" | grep -qx "$file" || fail "the package $package does not hold $file"
        [ -e "$file" ] || fail "$file is not installed"
        case "$file" in *.gz) gzip -t "$file" || fail "$file is not gzipped" ;; esac
    done
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "/usr/share/doc/$package/copyright" || fail "/usr/share/doc/$package/copyright is not machine-readable"
    zcat "/usr/share/doc/$package/changelog.Debian.gz" | head -n 1 | grep -q "^$package ($version-" ||
        fail "the changelog of $package does not begin with $package ($version-...)"
}

# expect_absent FILE...: the other package's files did not come along.
expect_absent() {
    local file
    for file in "$@"; do
        [ ! -e "$file" ] || fail "$file is there although its package was not installed"
    done
}

remove() {
    purge "$1" || { cat "$WORK/purge.log" >&2; fail "apt-get purge $1 failed"; }
    INSTALLED=""
}

# karvo-read alone: no display, its readouts from /usr/bin.
install_alone karvo-read
expect_files karvo-read $READ_FILES
expect_absent $SCAN_FILES
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XAUTHORITY timeout 60 \
    /usr/bin/karvo-read --sim-signal ramp --format csv >"$WORK/ramp.csv" 2>"$WORK/err" ||
    { cat "$WORK/err" >&2; fail "/usr/bin/karvo-read --sim-signal ramp --format csv: exit $?"; }
python3 "$HERE/read_csv_check.py" "$WORK/ramp.csv" 12 2 2 0.01 0 >/dev/null ||
    fail "the installed karvo-read's CSV is not the ramp"
[ "$(/usr/bin/karvo-read --version)" = "karvo-read (KARVO-Scan) $version" ] || fail "/usr/bin/karvo-read --version"
completes karvo-read
loaded=$(ldd /usr/bin/karvo-read | awk '{print $1}')
printf '%s\n' "$loaded" | grep -Ei "$WINDOW_LIBS" | grep -q . &&
    fail "/usr/bin/karvo-read loads window libraries: $(printf '%s\n' "$loaded" | grep -Ei "$WINDOW_LIBS" | paste -sd ' ')"
remove karvo-read
expect_absent $READ_FILES

# karvo-scan alone: its options, and its window on a private X server and on Wayland.
install_alone karvo-scan
expect_files karvo-scan $SCAN_FILES
expect_absent $READ_FILES
grep -q "setcap cap_sys_rawio+ep /usr/bin/karvo" /usr/share/karvo-scan/karvo.html ||
    fail "the installed help page does not name /usr/bin/karvo"
/usr/bin/karvo --help >"$WORK/help" 2>&1 || fail "/usr/bin/karvo --help: exit $?"
[ "$(/usr/bin/karvo --version)" = "karvo (KARVO-Scan) $version" ] || fail "/usr/bin/karvo --version"
completes karvo
LEFT_OUT=()
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    # -noreset: the program's own look at the display is its last client
    # for a moment, and a reset then would refuse Qt's connection.
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
        /usr/bin/karvo >/dev/null 2>&1 &
        timeout 30 xdotool search --sync --onlyvisible --name "^KARVO-Scan \(Simulation\)\$" >/dev/null
        found=$?
        kill $! 2>/dev/null
        exit $found' || fail "the installed karvo showed no window on Xvfb"
else
    LEFT_OUT+=("the installed karvo's window (xvfb-run or xdotool is missing)")
fi
# On Wayland as on X: the installed program on weston, both copies read
# with wl-paste while it runs (the build's own Wayland test, on /usr/bin/karvo).
rc=0
env -u QT_QPA_PLATFORM bash "$HERE/../e2e/wayland_e2e.sh" /usr/bin/karvo >"$WORK/wayland.log" 2>&1 || rc=$?
case $rc in
    0) ;;
    "$SKIP") LEFT_OUT+=("the installed karvo on Wayland: $(grep -m 1 SKIP "$WORK/wayland.log")") ;;
    *) cat "$WORK/wayland.log" >&2; fail "the installed karvo on Wayland: exit $rc" ;;
esac
# The installed desktop entry's own Exec line, and what its failures point to.
rc=0
KARVO_DESKTOP_ENTRY=/usr/share/applications/karvo-scan.desktop \
    bash "$HERE/../e2e/desktop_start_e2e.sh" /usr/bin/karvo >"$WORK/desktop.log" 2>&1 || rc=$?
case $rc in
    0) ;;
    "$SKIP") LEFT_OUT+=("the installed desktop entry: $(grep -m 1 SKIP "$WORK/desktop.log")") ;;
    *) cat "$WORK/desktop.log" >&2; fail "the installed desktop entry's start: exit $rc" ;;
esac
grep -qF /usr/share/doc/karvo-scan/README.md.gz /usr/share/karvo-scan/karvo.html ||
    fail "the installed help page does not name the installed README"
zcat /usr/share/man/man1/karvo.1.gz | sed 's/\\-/-/g' | grep -qF /usr/share/doc/karvo-scan/README.md.gz ||
    fail "the installed karvo(1) does not name the installed README"
remove karvo-scan
expect_absent $SCAN_FILES
if [ "${#LEFT_OUT[@]}" -gt 0 ]; then
    echo "SKIP: every other case passed; left out: $(printf '%s; ' "${LEFT_OUT[@]}")"
    exit "$SKIP"
fi
echo PASS
