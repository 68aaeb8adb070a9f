#!/usr/bin/env bash
# karvo-read as a script runs it, with no display at all: CSV read back by
# Python's csv module equals the simulated ramp scaled, raw equals its
# bytes, exit codes and messages for a not-ready instrument and bad
# options, a closed pipe, a full device, --help and --version into a full
# device.
set -u
KARVO_READ=${1:?usage: $0 PATH-OF-KARVO-READ}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-read-e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*" >&2; [ -s "$WORK/err" ] && { echo "--- stderr:" >&2; cat "$WORK/err" >&2; }; exit 1; }

# No display, no platform choice: karvo-read needs neither.
kr() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XAUTHORITY timeout 60 "$KARVO_READ" "$@"; }

# CSV for each channel choice and scale, one frame and several.
while read -r channels v1label v1 v2label v2 tlabel sec frames; do
    args=(--sim-signal ramp --format csv --channel "$channels" --v-div1 "$v1label" --v-div2 "$v2label" --time-div "$tlabel")
    [ "$frames" -gt 0 ] && args+=(--frames "$frames")
    kr "${args[@]}" -o "$WORK/out.csv" 2>"$WORK/err" || fail "csv ${args[*]}: exit $?"
    python3 "$HERE/read_csv_check.py" "$WORK/out.csv" "$channels" "$v1" "$v2" "$sec" "$frames" >/dev/null ||
        fail "csv ${args[*]} does not read back as the samples"
done <<'CASES'
12 2V 2 2V 2 10ms 0.01 0
1 5mV 0.005 2V 2 .1us 0.0000001 0
2 2V 2 20V 20 .2s 0.2 0
12 .5V 0.5 50mV 0.05 5ms 0.005 3
CASES

# --decimal-comma: the same numbers with ';' and decimal commas.
for frames in 0 2; do
    args=(--sim-signal ramp --format csv --decimal-comma --v-div1 .5V --time-div .1us)
    [ "$frames" -gt 0 ] && args+=(--frames "$frames")
    kr "${args[@]}" -o "$WORK/comma.csv" 2>"$WORK/err" || fail "csv ${args[*]}: exit $?"
    python3 "$HERE/read_csv_check.py" "$WORK/comma.csv" 12 0.5 2 0.0000001 "$frames" comma >/dev/null ||
        fail "csv ${args[*]} does not read back as the samples"
done

# Raw: the 2048 bytes of each readout, channel 1 then channel 2.
kr --sim-signal ramp --format raw --frames 2 >"$WORK/out.raw" 2>"$WORK/err" || fail "raw: exit $?"
python3 - "$WORK/out.raw" <<'PY' || fail "raw bytes are not the ramp's"
import sys
data = open(sys.argv[1], "rb").read()
frame = bytes(i % 256 for i in range(1024)) + bytes(255 - i % 256 for i in range(1024))
sys.exit(0 if data == frame * 2 else f"{len(data)} bytes, not two ramp frames")
PY

# Not ready: one frame says so at once with exit 3 and writes nothing.
kr --sim-state not-ready -o "$WORK/nr.txt" 2>"$WORK/err"; rc=$?
[ "$rc" -eq 3 ] || fail "not ready: exit $rc, expected 3"
[ "$(cat "$WORK/err")" = "karvo-read: HM 305 NOT READY: RFR not lit" ] || fail "not-ready message: $(cat "$WORK/err")"
[ ! -s "$WORK/nr.txt" ] || fail "not ready: data written"
# Several frames wait for it until --timeout.
start=$(date +%s%N)
kr --sim-state not-ready --frames 2 --timeout 0.3 --format csv -o "$WORK/nr.csv" 2>"$WORK/err"; rc=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$rc" -eq 3 ] || fail "not ready with --timeout: exit $rc, expected 3"
grep -q "^karvo-read: HM 305 NOT READY: RFR not lit; gave up after 0.3 s (--timeout), 0 frames written$" "$WORK/err" ||
    fail "not ready with --timeout: $(cat "$WORK/err")"
[ "$elapsed_ms" -ge 300 ] || fail "gave up after ${elapsed_ms} ms, before the 300 ms of --timeout"
[ ! -e "$WORK/nr.csv" ] || fail "not ready with --timeout: a file was made without a frame: $(head -c 200 "$WORK/nr.csv")"
# An existing output keeps what it held until a frame is in hand.
printf 'earlier\n' >"$WORK/kept.csv"
kr --sim-state not-ready --format csv -o "$WORK/kept.csv" 2>"$WORK/err"; rc=$?
[ "$rc" -eq 3 ] || fail "not ready into an existing file: exit $rc, expected 3"
[ "$(cat "$WORK/kept.csv")" = earlier ] || fail "not ready emptied the existing output: $(head -c 200 "$WORK/kept.csv")"
kr --frames 2 --format csv -o "$WORK/kept.csv" 2>"$WORK/err" || fail "two frames into an existing file: $(cat "$WORK/err")"
[ "$(head -n 1 "$WORK/kept.csv")" = "frame,utc,time_ms,ch1_V,ch2_V" ] || fail "the existing output was not replaced"
# The new file takes the earlier one's permissions; a symbolic link stays
# and its file is replaced; a file with a second name is written in place,
# so both names keep showing the same file.
printf 'earlier\n' >"$WORK/kept.csv"
chmod 604 "$WORK/kept.csv"
ln -s kept.csv "$WORK/link.csv"
kr --format csv -o "$WORK/link.csv" 2>"$WORK/err" || fail "a frame through a link: $(cat "$WORK/err")"
[ -L "$WORK/link.csv" ] && [ "$(stat -c %a "$WORK/kept.csv")" = 604 ] &&
    [ "$(head -n 1 "$WORK/kept.csv")" = "time_ms,ch1_V,ch2_V" ] ||
    fail "through a link: $(ls -l "$WORK/link.csv" "$WORK/kept.csv")"
ln "$WORK/kept.csv" "$WORK/second.csv"
kr --format raw -o "$WORK/kept.csv" 2>"$WORK/err" || fail "a frame into a file with two names: $(cat "$WORK/err")"
[ "$(stat -c %s "$WORK/second.csv")" -eq 2048 ] && [ "$WORK/second.csv" -ef "$WORK/kept.csv" ] ||
    fail "a file with two names was not written in place"
[ -z "$(find "$WORK" -name '*partial*')" ] || fail "a partial file was left: $(ls "$WORK")"
# The port layer's own lines name karvo-read too.
kr --trace "$WORK/limited" --trace-limit 1k >/dev/null 2>"$WORK/err" || fail "a trace at its limit: exit $?"
grep -q '^karvo-read: the port trace ".*limited" reached its limit of 1024 bytes' "$WORK/err" ||
    fail "the trace limit is not told as karvo-read's: $(cat "$WORK/err")"
# A FIFO without a reader fails at once, it does not wait for one.
mkfifo "$WORK/fifo"
kr -o "$WORK/fifo" 2>"$WORK/err"; rc=$?
[ "$rc" -eq 1 ] || fail "-o on a FIFO without a reader: exit $rc, expected 1"
grep -qF "karvo-read: cannot open output \"$WORK/fifo\": No such device or address. Nothing reads that pipe; start its reader first." \
    "$WORK/err" || fail "-o on a FIFO without a reader: $(cat "$WORK/err")"

# Bad options: exit 2, one line naming the option and the labels in brief.
kr --time-div 3ms 2>"$WORK/err"; rc=$?
[ "$rc" -eq 2 ] || fail "bad label: exit $rc, expected 2"
[ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "bad label: not one line"
grep -qx "karvo-read: --time-div: bad value \"3ms\"; accepted: .1 us to .2 s in 1-2-5 steps, such as 10 ms or 0.5us; see 'karvo-read --help'" "$WORK/err" ||
    fail "bad label message: $(cat "$WORK/err")"
kr --v-div1 7V 2>"$WORK/err"; rc=$?
[ "$rc" -eq 2 ] && grep -q "accepted: 5 mV to 20 V in 1-2-5 steps, such as 0.5 V or 50mV; see 'karvo-read --help'$" "$WORK/err" ||
    fail "bad V/div: exit $rc, $(cat "$WORK/err")"
kr --port 2>"$WORK/err"; rc=$?
[ "$rc" -eq 2 ] || fail "start-up option without value: exit $rc, expected 2"

# The start-up stage is karvo's: a port that cannot be opened, the trace.
kr --port "$WORK/no-such-port" 2>"$WORK/err"; rc=$?
[ "$rc" -eq 1 ] && grep -q "^karvo-read: cannot open port file" "$WORK/err" || fail "missing port file: exit $rc, $(cat "$WORK/err")"
kr --format raw --trace "$WORK/trace.txt" >/dev/null 2>"$WORK/err" || fail "--trace: exit $?"
[ "$(head -n 1 "$WORK/trace.txt")" = "out 0x303 0x80" ] || fail "--trace: first line $(head -n 1 "$WORK/trace.txt")"
[ "$(grep -c '^in 0x301 ' "$WORK/trace.txt")" -eq 4096 ] || fail "--trace: not two readouts of 2048 port-B reads"

# A stuck instrument: each readout waits out its limit; written, said, exit 4.
kr --sim-state stuck --format raw -o "$WORK/stuck.raw" 2>"$WORK/err"; rc=$?
[ "$rc" -eq 4 ] || fail "stuck: exit $rc, expected 4"
[ "$(stat -c %s "$WORK/stuck.raw")" -eq 2048 ] || fail "stuck: the frame was not written"
grep -q "^karvo-read: 1 of 1 frames waited out the 2000 ms limit" "$WORK/err" || fail "stuck: $(cat "$WORK/err")"

# A closed pipe ends it quietly; a full disk with the system's reason.
kr --frames 0 --format csv 2>"$WORK/err" | head -n 3 >/dev/null
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || fail "closed pipe: exit $rc, expected 0"
[ ! -s "$WORK/err" ] || fail "closed pipe: not quiet"
# A full device of the test's own (as /dev/full), never the system's: it
# needs root (mknod), and without it those cases are left out.
FULL=$WORK/full
SKIPPED=""
if mknod "$FULL" c 1 7 2>/dev/null; then
    kr -o "$FULL" 2>"$WORK/err"; rc=$?
    [ "$rc" -eq 1 ] || fail "a full device: exit $rc, expected 1"
    [ "$(cat "$WORK/err")" = "karvo-read: cannot write to \"$FULL\": No space left on device" ] ||
        fail "a full device's message: $(cat "$WORK/err")"
    [ -c "$FULL" ] || fail "the full device was replaced"
    kr >"$FULL" 2>"$WORK/err"; rc=$?
    [ "$rc" -eq 1 ] && grep -q "cannot write to standard output: No space left on device" "$WORK/err" ||
        fail "standard output on a full device: exit $rc"
    kr --help >"$FULL" 2>"$WORK/err"; rc=$?
    [ "$rc" -eq 1 ] && grep -q "No space left on device" "$WORK/err" || fail "--help into a full device: exit $rc"
    kr --version >"$FULL" 2>"$WORK/err"; rc=$?
    [ "$rc" -eq 1 ] && grep -q "cannot write --version to standard output: No space left on device" "$WORK/err" ||
        fail "--version into a full device: exit $rc"
else
    SKIPPED="the full-device cases (mknod needs root)"
fi
kr -o "$WORK/missing/out.txt" 2>"$WORK/err"; rc=$?
[ "$rc" -eq 1 ] && grep -q "^karvo-read: cannot open output \"$WORK/missing/out.txt\": No such file or directory" "$WORK/err" ||
    fail "missing folder: exit $rc, $(cat "$WORK/err")"
kr --help >"$WORK/help" 2>"$WORK/err" || fail "--help: exit $?"
grep -q '^  --frames N  ' "$WORK/help" || fail "--help lacks --frames"
grep -q '^  -V, --version  ' "$WORK/help" || fail "--help lacks --version"
kr --version >"$WORK/version" 2>"$WORK/err" || fail "--version: exit $?"
grep -qx 'karvo-read (KARVO-Scan) [0-9]*\.[0-9]*\.[0-9]*' "$WORK/version" && [ "$(wc -l <"$WORK/version")" -eq 1 ] ||
    fail "--version: $(cat "$WORK/version")"

# SIGINT, SIGTERM and SIGHUP end it between frames: every frame written is whole.
for case in "INT 1000 130" "TERM 1000 143" "HUP 1000 129" "INT 0 0"; do
    set -- $case
    rm -f "$WORK/sig.raw"
    env -u DISPLAY -u QT_QPA_PLATFORM "$KARVO_READ" --frames "$2" --interval 40 --format raw -o "$WORK/sig.raw" 2>"$WORK/err" &
    pid=$!
    waited=0  # until the first frame is on disk, then a little more
    while [ "$(stat -c %s "$WORK/sig.raw" 2>/dev/null || echo 0)" -lt 2048 ]; do
        [ "$waited" -lt 200 ] || fail "SIG$1: no frame written after 20 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.2
    kill -"$1" "$pid"
    rc=0; wait "$pid" || rc=$?
    [ "$rc" -eq "$3" ] || fail "SIG$1 with --frames $2: exit $rc, expected $3"
    size=$(stat -c %s "$WORK/sig.raw")
    [ "$size" -ge 2048 ] && [ $((size % 2048)) -eq 0 ] || fail "SIG$1: $size bytes, not whole frames"
    [ ! -s "$WORK/err" ] || fail "SIG$1: messages on stderr"
done

# The progress line: kept in place on a terminal, nothing on a file. It
# names the total where --frames gives one; an endless run has none.
python3 - "$KARVO_READ" <<'PY' || fail "progress line on a terminal"
import os, pty, re, signal, subprocess, sys, time

def terminal_of(args, stop_after_s=None):
    master, slave = pty.openpty()
    p = subprocess.Popen([sys.argv[1], *args, "--interval", "100", "--format", "raw"],
                         stdout=subprocess.DEVNULL, stderr=slave)
    if stop_after_s is not None:
        time.sleep(stop_after_s)
        p.send_signal(signal.SIGINT)
    p.wait(timeout=60)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return p.returncode, seen

# Six frames 100 ms apart, start to start: never more than 10 a second.
rc, seen = terminal_of(["--frames", "6"])
m = re.search(rb"\rframes 6 of 6, (\d+\.\d)/s, \d+\.\d s elapsed, not-ready waits 0\x1b\[K", seen)
if rc != 0 or not m or not 5.0 <= float(m.group(1)) <= 10.0 or not seen.endswith(b"\n") or \
        not re.search(rb"\rframes 1 of 6, ", seen):
    sys.exit(f"--frames 6: exit {rc}, terminal saw {seen!r}")
rc, seen = terminal_of(["--frames", "0"], stop_after_s=1.0)  # SIGINT ends an endless run with 0
if rc != 0 or not re.search(rb"\rframes \d+, \d+\.\d/s, ", seen) or b" of " in seen:
    sys.exit(f"--frames 0: exit {rc}, terminal saw {seen!r}")
PY
kr --frames 3 --interval 10 --format raw >/dev/null 2>"$WORK/err" || fail "progress: exit $?"
[ ! -s "$WORK/err" ] || fail "a progress line went to a file: $(cat "$WORK/err")"

# A PNG with no display.
env -i "$KARVO_READ" --sim-signal ramp --png "$WORK/screen.png" >/dev/null 2>"$WORK/err" || fail "png with an empty environment: exit $?"
[ ! -s "$WORK/err" ] || fail "png with an empty environment: messages on stderr"
[ "$(head -c 8 "$WORK/screen.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "png: not a PNG file"
if [ -n "$SKIPPED" ]; then
    echo "SKIP: every other case passed; left out: $SKIPPED"
    exit 77
fi
echo PASS
