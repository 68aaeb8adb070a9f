#!/usr/bin/env bash
# The Debian package as a user gets it: a Release build of its own, the
# package made by CPack, installed on this machine with apt-get, karvo-read
# run from /usr/bin with no display, and the package removed again so the
# machine is left as it was. Skipped (77) where it cannot run: not root,
# no apt-get or dpkg-shlibdeps, or a karvo-scan package already installed.
set -u
SOURCE=${1:?usage: $0 SOURCE-DIR BUILD-DIR}
BUILD=${2:?usage: $0 SOURCE-DIR BUILD-DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
SKIP=77

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit "$SKIP"; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg dpkg-shlibdeps cmake ninja python3 flock; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian: apt-get install dpkg-dev cmake ninja-build python3)"
done

# One run at a time on this machine, from any build tree: two would install
# and remove the same package.
PACKAGE_LOCK=/run/lock/karvo-package-test.lock
[ -d /run/lock ] || PACKAGE_LOCK=/tmp/karvo-package-test.lock
exec 9>"$PACKAGE_LOCK"
flock -w 600 9 || fail "another package test holds $PACKAGE_LOCK"

if dpkg-query -W -f='${Status}' karvo-scan 2>/dev/null | grep -q "installed"; then
    skip "a karvo-scan package is already installed here (dpkg -s karvo-scan); this test installs and removes only its own"
fi

INSTALLED=0
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-package.XXXXXX")
cleanup() {
    if [ "$INSTALLED" -eq 1 ]; then
        apt-get purge -y -qq -o DPkg::Lock::Timeout=120 karvo-scan >"$WORK/purge.log" 2>&1 ||
            { echo "could not remove karvo-scan again:" >&2; cat "$WORK/purge.log" >&2; }
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_BENCH=OFF -DKARVO_SANITIZE=OFF >"$WORK/configure.log" 2>&1 ||
    { cat "$WORK/configure.log" >&2; fail "configure of the Release build failed"; }
rm -f "$BUILD"/karvo-scan_*.deb
cmake --build "$BUILD" -j 8 --target package >"$WORK/build.log" 2>&1 ||
    { tail -n 40 "$WORK/build.log" >&2; fail "cmake --build --target package failed"; }

debs=("$BUILD"/karvo-scan_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one karvo-scan_*.deb in $BUILD, found: ${debs[*]}"
deb=${debs[0]}
case "$(basename "$deb")" in
    karvo-scan_*_"$(dpkg --print-architecture)".deb) ;;
    *) fail "package name $(basename "$deb") is not karvo-scan_VERSION_$(dpkg --print-architecture).deb" ;;
esac
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libcomedi0; do
    printf '%s\n' "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done

INSTALLED=1
(cd "$(dirname "$deb")" && apt-get install -y -qq -o DPkg::Lock::Timeout=120 "./$(basename "$deb")") \
    >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; fail "apt-get install ./$(basename "$deb") failed"; }

for file in /usr/bin/karvo /usr/bin/karvo-read /usr/share/man/man1/karvo.1 /usr/share/man/man1/karvo-read.1 \
    /usr/share/karvo-scan/karvo.html /usr/share/applications/karvo-scan.desktop \
    /usr/share/icons/hicolor/scalable/apps/karvo-scan.svg /usr/libexec/karvo-scan/karvo-clipkeeper; do
    dpkg -L karvo-scan | grep -qx "$file" || fail "the package does not hold $file"
    [ -e "$file" ] || fail "$file is not installed"
done

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XAUTHORITY timeout 60 \
    /usr/bin/karvo-read --sim-signal ramp --format csv >"$WORK/ramp.csv" 2>"$WORK/err" ||
    { cat "$WORK/err" >&2; fail "/usr/bin/karvo-read --sim-signal ramp --format csv: exit $?"; }
python3 "$HERE/read_csv_check.py" "$WORK/ramp.csv" 12 2 2 0.01 0 >/dev/null ||
    fail "the installed karvo-read's CSV is not the ramp"
/usr/bin/karvo --help >"$WORK/help" 2>&1 || fail "/usr/bin/karvo --help: exit $?"

apt-get purge -y -qq -o DPkg::Lock::Timeout=120 karvo-scan >"$WORK/purge.log" 2>&1 ||
    { cat "$WORK/purge.log" >&2; fail "apt-get purge karvo-scan failed"; }
INSTALLED=0
[ ! -e /usr/bin/karvo-read ] || fail "/usr/bin/karvo-read is still there after the purge"
echo PASS
