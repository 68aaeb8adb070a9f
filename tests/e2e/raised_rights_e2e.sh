#!/usr/bin/env bash
# A privileged install on this machine's own kernel: copies of the program
# given cap_sys_rawio with setcap, made set-user-ID root and set-group-ID
# root, run by the unprivileged user nobody, and the program run as root
# through sudo for nobody. The command line cannot aim their rights at
# another port or file, /dev/port among them (exit 2, the file unchanged),
# the administrator's /etc/karvo-scan.conf can, a trace never takes a
# descriptor the program opened itself, a Qt plugin named in the
# environment is never loaded, the trace is made with nobody's rights, and
# the running program holds no capability, no root id and no descriptor it
# does not need, and a platform beyond the user's display is refused. Each case runs in a private mount namespace whose /etc is
# an overlay, so the settings file is the test's own and the machine's /etc
# is never touched, whose /run/lock is the test's folder holding a lock
# file of root's, and whose /dev/port, where there is one, is a root-only
# stand-in.
. "$(dirname "$0")/lib.sh"

skip() {
    echo "SKIP: $*"
    exit "$E2E_SKIP"
}

[ "$(id -u)" -eq 0 ] || skip "only root can give a copy of the program file capabilities and set-user-ID root"
for tool in setcap getcap setpriv unshare findmnt; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian: libcap2-bin, util-linux)"
done
id nobody >/dev/null 2>&1 || skip "there is no user nobody"
NOBODY_GID=$(id -g nobody)

chmod 755 "$E2E_WORK"  # nobody runs the copies from here
KARVO_READ=${KARVO_READ:-$(dirname "$KARVO")/read/karvo-read}
[ -x "$KARVO_READ" ] || skip "karvo-read is not built beside the program ($KARVO_READ)"
# One privileged copy of each program for each way; sudo runs the plain one as root.
for program in karvo karvo-read; do
    source=$KARVO
    [ "$program" = karvo ] || source=$KARVO_READ
    cp "$source" "$E2E_WORK/$program-caps"
    cp "$source" "$E2E_WORK/$program-suid"
    cp "$source" "$E2E_WORK/$program-sgid"
    cp "$source" "$E2E_WORK/$program-sudo"
    chmod 4755 "$E2E_WORK/$program-suid"
    chgrp root "$E2E_WORK/$program-sgid" && chmod 2755 "$E2E_WORK/$program-sgid"
    setcap cap_sys_rawio+ep "$E2E_WORK/$program-caps" 2>/dev/null && getcap "$E2E_WORK/$program-caps" | grep -q cap_sys_rawio ||
        skip "the file system at $(findmnt -no TARGET -T "$E2E_WORK") keeps no file capabilities"
done
CAPS="$E2E_WORK/karvo-caps"
SUID="$E2E_WORK/karvo-suid"
SGID="$E2E_WORK/karvo-sgid"
SUDO="$E2E_WORK/karvo-sudo"
findmnt -no OPTIONS -T "$E2E_WORK" | grep -qw nosuid && skip "$(findmnt -no TARGET -T "$E2E_WORK") is mounted nosuid"
mkdir "$E2E_WORK/upper" "$E2E_WORK/work"
unshare -m --propagation private \
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$E2E_WORK/upper,workdir=$E2E_WORK/work" /etc 2>/dev/null ||
    skip "no private mount namespace with an overlay on /etc (unshare -m, overlayfs)"

start_display

ROOT_ONLY="$E2E_WORK/root-only"
head -c 772 /dev/zero >"$ROOT_ONLY"
chmod 600 "$ROOT_ONLY"
mkdir -m 700 "$E2E_WORK/root-dir"
mkdir -m 1777 "$E2E_WORK/shared"
# The lock folder: a lock file of root's for the default card, and a marker
# that only root may write.
mkdir -m 1777 "$E2E_WORK/lock"
printf 'root-lock\n' >"$E2E_WORK/lock/karvo-scan-0x300.lock"
chmod 644 "$E2E_WORK/lock/karvo-scan-0x300.lock"
MARKER="$E2E_WORK/marker"
printf 'marker\n' >"$MARKER"
chmod 644 "$MARKER"
untouched_sums() {
    md5sum <"$ROOT_ONLY"
    md5sum <"$E2E_WORK/lock/karvo-scan-0x300.lock"
    md5sum <"$MARKER"
    ls -A "$E2E_WORK/lock"
}
UNTOUCHED=$(untouched_sums)

# as_nobody SETTINGS MODE PROGRAM OPTION...: starts PROGRAM as nobody where
# /etc/karvo-scan.conf holds SETTINGS with MODE ("-": there is none); the
# process keeps its pid through unshare, bash and setpriv, and starts with
# standard input, output and error alone. A program whose
# name ends in -sudo (or any, with RUN_AS_SUDO=1) is started as root through
# sudo for nobody instead.
as_nobody() {
    local settings=$1 mode=$2 runner=(setpriv --reuid=nobody --regid="$NOBODY_GID" --clear-groups --)
    shift 2
    if [[ $1 == *-sudo ]] || [ "${RUN_AS_SUDO:-}" = 1 ]; then
        runner=(env SUDO_UID=65534 SUDO_GID="$NOBODY_GID" SUDO_USER=nobody)
    fi
    assert_no_key_held "before the program starts"
    QT_QPA_PLATFORM=xcb unshare -m --propagation private bash -c '
        mount -t overlay overlay -o "lowerdir=/etc,upperdir=$0/upper,workdir=$0/work" /etc || exit 97
        if [ -d /run/lock ]; then mount --bind "$0/lock" /run/lock || exit 98; fi
        if [ -e /dev/port ]; then mount --bind "$0/root-only" /dev/port || exit 99; fi
        rm -f /etc/karvo-scan.conf
        if [ "$1" != - ]; then printf "%s\n" "$1" >/etc/karvo-scan.conf && chmod "$2" /etc/karvo-scan.conf; fi
        shift 2
        for fd in $(ls /proc/$$/fd); do [ "$fd" -le 2 ] || eval "exec $fd>&-"; done
        exec "$@"' \
        "$E2E_WORK" "$settings" "$mode" "${runner[@]}" "$@" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
    KARVO_PID=$!
}

# ends SETTINGS MODE CODE TEXT PROGRAM OPTION...: ends with CODE before any
# window, one line on stderr holding TEXT, the root-only file unchanged.
ends() {
    local settings=$1 mode=$2 code=$3 text=$4 lines
    shift 4
    as_nobody "$settings" "$mode" "$@"
    wait_exit
    local what="${1##*/} ${*:2} (settings: $settings)"
    [ "$KARVO_RC" -eq "$code" ] || fail "$what: exit code $KARVO_RC, expected $code"
    lines=$(grep -vc '^QStandardPaths:' "$E2E_WORK/stderr" || true)
    [ "$lines" -eq 1 ] || fail "$what: $lines lines on stderr, expected 1"
    grep -qF -- "$text" "$E2E_WORK/stderr" || fail "$what: the message lacks: $text"
    [ "$(untouched_sums)" = "$UNTOUCHED" ] || fail "$what: the root-only file, the lock file or the marker was changed"
}

REFUSED='is refused: the program runs with raised rights (file capabilities, set-user-ID or set-group-ID)'
# Without settings: base 0x300 through direct or /dev/port, or the simulator.
ends - - 2 "--base 0x70 $REFUSED" "$CAPS" --port direct --base 0x70
ends - - 2 "--port \"$ROOT_ONLY\" $REFUSED" "$CAPS" --port "$ROOT_ONLY" --base 0
ends - - 2 "--port \"$ROOT_ONLY\" $REFUSED" "$SUID" --port "$ROOT_ONLY"
ends - - 2 "--port \"/dev/./port\" $REFUSED" "$SUID" --port /dev/./port
# /dev/port reaches every port of the machine: never with raised rights.
KERNEL_FILE="/dev/port would keep every I/O port of the machine open in a process that its user controls; direct reaches only the card's four ports"
ends - - 2 "--port \"/dev/port\" is refused: the program runs with raised rights (file capabilities, set-user-ID or set-group-ID), and $KERNEL_FILE" \
    "$CAPS" --port /dev/port
ends - - 2 "$KERNEL_FILE" "$SUID" --port /dev/port --base 300
ends - - 2 "$KERNEL_FILE" "$SGID" --port /dev/port
ends - - 2 "--port \"/dev/port\" is refused: the program runs as root through sudo, and $KERNEL_FILE" "$SUDO" --port /dev/port
ends - - 2 "$KERNEL_FILE" "$E2E_WORK/karvo-read-caps" --port /dev/port
ends 'port = /dev/port' 644 1 "line 1: port /dev/port is refused under raised rights: $KERNEL_FILE" "$SUID"
# The administrator's settings choose the card.
ends 'base = 0x280' 644 2 '--port direct with --base 0x280, or --port sim' "$CAPS" --port "$ROOT_ONLY"
ends 'base = 0x280' 644 2 "--base 0x300 $REFUSED" "$CAPS" --port direct --base 300
ends 'port = direct' 644 2 '--port direct with --base 0x300, or --port sim' "$SUID" --port "$ROOT_ONLY"
ends 'base = 0x70' 664 1 'its group or others may write to it' "$CAPS" --port direct
# The trace is made with nobody's rights, after the drop.
ends - - 1 "cannot open trace file \"$E2E_WORK/root-dir/trace\": Permission denied" \
    "$SUID" --trace "$E2E_WORK/root-dir/trace"
[ ! -e "$E2E_WORK/root-dir/trace" ] || fail "the set-user-ID copy made a trace where only root may write"

# The window of a privileged start appears only on its user's own display:
# a platform that serves it elsewhere (Qt's VNC server, on every interface,
# without a password) is refused before the card is opened.
for program in "$CAPS" "$SUID" "$SGID" "$SUDO"; do
    RUN_AS_SUDO=$([ "$program" = "$SUDO" ] && echo 1) ends - - 1 \
        'QT_QPA_PLATFORM="vnc" is refused: the program runs with raised rights and takes only a platform that shows its window on your own display' \
        env QT_QPA_PLATFORM=vnc "$program" --port direct
done

# The order of the settings for a start with the user's own rights: the
# user's file, then the machine's, then the command line; the first port
# access of a trace shows the base taken.
cp "$KARVO_READ" "$E2E_WORK/karvo-read-own"
mkdir -p "$E2E_WORK/shared/config/karvo-scan"
first_access() {
    rm -f "$E2E_WORK/shared/order-trace"
    XDG_CONFIG_HOME="$E2E_WORK/shared/config" as_nobody 'base = 0x2a0' 644 "$E2E_WORK/karvo-read-own" \
        --trace "$E2E_WORK/shared/order-trace" "$@"
    wait_exit
    [ "$KARVO_RC" -eq 0 ] || fail "settings order: exit code $KARVO_RC"
    head -n 1 "$E2E_WORK/shared/order-trace"
}
[ "$(first_access)" = "out 0x2a3 0x80" ] || fail "the machine's base was not taken: $(first_access)"
printf 'base = 0x280\n' >"$E2E_WORK/shared/config/karvo-scan/karvo-scan.conf"
chown nobody "$E2E_WORK/shared/config/karvo-scan/karvo-scan.conf"
[ "$(first_access)" = "out 0x283 0x80" ] || fail "the user's base did not win over the machine's: $(first_access)"
[ "$(first_access --base 2c0)" = "out 0x2c3 0x80" ] || fail "the command line did not win: $(first_access --base 2c0)"

# A trace named as a descriptor takes only one the program was started
# with (0, 1 and 2 here), never the lock or a port it opened itself: for
# every way, /dev/fd/N and /proc/self/fd/N for N from 0 to 20, with the
# card's port and lock tried first. stdin is read-only, so it is refused
# too; 1 and 2 are the case's own files.
# Each way runs all of its cases in one namespace, a line for each saying
# how it ended; the files are compared once the way is done (the root-only
# one can be read only by root).
for way in caps suid sgid sudo; do
    RUN_AS_SUDO=$([ "$way" = sudo ] && echo 1) as_nobody 'port = direct' 644 bash -c '
        for prefix in /dev/fd/ /proc/self/fd/; do
            for n in $(seq 0 20); do
                "$0" --trace "$prefix$n" -o /dev/null </dev/null 2>"$1/shared/case-stderr"
                rc=$?
                grep -qF "karvo-read: --trace \"$prefix$n\": descriptor $n was not open when the program started" \
                    "$1/shared/case-stderr" && said=refused || said=other
                echo "$prefix$n $rc $said"
            done
        done' "$E2E_WORK/karvo-read-$way" "$E2E_WORK"
    wait_exit
    while read -r name rc said; do
        n=${name##*/}
        if [ "$n" -ge 3 ]; then
            [ "$rc" -eq 2 ] && [ "$said" = refused ] ||
                fail "karvo-read-$way --trace $name: exit code $rc ($said), expected 2 refusing the descriptor"
        fi
    done <"$E2E_WORK/stdout"
    [ "$(wc -l <"$E2E_WORK/stdout")" -eq 42 ] || fail "karvo-read-$way: $(wc -l <"$E2E_WORK/stdout") of 42 cases ran"
    [ "$(untouched_sums)" = "$UNTOUCHED" ] ||
        fail "karvo-read-$way --trace /dev/fd/N: the root-only file, the lock file or the marker was changed"
done

# A Qt generic plugin named by QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS: it
# notes its loading in a file of nobody's own. Without raised rights it is
# loaded (so the cases below can fail); with them, never.
PLUGIN_NOTE="$E2E_WORK/shared/plugin-loaded"
build_plugin() {
    local moc=/usr/lib/qt6/libexec/moc dir="$E2E_WORK/plugin"
    [ -x "$moc" ] && command -v g++ >/dev/null && pkg-config --exists Qt6Gui || return 1
    mkdir -p "$dir/generic" && chmod -R 755 "$dir" || return 1
    cat >"$dir/noting.cpp" <<'CPP'
#include <fcntl.h>
#include <unistd.h>
#include <QGenericPlugin>
static void __attribute__((constructor)) Loaded() {
    const int fd = open(NOTE, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd >= 0) { (void)!write(fd, "loaded\n", 7); close(fd); }
}
class NotingPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "noting.json")
public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};
#include "noting.moc"
CPP
    echo '{ "Keys": [ "noting" ] }' >"$dir/noting.json"
    # shellcheck disable=SC2046  # the flags are words
    "$moc" $(pkg-config --cflags Qt6Gui) "$dir/noting.cpp" -o "$dir/noting.moc" &&
        g++ -shared -fPIC -std=c++17 -DNOTE="\"$PLUGIN_NOTE\"" $(pkg-config --cflags Qt6Gui) "$dir/noting.cpp" \
            -o "$dir/generic/libnoting.so" $(pkg-config --libs Qt6Gui) 2>"$E2E_WORK/plugin.log" &&
        chmod 755 "$dir/generic/libnoting.so"
}
build_plugin || fail "cannot build the test's Qt plugin (moc, g++, Qt6Gui's headers): $(cat "$E2E_WORK/plugin.log" 2>/dev/null)"
export QT_PLUGIN_PATH="$E2E_WORK/plugin" QT_QPA_GENERIC_PLUGINS=noting
cp "$KARVO" "$E2E_WORK/karvo-own"
as_nobody - - "$E2E_WORK/karvo-own" --port sim
wait_main_window >/dev/null
quit_by_menu
[ -s "$PLUGIN_NOTE" ] || fail "the plugin was not loaded even without raised rights: the cases below could not fail"
rm -f "$PLUGIN_NOTE"

# check_descriptors PID NAME: every descriptor of the running program is
# one it was started with, the trace (nobody's own), a socket, a pipe or an
# anonymous one of the kernel's, or a file open for reading only.
check_descriptors() {
    local pid=$1 name=$2 fd target flags
    for fd in $(ls "/proc/$pid/fd"); do
        [ "$fd" -ge 3 ] || continue
        target=$(readlink "/proc/$pid/fd/$fd") || continue
        flags=$(awk '$1 == "flags:" { print $2 }' "/proc/$pid/fdinfo/$fd")
        case $target in
        socket:* | pipe:* | anon_inode:* | /memfd:* | "$E2E_WORK/shared/trace") continue ;;
        esac
        [ "$target" != /dev/port ] && [ "$target" != "$ROOT_ONLY" ] ||
            fail "$name: descriptor $fd reaches the ports ($target)"
        [ $((8#$flags & 3)) -eq 0 ] || [ "$(stat -c %u "$target" 2>/dev/null)" = 65534 ] ||
            fail "$name: descriptor $fd is open for writing on $target, which nobody may not write"
    done
}

# status_field PID NAME: the value of NAME: in /proc/PID/status.
status_field() {
    awk -v name="$2:" '$1 == name { $1 = ""; sub(/^ /, ""); print }' "/proc/$1/status"
}

# Running, each holds no capability in any set but the bounding one; the
# bounding set is emptied only where the process may (set-user-ID root,
# sudo), and otherwise stays what any process of nobody has. The plugin
# the environment names is not loaded, and no descriptor reaches further
# than nobody's own rights.
SHARED_BOUNDING=$(setpriv --reuid=nobody --regid="$NOBODY_GID" --clear-groups -- cat /proc/self/status |
    awk '$1 == "CapBnd:" { print $2 }')
for program in "$CAPS" "$SUID" "$SGID" "$SUDO"; do
    rm -f "$E2E_WORK/shared/trace"
    as_nobody 'port = direct' 644 "$program" --port sim --trace "$E2E_WORK/shared/trace"
    wait_main_window >/dev/null
    name=${program##*/}
    [ ! -e "$PLUGIN_NOTE" ] || fail "$name: the plugin QT_PLUGIN_PATH names was loaded"
    check_descriptors "$KARVO_PID" "$name"
    for set in CapInh CapPrm CapEff CapAmb; do
        [ "$(status_field "$KARVO_PID" "$set")" = 0000000000000000 ] ||
            fail "$name: $set is $(status_field "$KARVO_PID" "$set") while it runs"
    done
    bounding=$(status_field "$KARVO_PID" CapBnd)
    if [ "$program" = "$SUID" ] || [ "$program" = "$SUDO" ]; then
        [ "$bounding" = 0000000000000000 ] || fail "$name: the bounding set $bounding was not emptied"
    else
        [ "$bounding" = "$SHARED_BOUNDING" ] || fail "$name: the bounding set $bounding is not nobody's $SHARED_BOUNDING"
    fi
    [ "$(status_field "$KARVO_PID" Uid | tr -s '\t ' ' ')" = "65534 65534 65534 65534" ] ||
        fail "$name: user ids $(status_field "$KARVO_PID" Uid) while it runs"
    [ "$(status_field "$KARVO_PID" Gid | tr -s '\t ' ' ')" = "$NOBODY_GID $NOBODY_GID $NOBODY_GID $NOBODY_GID" ] ||
        fail "$name: group ids $(status_field "$KARVO_PID" Gid) while it runs"
    press alt+s
    quit_by_menu
    [ "$(stat -c %u "$E2E_WORK/shared/trace")" = 65534 ] || fail "$name: the trace is not nobody's"
    grep -q '^out 0x303 0x80$' "$E2E_WORK/shared/trace" || fail "$name: the trace holds no scan"
    [ "$(untouched_sums)" = "$UNTOUCHED" ] || fail "$name: the root-only file, the lock file or the marker was changed"
done

echo "PASS"
