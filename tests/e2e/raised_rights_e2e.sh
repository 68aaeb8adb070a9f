#!/usr/bin/env bash
# A privileged install on this machine's own kernel: copies of the program
# given cap_sys_rawio with setcap and made set-user-ID root, run by the
# unprivileged user nobody. The command line cannot aim their rights at
# another port or file (exit 2, the file unchanged), the administrator's
# /etc/karvo-scan.conf can, the trace is made with nobody's rights, and the
# running program holds no capability and no root id. Each case runs in a
# private mount namespace whose /etc is an overlay, so the settings file is
# the test's own and the machine's /etc is never touched, and whose
# /run/lock is empty, so no lock file is left behind.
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
CAPS="$E2E_WORK/karvo-caps"
SUID="$E2E_WORK/karvo-suid"
cp "$KARVO" "$CAPS"
cp "$KARVO" "$SUID"
chmod 4755 "$SUID"
setcap cap_sys_rawio+ep "$CAPS" 2>/dev/null && getcap "$CAPS" | grep -q cap_sys_rawio ||
    skip "the file system at $(findmnt -no TARGET -T "$E2E_WORK") keeps no file capabilities"
findmnt -no OPTIONS -T "$E2E_WORK" | grep -qw nosuid && skip "$(findmnt -no TARGET -T "$E2E_WORK") is mounted nosuid"
mkdir "$E2E_WORK/upper" "$E2E_WORK/work"
unshare -m --propagation private \
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$E2E_WORK/upper,workdir=$E2E_WORK/work" /etc 2>/dev/null ||
    skip "no private mount namespace with an overlay on /etc (unshare -m, overlayfs)"

start_display

ROOT_ONLY="$E2E_WORK/root-only"
head -c 772 /dev/zero >"$ROOT_ONLY"
chmod 600 "$ROOT_ONLY"
ROOT_ONLY_SUM=$(md5sum <"$ROOT_ONLY")
mkdir -m 700 "$E2E_WORK/root-dir"
mkdir -m 1777 "$E2E_WORK/shared"

# as_nobody SETTINGS MODE PROGRAM OPTION...: starts PROGRAM as nobody where
# /etc/karvo-scan.conf holds SETTINGS with MODE ("-": there is none); the
# process keeps its pid through unshare, bash and setpriv.
as_nobody() {
    local settings=$1 mode=$2
    shift 2
    assert_no_key_held "before the program starts"
    QT_QPA_PLATFORM=xcb unshare -m --propagation private bash -c '
        mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/upper,workdir=$1/work" /etc || exit 97
        if [ -d /run/lock ]; then mount -t tmpfs -o mode=1777 tmpfs /run/lock || exit 98; fi
        rm -f /etc/karvo-scan.conf
        if [ "$2" != - ]; then printf "%s\n" "$2" >/etc/karvo-scan.conf && chmod "$3" /etc/karvo-scan.conf; fi
        shift 3
        exec setpriv --reuid=nobody --regid="$0" --clear-groups -- "$@"' \
        "$NOBODY_GID" "$E2E_WORK" "$settings" "$mode" "$@" >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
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
    [ "$(md5sum <"$ROOT_ONLY")" = "$ROOT_ONLY_SUM" ] || fail "$what: the root-only file was changed"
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

# status_field PID NAME: the value of NAME: in /proc/PID/status.
status_field() {
    awk -v name="$2:" '$1 == name { $1 = ""; sub(/^ /, ""); print }' "/proc/$1/status"
}

# Running, each copy holds no capability in any set but the bounding one;
# the bounding set is emptied only where the process may (set-user-ID
# root), and otherwise stays what any process of nobody has.
SHARED_BOUNDING=$(setpriv --reuid=nobody --regid="$NOBODY_GID" --clear-groups -- cat /proc/self/status |
    awk '$1 == "CapBnd:" { print $2 }')
for program in "$CAPS" "$SUID"; do
    rm -f "$E2E_WORK/shared/trace"
    as_nobody - - "$program" --port sim --trace "$E2E_WORK/shared/trace"
    wait_main_window >/dev/null
    name=${program##*/}
    for set in CapInh CapPrm CapEff CapAmb; do
        [ "$(status_field "$KARVO_PID" "$set")" = 0000000000000000 ] ||
            fail "$name: $set is $(status_field "$KARVO_PID" "$set") while it runs"
    done
    bounding=$(status_field "$KARVO_PID" CapBnd)
    if [ "$program" = "$SUID" ]; then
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
done

echo "PASS"
