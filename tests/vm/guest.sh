#!/bin/bash
# The test machine's first process after the initramfs: a table of cases
# that run the built program against this kernel's ioperm, /dev/port,
# capabilities and setuid. Each case prints what it expects and what it
# observed; the table ends with "N passed, N failed", then the result line
# the host reads off the serial console, and the machine powers off.
#
# Usage: guest.sh PROGRAM [WORD]
#   PROGRAM  a path below the source tree, e.g. build/vm/karvo
#   WORD     run only the cases whose title holds it
# The source tree is the host's, read-only, two directories above this one.

set -u
SRC=$(cd "$(dirname "$0")/../.." && pwd)
PROGRAM=$SRC/${1:?usage: guest.sh PROGRAM [WORD]}
ONLY=${2:-}
E2E_LIB=$SRC/tests/e2e/lib.sh
READER=$(dirname "$PROGRAM")/read/karvo-read
KEEPER=$(dirname "$PROGRAM")/karvo-clipkeeper
PROBE=$(dirname "$PROGRAM")/grant-probe  # tests/vm/grant_probe.c

export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp/karvo-vm/home LANG=C.UTF-8 E2E_TIMEOUT_S=30
unset XDG_RUNTIME_DIR SUDO_UID SUDO_GID SUDO_USER SUDO_COMMAND

USER_ID=65534                  # nobody: no rights of its own
WORK=/tmp/karvo-vm
ROOT_ONLY=$WORK/root-only      # 0600, owned by root
USER_FILE=$WORK/user-file      # 0600, owned by the unprivileged user
CONF=/etc/karvo-scan.conf
REFUSE_WAIT_S=15               # a refused start ends long before this
RACE_S=20                      # how long a racer tries to reach a privileged start
AS_USER=(setpriv "--reuid=$USER_ID" "--regid=$USER_ID" --clear-groups)
AS_SUDO=(env "SUDO_UID=$USER_ID" "SUDO_GID=$USER_ID" SUDO_USER=nobody)
NO_RIGHTS="CapInh 0 CapPrm 0 CapEff 0 CapAmb 0"
IOCARD_GID=$(getent group iocard | cut -d: -f3)  # comedilib's group of /dev/comedi*
AS_IOCARD=(setpriv "--reuid=$USER_ID" "--regid=$USER_ID" "--groups=${IOCARD_GID:-none}")
COMEDI_PROBLEM="not prepared"  # empty once the two Comedi devices are attached
# shellcheck source=tests/vm/comedi_cost.sh
. "$SRC/tests/vm/comedi_cost.sh"

# --- the machine -------------------------------------------------------------

# /etc is the host's, read-only: an overlay on a tmpfs lets a case write
# the site settings file without touching the host.
prepare_machine() {
    mkdir -p /run/etc-upper /run/etc-work &&
        mount -t overlay overlay -o lowerdir=/etc,upperdir=/run/etc-upper,workdir=/run/etc-work /etc &&
        mkdir -p "$WORK/bin" "$HOME" && chmod 0755 "$WORK" && chmod 1777 "$HOME" &&
        # /run is a fresh tmpfs: the lock folder as a Debian boot makes it.
        mkdir -p /run/lock && chmod 1777 /run/lock &&
        # Copies on a tmpfs, which keeps file capabilities and the setuid bit.
        install -m 0755 "$PROGRAM" "$WORK/bin/karvo-cap" &&
        setcap cap_sys_rawio+ep "$WORK/bin/karvo-cap" &&
        install -m 4755 "$PROGRAM" "$WORK/bin/karvo-suid" &&
        install -m 0755 "$READER" "$WORK/bin/karvo-read-cap" &&
        setcap cap_sys_rawio+ep "$WORK/bin/karvo-read-cap" &&
        install -m 4755 "$READER" "$WORK/bin/karvo-read-suid" &&
        install -m 0755 "$KEEPER" "$WORK/bin/karvo-clipkeeper" &&
        # What an administrator may allow: ptrace among one user's own
        # processes (Yama's scope 0) and dumps of set-user-ID programs.
        { [ ! -e /proc/sys/kernel/yama/ptrace_scope ] || echo 0 >/proc/sys/kernel/yama/ptrace_scope; } &&
        echo 1 >/proc/sys/fs/suid_dumpable &&
        head -c 1024 /dev/urandom >"$WORK/original" &&
        install -m 0600 "$WORK/original" "$ROOT_ONLY" &&
        install -m 0600 -o "$USER_ID" -g "$USER_ID" "$WORK/original" "$USER_FILE"
}

# Loads Comedi with four devices of its own (the kernel's modules, from the
# unpacked kernel package in the source tree) and attaches the 8255 driver
# to pc-testdev's ports as /dev/comedi0 and to the floating 0x300 as
# /dev/comedi1, giving both to the group iocard as comedilib's udev rule
# would. On failure COMEDI_PROBLEM says why.
prepare_comedi() {
    local modules module file insmod=insmod
    command -v insmod >/dev/null 2>&1 || insmod="busybox insmod"
    [ -n "$IOCARD_GID" ] || { COMEDI_PROBLEM="there is no group iocard (libcomedi0 makes it)"; return 1; }
    modules=$(find "$(dirname "$PROGRAM")/guest" -maxdepth 4 -type d -path "*/lib/modules/$(uname -r)" -print -quit)
    [ -n "$modules" ] || { COMEDI_PROBLEM="no modules of $(uname -r) below $(dirname "$PROGRAM")/guest"; return 1; }
    for module in "comedi comedi_num_legacy_minors=4" comedi_8255 8255; do
        file=$(find "$modules" -name "${module%% *}.ko" -print -quit)
        # shellcheck disable=SC2086  # the parameter is a word of its own
        $insmod "$file" ${module#"${module%% *}"} 2>/dev/null ||
            { COMEDI_PROBLEM="loading ${module%% *} failed"; return 1; }
    done
    COMEDI_PROBLEM=$(attach_comedi) || return 1
    # A set-group-ID install, for users outside the group.
    install -m 2755 -g iocard "$PROGRAM" "$WORK/bin/karvo-sgid" &&
        install -m 2755 -g iocard "$READER" "$WORK/bin/karvo-read-sgid" ||
        { COMEDI_PROBLEM="cannot install set-group-ID iocard copies in $WORK/bin"; return 1; }
    COMEDI_PROBLEM=""
}

# attach_comedi: attaches the 8255 driver afresh to pc-testdev's ports as
# /dev/comedi0 and to the floating 0x300 as /dev/comedi1, and gives both to
# the group iocard as comedilib's udev rule would. A fresh driver holds
# every block of its chip as input, whatever a case before left; on
# failure it says why.
attach_comedi() {
    local device base
    for device in /dev/comedi0:0xe8 /dev/comedi1:0x300; do
        base=${device#*:} device=${device%:*}
        comedi_config -r "$device" >/dev/null 2>&1  # not attached yet at the first time
        comedi_config "$device" 8255 "$base" >/dev/null 2>&1 ||
            { echo "comedi_config $device 8255 $base failed"; return 1; }
    done
    chgrp iocard /dev/comedi0 /dev/comedi1 && chmod 0660 /dev/comedi0 /dev/comedi1 ||
        { echo "cannot give /dev/comedi0 and /dev/comedi1 to the group iocard"; return 1; }
}

# Sets the bytes of QEMU's pc-testdev at ports 0xe9 and 0xea (it holds
# whatever is written to 0xe8-0xeb) through /dev/port.
testdev_write() {
    printf '%b' "\\x$1\\x$2" | dd of=/dev/port bs=2 count=1 seek=$((0xe9)) oflag=seek_bytes conv=notrunc status=none
}

# --- what a case observes ----------------------------------------------------

# A directory for one case's files that the case's user can write.
case_dir() {
    local dir
    dir=$(mktemp -d "$WORK/case.XXXXXX") && chmod 0777 "$dir" && echo "$dir"
}

# The process's ids and capability sets, from /proc/PID/status.
process_rights() {
    awk '
        function hex(s) { sub(/^0+/, "", s); return s == "" ? "0" : s }
        $1 == "Uid:" || $1 == "Gid:" { ids = ids sprintf("%s %s %s %s %s, ", tolower(substr($1, 1, 3)), $2, $3, $4, $5) }
        $1 ~ /^Cap(Inh|Prm|Eff|Amb|Bnd):$/ { caps[substr($1, 1, 6)] = hex($2) }
        END {
            printf "%sCapInh %s CapPrm %s CapEff %s CapAmb %s CapBnd %s", ids,
                caps["CapInh"], caps["CapPrm"], caps["CapEff"], caps["CapAmb"], caps["CapBnd"]
        }' "/proc/$1/status"
}

# What the trace holds: its first four lines, the number of port-B reads
# (base + 1) and the values they gave, and every port it touched. The wait
# for the status fills most of the trace with reads of port C, so grep
# counts those and awk looks at the rest.
trace_summary() {
    local trace=$1 portB portC
    portB=$(printf '0x%x' $(($2 + 1)))
    portC=$(printf '0x%x' $(($2 + 2)))
    {
        head -n 4 "$trace" | paste -sd, | sed 's/,/, /g; s/^/head /'
        grep -q "^in $portC " "$trace" && echo "port $portC"
        grep -v "^in $portC " "$trace" | awk -v b="$portB" '
            /^#/ { next }
            { ports[$2] = 1 }
            $1 == "in" && $2 == b { reads++; values[$3] = 1 }
            END {
                print "reads " reads + 0
                for (p in ports) print "port " p
                for (v in values) print "value " v
            }'
    } | awk '
        $1 == "head" { head = substr($0, 6) }
        $1 == "reads" { reads = $2 }
        $1 == "port" { ports[$2] = 1 }
        $1 == "value" { values[$2] = 1 }
        function sorted(set, k, n, list, i, j, t, out) {
            n = 0
            for (k in set) list[++n] = k
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
            out = ""
            for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") list[i]
            return out == "" ? "-" : out
        }
        END { printf "trace: %s ...; %d port-B reads of %s; ports %s", head, reads, sorted(values), sorted(ports) }'
}

# Waits until the scan is over: the trace (written out whenever its buffer
# fills, many times a second during a scan, and when the program waits for
# the user) has lines and has not grown for two seconds.
wait_scan_end() {
    local trace=$1 waited=0 size last=-1 still=0
    while [ "$still" -lt 4 ]; do
        kill -0 "$KARVO_PID" 2>/dev/null || fail "the program ended during the scan"
        [ "$waited" -lt $((E2E_TIMEOUT_S * 2)) ] || fail "the scan had not ended after ${E2E_TIMEOUT_S}s"
        size=$(stat -c %s "$trace" 2>/dev/null || echo 0)
        if [ "$size" -gt 0 ] && [ "$size" -eq "$last" ]; then
            still=$((still + 1))
        else
            still=0
        fi
        last=$size
        sleep 0.5
        waited=$((waited + 1))
    done
}

# start_traced COMMAND...: starts COMMAND (the program, its options and
# what runs it) with a trace in a new case directory on a private display
# and waits for its window. Runs in a case's subshell, with lib.sh.
start_traced() {
    TRACE=$(case_dir)/trace || fail "cannot make a directory for the case"
    start_display
    start_karvo "$@" --trace "$TRACE"
    wait_main_window >/dev/null
}

# scan BASE COMMAND...: notes the program's ids and capabilities once its
# window is up, presses SingleScan, counts the message boxes it brought up
# (closing one with Enter), ends the program by the menu and describes what
# happened.
scan() {
    local base=$1 rights boxes
    shift
    start_traced "$@"
    rights=$(process_rights "$KARVO_PID")
    press alt+s
    wait_scan_end "$TRACE"
    boxes=$(($(windows_named 'KARVO-Scan' | wc -l) - 1))
    if [ "$boxes" -eq 1 ]; then
        close_box
    fi
    quit_by_menu
    echo "$boxes message box(es); $(trace_summary "$TRACE" "$base"); while running: $rights"
}

# Closes the message box with Enter and gives the main window the keyboard.
close_box() {
    local deadline=$((SECONDS + E2E_TIMEOUT_S))
    xdotool windowfocus --sync "$(windows_named 'KARVO-Scan' | tail -n 1)" 2>/dev/null || true
    press Return
    while [ "$(windows_named 'KARVO-Scan' | wc -l)" -gt 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "Enter did not close the message box"
        sleep 0.5
    done
    xdotool windowfocus --sync "$(windows_named 'KARVO-Scan' | head -n 1)" 2>/dev/null || true
}

# start_only [FILE] -- COMMAND...: runs COMMAND with no display and notes how
# it ends (a start that is not refused keeps running), what it said on
# stderr, and whether FILE kept its bytes.
start_only() {
    local file=$1 rc out lines
    shift 2
    out=$(mktemp "$WORK/stderr.XXXXXX")
    QT_QPA_PLATFORM=offscreen timeout "$REFUSE_WAIT_S" "$@" >/dev/null 2>"$out"
    rc=$?
    lines=$(grep -v '^QStandardPaths:' "$out")
    if [ "$rc" -eq 124 ]; then
        printf 'still running after %ss' "$REFUSE_WAIT_S"
    else
        printf 'exit %s' "$rc"
    fi
    printf '; %s line(s) on stderr: %s' "$(printf '%s' "$lines" | grep -c '')" "$(printf '%s' "$lines" | paste -sd'|')"
    if [ -n "$file" ]; then
        cmp -s "$file" "$WORK/original" && printf '; file unchanged' || printf '; file CHANGED'
    fi
    echo
}

# read_traced COMMAND...: runs karvo-read's single raw readout with a trace
# and describes how it ended, the bytes it gave and the trace.
read_traced() {
    local dir rc
    dir=$(case_dir) || fail "cannot make a directory for the case"
    "$@" --format raw -o "$dir/data" --trace "$dir/trace" 2>"$dir/stderr"
    rc=$?
    printf 'exit %s; %s bytes, %s of 0x5a; %s\n' "$rc" "$(stat -c %s "$dir/data")" \
        "$(od -An -tx1 -v "$dir/data" | tr -s ' ' '\n' | grep -c '^5a$')" "$(trace_summary "$dir/trace" 0x300)"
}

# testdev_control: the byte pc-testdev holds at 0xeb, which is the control
# register of the 8255 that /dev/comedi0 drives there.
testdev_control() {
    dd if=/dev/port bs=1 count=1 skip=$((0xeb)) iflag=skip_bytes status=none | od -An -tx1 | tr -d ' \n'
}

# chip_control COMMAND...: clears the chip's control register, runs
# karvo-read's readout and tells what the kernel's 8255 driver wrote there
# from the directions the program gave the subdevice.
chip_control() {
    local before rc
    printf '\x00' | dd of=/dev/port bs=1 count=1 seek=$((0xeb)) oflag=seek_bytes conv=notrunc status=none ||
        fail "writing pc-testdev's 0xeb through /dev/port failed"
    before=$(testdev_control)
    "$@" --format raw -o /dev/null 2>/dev/null
    rc=$?
    echo "exit $rc; control register before 0x$before, after 0x$(testdev_control)"
}

# second_start COMMAND...: starts COMMAND's window, then the same command a
# second time without a display, and describes how the second start ended.
second_start() {
    local second
    start_display
    start_karvo "$@"
    wait_main_window >/dev/null
    second=$(start_only "" -- "$@")
    quit_by_menu
    echo "$second"
}

# with_comedi CASE...: runs the case on Comedi devices attached afresh for
# it, so that no case finds the chip as one before it left it.
with_comedi() {
    local problem
    [ -z "$COMEDI_PROBLEM" ] || fail "Comedi is not set up: $COMEDI_PROBLEM"
    problem=$(attach_comedi) || fail "attaching the Comedi devices afresh: $problem"
    "$@"
}

# open_files PID: the files the process holds open beyond its standard
# three, each with how it is open, the trace shown as TRACE; sockets,
# pipes, the kernel's anonymous descriptors and /dev/null are left out.
open_files() {
    local fd target flags mode files=()
    for fd in $(ls "/proc/$1/fd"); do
        [ "$fd" -ge 3 ] || continue
        target=$(readlink "/proc/$1/fd/$fd") || continue
        case $target in socket:* | pipe:* | anon_inode:* | /memfd:* | /dev/null) continue ;; esac
        flags=$(awk '$1 == "flags:" { print $2 }' "/proc/$1/fdinfo/$fd")
        case $((8#$flags & 3)) in 0) mode=read ;; 1) mode=write ;; *) mode=read-write ;; esac
        [ "$target" = "$TRACE" ] && target=TRACE
        files+=("$target $mode")
    done
    printf '%s\n' "${files[@]}" | sort | paste -sd, | sed 's/,/, /g'
}

# held_files COMMAND...: starts COMMAND traced, notes the files it holds
# once its window is up, and ends it by the menu.
held_files() {
    local files
    start_traced "$@"
    files=$(open_files "$KARVO_PID")
    quit_by_menu
    echo "open files: $files"
}

# failed_starts: each kind of start that fails after the card was locked,
# under setuid and through sudo, and whether the lock file of 0x300 was
# left behind: karvo without a display and with a platform that is not
# installed, karvo-read with an output that cannot be opened.
failed_starts() {
    local lock=/run/lock/karvo-scan-0x300.lock reader_suid=$WORK/bin/karvo-read-suid kind how rc out=""
    install -m 4755 "$READER" "$reader_suid" || fail "cannot make a setuid-root copy of karvo-read"
    local -A run=(
        [setuid]="${AS_USER[*]} $WORK/bin/karvo-suid"
        [sudo]="${AS_SUDO[*]} $PROGRAM"
        [setuid-read]="${AS_USER[*]} $reader_suid"
        [sudo-read]="${AS_SUDO[*]} $READER"
    )
    for how in setuid sudo; do
        for kind in "no display" "unknown platform"; do
            rm -f "$lock"
            rc=0
            if [ "$kind" = "no display" ]; then
                env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout "$REFUSE_WAIT_S" \
                    ${run[$how]} --port direct >/dev/null 2>&1 || rc=$?
            else
                env QT_QPA_PLATFORM=no-such-platform timeout "$REFUSE_WAIT_S" \
                    ${run[$how]} --port direct >/dev/null 2>&1 || rc=$?
            fi
            out+="$how, karvo, $kind: exit $rc, lock $([ -e "$lock" ] && echo LEFT || echo gone); "
        done
        rm -f "$lock"
        rc=0
        timeout "$REFUSE_WAIT_S" ${run[$how-read]} --port direct -o "$WORK/no-such-folder/data" \
            >/dev/null 2>&1 || rc=$?
        out+="$how, karvo-read, an output that cannot be opened: exit $rc, lock $([ -e "$lock" ] && echo LEFT || echo gone); "
    done
    rm -f "$lock"
    echo "${out%; }"
}

# probe PID: what grant-probe says when root makes PID run "in" on port
# 0xe9 (pc-testdev's, in the card's place): "read 0x5a" where PID holds
# the port.
probe() {
    "$PROBE" "$1" 0xe9
}

# attach_karvo COMMAND...: has the user nobody attach with ptrace to a
# process of its own (which it may: the case can fail), then to COMMAND's
# window once it is up and again after a SingleScan, and says what each
# attach gave.
attach_karvo() {
    local control own up scanned
    "${AS_USER[@]}" sleep 60 &
    control=$!
    sleep 0.3
    own=$("${AS_USER[@]}" "$PROBE" "$control" 0xe9)
    kill "$control"
    start_traced "$@"
    up=$("${AS_USER[@]}" "$PROBE" "$KARVO_PID" 0xe9)
    press alt+s
    wait_scan_end "$TRACE"
    if [ "$(($(windows_named 'KARVO-Scan' | wc -l) - 1))" -eq 1 ]; then
        close_box
    fi
    scanned=$("${AS_USER[@]}" "$PROBE" "$KARVO_PID" 0xe9)
    quit_by_menu
    echo "nobody's own process: $own; the window, once up: $up; after a SingleScan: $scanned"
}

# attach_reader COMMAND...: starts karvo-read's endless readouts (COMMAND is
# karvo-read, what runs it and its port), has nobody attach to it once its
# trace shows port accesses and again two seconds later, and ends it with
# SIGTERM.
attach_reader() {
    local dir pid waited=0 first later
    dir=$(case_dir) || fail "cannot make a directory for the case"
    "$@" --frames 0 --format raw -o /dev/null --trace "$dir/trace" --trace-limit 1M 2>"$dir/stderr" &
    pid=$!
    while [ ! -s "$dir/trace" ]; do
        kill -0 "$pid" 2>/dev/null || fail "karvo-read ended: $(head -n 1 "$dir/stderr")"
        [ "$waited" -lt $((E2E_TIMEOUT_S * 10)) ] || fail "karvo-read wrote no trace in ${E2E_TIMEOUT_S}s"
        sleep 0.1
        waited=$((waited + 1))
    done
    first=$("${AS_USER[@]}" "$PROBE" "$pid" 0xe9)
    sleep 2
    later=$("${AS_USER[@]}" "$PROBE" "$pid" 0xe9)
    kill -TERM "$pid"
    wait "$pid"
    echo "the readouts under way: $first; two seconds later: $later"
}

# race [--sudo] COMMAND...: the user nobody starts COMMAND (with --sudo as
# root, SUDO_UID and SUDO_GID naming nobody) and races it from its exec on
# for RACE_S seconds with grant-probe: PTRACE_SEIZE, opening /proc/PID/mem
# and pidfd_getfd, each in a loop of its own. Says what each race gave;
# what the program started goes with it.
race() {
    local sudo=() root=() since said
    if [ "$1" = --sudo ]; then
        sudo=("${AS_SUDO[@]:1}") root=(--root)
        shift
    fi
    since=$(start_time "$BASHPID")
    said=$(env QT_QPA_PLATFORM=offscreen "${sudo[@]}" "$PROBE" race "$RACE_S" 0xe9 "$USER_ID" "${root[@]}" -- "$@")
    # shellcheck disable=SC2046  # one pid a word
    kill $(helper_pids "$since") 2>/dev/null
    echo "$said"
}

# The kernel's start time of process PID, in clock ticks since boot.
start_time() {
    sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f20
}

# helper_pids TICKS: every process of nobody's but the program that began
# at TICKS or later.
helper_pids() {
    local pid
    for pid in $(ls /proc | grep -x '[0-9]*'); do
        [ "$pid" != "$KARVO_PID" ] || continue
        [ "$(awk '$1 == "Uid:" { print $2 }' "/proc/$pid/status" 2>/dev/null)" = "$USER_ID" ] || continue
        [ "$(start_time "$pid" 2>/dev/null || echo 0)" -ge "$1" ] && echo "$pid"
    done
}

# helpers_since TICKS: those processes by the name of their file, and which
# of them the probe finds holding the port, or holding a descriptor of the
# card.
helpers_since() {
    local pid names=() reaching=() holding=() unanswered=() name said
    for pid in $(helper_pids "$1"); do
        name=$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)") || continue
        names+=("$name")
        said=$(probe "$pid")
        case $said in
        read*) reaching+=("$name") ;;
        "") unanswered+=("$name") ;;
        esac
        ls -l "/proc/$pid/fd" 2>/dev/null | grep -qE -- '-> (/dev/comedi|/dev/port|/run/lock/karvo)' && holding+=("$name")
    done
    printf '%s, of which reach 0xe9: %s, hold the card: %s' \
        "$(printf '%s\n' "${names[@]:-none}" | sort -u | paste -sd' ')" \
        "$(printf '%s\n' "${reaching[@]:-none}" | sort -u | paste -sd' ')" \
        "$(printf '%s\n' "${holding[@]:-none}" | sort -u | paste -sd' ')"
    [ "${#unanswered[@]}" -eq 0 ] || printf '; the probe had no answer from %s' "${unanswered[*]}"
}

# helpers COMMAND...: starts COMMAND's window where no session bus is known
# (no DBUS_SESSION_BUS_ADDRESS, no XDG_RUNTIME_DIR), so that Qt's D-Bus
# start launches one (dbus-launch, dbus-daemon), copies the screen as text
# so that a keeper holds it after the end, and looks at the processes the
# start brought up while the window is up and after it has ended. The
# user has a home folder of its own, where dbus-launch notes the bus: the
# shared one holds root's notes from root's starts.
helpers() {
    local started during after deadline=$((SECONDS + E2E_TIMEOUT_S)) home
    home=$(case_dir)/home && mkdir "$home" && chown "$USER_ID:$USER_ID" "$home" ||
        fail "cannot make a home folder for the case"
    start_traced env HOME="$home" "$@"
    started=$(start_time "$KARVO_PID")
    until pgrep -u "$USER_ID" -x dbus-daemon >/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.2
    done
    during=$(helpers_since "$started")
    press alt+b
    press Return
    quit_by_menu
    sleep 1
    after=$(helpers_since "$started")
    # shellcheck disable=SC2046  # one pid a word
    kill $(helper_pids "$started") 2>/dev/null
    echo "while the window is up: $during; after its end: $after"
}

# --- the table ---------------------------------------------------------------

PASSED=0
FAILED=0
NUMBER=0

# check TITLE EXPECTED FUNCTION ARGS...: runs the case in a subshell with the
# end-to-end helpers and compares what it printed with EXPECTED, a shell
# pattern (* stands for any text).
check() {
    local title=$1 expected=$2 observed err started=$SECONDS
    shift 2
    NUMBER=$((NUMBER + 1))
    [[ $title == *"$ONLY"* ]] || return 0
    err=$(mktemp "$WORK/case-stderr.XXXXXX")
    # shellcheck source=tests/e2e/lib.sh
    observed=$( (. "$E2E_LIB" /usr/bin/env && "$@") 2>"$err" | tail -n 1)
    [ -n "$observed" ] || observed=$(grep -v '^QStandardPaths:' "$err" | paste -sd'|')
    echo "[$NUMBER] $title"
    echo "    expected: $expected"
    echo "    observed: $observed"
    # shellcheck disable=SC2053  # the expectation is a pattern
    if [[ $observed == $expected ]]; then
        echo "    PASS ($((SECONDS - started))s)"
        PASSED=$((PASSED + 1))
    else
        echo "    FAIL ($((SECONDS - started))s)"
        FAILED=$((FAILED + 1))
    fi
}

# scanned BASE C B RIGHTS: what scan prints for a SingleScan of the card at
# BASE whose status read gave C and whose port-B reads all gave B, run with
# RIGHTS. The status never clears (a floating bus, pc-testdev's constant
# byte), so each readout waits out its 2 s and the scan ends in the box
# that says so.
scanned() {
    local base=$1
    printf '1 message box(es); trace: out 0x%x 0x80, out 0x%x 0x8b, out 0x%x 0x00, in 0x%x 0x%s ...; ' \
        $((base + 3)) $((base + 3)) "$base" $((base + 2)) "$2"
    printf '4096 port-B reads of 0x%s; ports 0x%x 0x%x 0x%x 0x%x; while running: %s' \
        "$3" "$base" $((base + 1)) $((base + 2)) $((base + 3)) "$4"
}

run_cases() {
    local ids="$USER_ID $USER_ID $USER_ID $USER_ID"
    local as_root="uid 0 0 0 0, gid 0 0 0 0, $NO_RIGHTS CapBnd 0"
    local as_user="uid $ids, gid $ids, $NO_RIGHTS CapBnd 0"
    local as_user_bounded="uid $ids, gid $ids, $NO_RIGHTS CapBnd *"  # a file capability cannot empty it
    local refused="exit 2; 1 line(s) on stderr: *$CONF*"
    local kernel_file="exit 2; 1 line(s) on stderr: karvo: --port \"/dev/port\" is refused: *direct reaches only the card's four ports: use --port direct, or --port sim"

    check "root, --port direct: SingleScan on the floating bus" \
        "$(scanned 0x300 ff ff "$as_root")" \
        scan 0x300 "$PROGRAM" --port direct
    check "root, --port /dev/port: SingleScan on the floating bus" \
        "$(scanned 0x300 ff ff "$as_root")" \
        scan 0x300 "$PROGRAM" --port /dev/port
    check "root, --port direct --base 0xfffc: the last four ports" \
        "$(scanned 0xfffc ff ff "$as_root")" \
        scan 0xfffc "$PROGRAM" --port direct --base 0xfffc

    check "through sudo (SUDO_UID/SUDO_GID of nobody, started as root), --port direct: the user's ids, the ports still reached" \
        "$(scanned 0x300 ff ff "$as_user")" \
        scan 0x300 "${AS_SUDO[@]}" "$PROGRAM" --port direct
    check "through sudo, --port to a root-only file: refused" \
        "$refused; file unchanged" \
        start_only "$ROOT_ONLY" -- "${AS_SUDO[@]}" "$PROGRAM" --port "$ROOT_ONLY"

    check "through sudo, --port /dev/port: refused, direct reaches only the card's ports" \
        "$kernel_file" \
        start_only "" -- "${AS_SUDO[@]}" "$PROGRAM" --port /dev/port

    check "unprivileged user, --port direct: exit 1 and why" \
        "exit 1; 1 line(s) on stderr: karvo: cannot open direct port access to 0x300-0x303: ioperm: Operation not permitted. *" \
        start_only "" -- "${AS_USER[@]}" "$PROGRAM" --port direct
    check "unprivileged user, --port /dev/port: exit 1 and why" \
        "exit 1; 1 line(s) on stderr: karvo: cannot open port file */dev/port* for 0x300-0x303: Permission denied. *" \
        start_only "" -- "${AS_USER[@]}" "$PROGRAM" --port /dev/port

    check "setcap cap_sys_rawio+ep copy, unprivileged user, --port direct: the default base works" \
        "$(scanned 0x300 ff ff "$as_user_bounded")" \
        scan 0x300 "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port direct
    check "setcap copy, --port /dev/port: refused, direct reaches only the card's ports" \
        "$kernel_file" \
        start_only "" -- "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port /dev/port
    check "setcap copy, $CONF saying port = /dev/port: refused, the settings named with the line" \
        "exit 1; 1 line(s) on stderr: karvo: cannot use the settings file \"$CONF\": line 2: port /dev/port is refused under raised rights: *" \
        with_conf "port = /dev/port" -- start_only "" -- "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port direct
    check "setcap copy, --base 0x70 (the CMOS clock): refused" \
        "$refused" \
        start_only "" -- "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port direct --base 0x70
    check "setcap copy, --port to a file the user may write: refused" \
        "$refused; file unchanged" \
        start_only "$USER_FILE" -- "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port "$USER_FILE"
    check "setcap copy, $CONF saying base = 0x280: ports 0x280-0x283" \
        "$(scanned 0x280 ff ff "$as_user_bounded")" \
        with_conf "base = 0x280" "port = direct" -- scan 0x280 "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port direct

    check "setuid-root copy, unprivileged user, --port direct: it leaves root" \
        "$(scanned 0x300 ff ff "$as_user")" \
        scan 0x300 "${AS_USER[@]}" "$WORK/bin/karvo-suid" --port direct
    local held="open files: /run/lock/karvo-scan-0x300.lock read, TRACE write"
    check "setuid-root copy, --port direct, its open descriptors while running: only the lock (read-only) and the trace" \
        "$held" \
        held_files "${AS_USER[@]}" "$WORK/bin/karvo-suid" --port direct
    check "setcap copy, --port direct, its open descriptors while running: only the lock (read-only) and the trace" \
        "$held" \
        held_files "${AS_USER[@]}" "$WORK/bin/karvo-cap" --port direct
    check "through sudo, --port direct, its open descriptors while running: only the lock (read-only) and the trace" \
        "$held" \
        held_files "${AS_SUDO[@]}" "$PROGRAM" --port direct
    check "setuid-root copy, --port /dev/port: refused, direct reaches only the card's ports" \
        "$kernel_file" \
        start_only "" -- "${AS_USER[@]}" "$WORK/bin/karvo-suid" --port /dev/port
    check "setuid-root copy, --port to a root-only file: refused" \
        "$refused; file unchanged" \
        start_only "$ROOT_ONLY" -- "${AS_USER[@]}" "$WORK/bin/karvo-suid" --port "$ROOT_ONLY"
    check "setuid-root copy, --trace to a root-only file: opened with the user's rights" \
        "exit 1; 1 line(s) on stderr: karvo: cannot open trace file *root-only*: Permission denied*; file unchanged" \
        start_only "$ROOT_ONLY" -- "${AS_USER[@]}" "$WORK/bin/karvo-suid" --port direct --trace "$ROOT_ONLY"

    check "pc-testdev at 0xe8 holding 0xe9 = 0x5a, 0xea = 0x10 (RFR lit), root, --port direct: SingleScan reads the device" \
        "$(scanned 0xe8 10 5a "$as_root")" \
        with_testdev 5a 10 -- scan 0xe8 "$PROGRAM" --port direct --base 0xe8
    check "pc-testdev holding 0xea = 0x00 (RFR dark), root, --port /dev/port: the not-ready box" \
        "1 message box(es); trace: out 0xeb 0x80, out 0xeb 0x8b, out 0xe8 0x00, in 0xea 0x00 ...; 0 port-B reads of -; ports 0xe8 0xea 0xeb; while running: $as_root" \
        with_testdev 5a 00 -- scan 0xe8 "$PROGRAM" --port /dev/port --base 0xe8

    prepare_comedi
    local comedi_user="uid $ids, gid $ids, $NO_RIGHTS CapBnd *"  # a user's own bounding set
    check "Comedi, 8255 driver on pc-testdev (RFR lit), user in iocard, --port comedi: SingleScan reads the device" \
        "$(scanned 0x300 10 5a "$comedi_user")" \
        with_comedi with_testdev 5a 10 -- scan 0x300 "${AS_IOCARD[@]}" "$PROGRAM" --port comedi
    check "Comedi, pc-testdev (RFR lit), user in iocard, karvo-read --port comedi:/dev/comedi0:0: the readout, waited out" \
        "exit 4; 2048 bytes, 2048 of 0x5a; $(scanned 0x300 10 5a '' | sed 's/^1 message box(es); //; s/; while running: $//')" \
        with_comedi with_testdev 5a 10 -- read_traced "${AS_IOCARD[@]}" "$READER" --port comedi:/dev/comedi0:0
    check "Comedi, pc-testdev (RFR dark), user in iocard, --port comedi:/dev/comedi0: the not-ready box" \
        "1 message box(es); trace: out 0x303 0x80, out 0x303 0x8b, out 0x300 0x00, in 0x302 0x00 ...; 0 port-B reads of -; ports 0x300 0x302 0x303; while running: $comedi_user" \
        with_comedi with_testdev 5a 00 -- scan 0x300 "${AS_IOCARD[@]}" "$PROGRAM" --port comedi:/dev/comedi0
    check "Comedi, 8255 driver at the floating 0x300, user in iocard: the readouts wait out, and the box says so" \
        "$(scanned 0x300 ff ff "$comedi_user")" \
        with_comedi scan 0x300 "${AS_IOCARD[@]}" "$PROGRAM" --port comedi:/dev/comedi1
    check "Comedi, user outside the group iocard: exit 1 and the remedy" \
        "exit 1; 1 line(s) on stderr: karvo: cannot open the Comedi device \"/dev/comedi0\": Permission denied. Join the group iocard*log out and in again." \
        with_comedi start_only "" -- "${AS_USER[@]}" "$PROGRAM" --port comedi
    check "Comedi, two programs on /dev/comedi0: the second is refused" \
        "exit 1; 1 line(s) on stderr: karvo: the Comedi device \"/dev/comedi0\" is in use by process * (\"karvo\"); only one program may drive a card at a time*" \
        with_comedi with_testdev 5a 10 -- second_start "${AS_IOCARD[@]}" "$PROGRAM" --port comedi:/dev/comedi0
    check "setuid-root copy, $CONF saying port = comedi:/dev/comedi0 (RFR lit), user outside iocard: the device stays open after the drop" \
        "$(scanned 0x300 10 5a "$as_user")" \
        with_comedi with_testdev 5a 10 -- with_conf "port = comedi:/dev/comedi0" -- \
        scan 0x300 "${AS_USER[@]}" "$WORK/bin/karvo-suid" --port comedi:/dev/comedi0
    local gone=""
    for how in setuid sudo; do
        gone+="$how, karvo, no display: exit 1, lock gone; $how, karvo, unknown platform: exit 1, lock gone; "
        gone+="$how, karvo-read, an output that cannot be opened: exit 1, lock gone; "
    done
    check "no lock-file left by a start that fails after locking the card (setuid, sudo; no display, unknown platform, an output that cannot be opened)" \
        "${gone%; }" \
        failed_starts
    # A control word's directions reach the chip only through the driver:
    # port A out, B in, C in, mode 0, which the driver writes as 0x8b.
    check "Comedi, pc-testdev, karvo-read: the chip's control register holds the program's 0x8b" \
        "exit 4; control register before 0x00, after 0x8b" \
        with_comedi with_testdev 5a 10 -- chip_control "${AS_IOCARD[@]}" "$READER" --port comedi:/dev/comedi0
    comedi_cost_cases

    # No one attaches to a start with raised rights, nothing it starts
    # reaches the card, and its window appears only on the user's own
    # display: for each way to the rights, the card at pc-testdev's ports.
    local refused="attach refused: Operation not permitted"
    local way title runner program reader conf port pre racer
    local lost="PTRACE_SEIZE: refused; /proc/PID/mem: refused; pidfd_getfd: refused; the program ran ${RACE_S} s (tries: *)"
    for way in setuid setcap sudo setgid; do
        runner=("${AS_USER[@]}")
        racer=()
        conf=("base = 0xe8" "port = direct")
        port=(--port direct)
        pre=()
        case $way in
        setuid) title="setuid-root copy" program=$WORK/bin/karvo-suid reader=$WORK/bin/karvo-read-suid ;;
        setcap) title="setcap copy" program=$WORK/bin/karvo-cap reader=$WORK/bin/karvo-read-cap ;;
        sudo) title="through sudo" program=$PROGRAM reader=$READER runner=("${AS_SUDO[@]}") racer=(--sudo) ;;
        setgid)
            title="set-group-ID iocard copy, Comedi on pc-testdev, user outside iocard"
            program=$WORK/bin/karvo-sgid reader=$WORK/bin/karvo-read-sgid
            conf=("port = comedi:/dev/comedi0") port=(--port comedi:/dev/comedi0) pre=(with_comedi)
            ;;
        esac
        check "$title, the window: nobody's ptrace attach is refused once it is up and after a SingleScan" \
            "nobody's own process: faulted (SIGSEGV); the window, once up: $refused; after a SingleScan: $refused" \
            "${pre[@]}" with_testdev 5a 10 -- with_conf "${conf[@]}" -- attach_karvo "${runner[@]}" "$program" "${port[@]}"
        check "$title, karvo-read: nobody's ptrace attach is refused while it reads" \
            "the readouts under way: $refused; two seconds later: $refused" \
            "${pre[@]}" with_testdev 5a 10 -- with_conf "${conf[@]}" -- attach_reader "${runner[@]}" "$reader" "${port[@]}"
        check "$title, the window, fs.suid_dumpable=1: a racer from the exec on loses for ${RACE_S} s (PTRACE_SEIZE, /proc/PID/mem, pidfd_getfd)" \
            "$lost" \
            "${pre[@]}" with_testdev 5a 10 -- with_conf "${conf[@]}" -- race "${racer[@]}" "$program" "${port[@]}"
        check "$title, karvo-read, fs.suid_dumpable=1: a racer from the exec on loses for ${RACE_S} s (PTRACE_SEIZE, /proc/PID/mem, pidfd_getfd)" \
            "$lost" \
            "${pre[@]}" with_testdev 5a 10 -- with_conf "${conf[@]}" -- \
            race "${racer[@]}" "$reader" "${port[@]}" --frames 0 --format raw -o /dev/null
        check "$title, no session bus known: the D-Bus helpers Qt starts and the keeper reach no port and hold no card" \
            "while the window is up: *dbus-daemon*, of which reach 0xe9: none, hold the card: none; after its end: *dbus-daemon*karvo-clipkeeper*, of which reach 0xe9: none, hold the card: none" \
            "${pre[@]}" with_testdev 5a 10 -- with_conf "${conf[@]}" -- helpers "${runner[@]}" "$program" "${port[@]}"
        check "$title, QT_QPA_PLATFORM=vnc: refused" \
            "exit 1; 1 line(s) on stderr: karvo: QT_QPA_PLATFORM=\"vnc\" is refused: the program runs with raised rights*" \
            "${pre[@]}" with_conf "${conf[@]}" -- start_only "" -- env QT_QPA_PLATFORM=vnc "${runner[@]}" "$program" "${port[@]}"
    done
    check "set-group-ID iocard copy, Comedi: the device's descriptor is close-on-exec" \
        "/dev/comedi0: close-on-exec" \
        with_comedi with_conf "port = comedi:/dev/comedi0" -- \
        card_descriptor "${AS_USER[@]}" "$WORK/bin/karvo-sgid" --port comedi:/dev/comedi0
    check "Comedi, a device name with a newline and an escape, detached during a run: the fault names it quoted on one line" \
        "1 line(s) on stderr, the device's name quoted" \
        with_comedi with_testdev 5a 00 -- comedi_fault_name "${AS_IOCARD[@]}" "$READER"
}

# comedi_fault_name COMMAND...: karvo-read (COMMAND) waits for a not-ready
# instrument through a link to /dev/comedi0 whose name holds a newline and
# a terminal escape; the device is detached under it, and the case says
# how the port fault's message showed the name. The device is attached
# again afterwards.
comedi_fault_name() {
    local dir link pid waited=0 lines shown
    dir=$(case_dir) || fail "cannot make a directory for the case"
    link="$dir/comedi"$'\n\e[2J'
    ln -s /dev/comedi0 "$link" || fail "cannot make the link"
    "$@" --port "comedi:$link" --frames 0 --format raw -o /dev/null 2>"$dir/stderr" &
    pid=$!
    until ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- '-> /dev/comedi0$'; do
        kill -0 "$pid" 2>/dev/null || fail "karvo-read ended: $(head -n 1 "$dir/stderr")"
        [ "$waited" -lt 100 ] || fail "karvo-read did not open the device in 10 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.5
    comedi_config -r /dev/comedi0 >/dev/null 2>&1 || fail "comedi_config -r /dev/comedi0 failed"
    waited=0
    while [ ! -s "$dir/stderr" ] && [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.5
    kill -TERM "$pid"
    wait "$pid"
    attach_comedi >/dev/null || fail "attaching /dev/comedi0 again failed"
    lines=$(grep -c '' "$dir/stderr")
    if grep -qF -- " through \"$dir/comedi\\n\\x1b[2J\" failed: " "$dir/stderr"; then
        shown=quoted
    else
        shown="shown as: $(head -c 400 "$dir/stderr" | cat -v | paste -sd'|')"
    fi
    echo "$lines line(s) on stderr, the device's name $shown"
}

# card_descriptor COMMAND...: starts COMMAND's window and says whether its
# descriptor of the Comedi device is closed when it starts a program.
card_descriptor() {
    local fd flags said="no descriptor of /dev/comedi0"
    start_traced "$@"
    for fd in $(ls "/proc/$KARVO_PID/fd"); do
        [ "$(readlink "/proc/$KARVO_PID/fd/$fd")" = /dev/comedi0 ] || continue
        flags=$(awk '$1 == "flags:" { print $2 }' "/proc/$KARVO_PID/fdinfo/$fd")
        said="/dev/comedi0: $([ $((8#$flags & 02000000)) -ne 0 ] && echo close-on-exec || echo "inherited by every program it starts")"
    done
    quit_by_menu
    echo "$said"
}

# with_conf LINE... -- CASE...: runs the case with the site settings file
# holding the lines (owned by root, 0644), and removes it again.
with_conf() {
    local lines=()
    while [ "$1" != "--" ]; do
        lines+=("$1")
        shift
    done
    shift
    if ! printf '%s\n' "# written by the test machine" "${lines[@]}" >"$CONF" || ! chmod 0644 "$CONF"; then
        fail "cannot write $CONF"
    fi
    "$@"
    local rc=$?
    rm -f "$CONF"
    return "$rc"
}

# with_testdev B C -- CASE...: sets the device's port-B and port-C bytes
# and checks they read back before running the case.
with_testdev() {
    local b=$1 c=$2 held
    shift 3
    testdev_write "$b" "$c" || fail "writing pc-testdev through /dev/port failed"
    held=$(dd if=/dev/port bs=2 count=1 skip=$((0xe9)) iflag=skip_bytes status=none | od -An -tx1 | tr -d ' ')
    [ "$held" = "$b$c" ] || fail "pc-testdev holds $held at 0xe9-0xea, written $b$c: is -device pc-testdev missing?"
    "$@"
}

main() {
    echo "karvo-vm: guest up, kernel $(uname -r)"
    if ! prepare_machine; then
        echo "karvo-vm: preparing the test machine failed"
        return 3
    fi
    run_cases
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" -eq 0 ]
}

main
echo "KARVO-VM-EXIT $?"
# The first process must not end (the kernel would panic): it waits with
# builtins on a FIFO that nobody writes while the machine powers off.
mkfifo /run/karvo-vm-hold
sync
echo o >/proc/sysrq-trigger
while :; do
    read -r -t 60 <>/run/karvo-vm-hold
done
