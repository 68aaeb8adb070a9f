#!/usr/bin/env bash
# karvo-read's sigrok session files in sigrok's own tools: sigrok-cli shows
# the channels, 1024 samples each and the sample rate of the CSV's time
# column, and gives back every CSV value (at -O analog's two decimals, and
# exactly as 32-bit floats through -O wav); PulseView opens the file on a
# private X server, reads both channels and shows no error.
set -u
KARVO_READ=${1:?usage: $0 PATH-OF-KARVO-READ}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-read-sigrok.XXXXXX")
XVFB_PID="" PULSEVIEW_PID=""
cleanup() {
    [ -n "$PULSEVIEW_PID" ] && kill "$PULSEVIEW_PID" 2>/dev/null && wait "$PULSEVIEW_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -s "$WORK/err" ] && { echo "--- stderr:" >&2; cat "$WORK/err" >&2; }; exit 1; }
for tool in sigrok-cli pulseview Xvfb xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup-debian installs it)"
done
# The tools keep settings and recent sessions in the home directory: the test's own.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

kr() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$KARVO_READ" "$@"; }

# check_session SR CSV CHANNELS: sigrok-cli reads SR as the CSV's frame.
check_session() {
    sigrok-cli -i "$1" --show >"$WORK/show" 2>"$WORK/err" || fail "sigrok-cli --show $1: exit $?"
    # sigrok-cli 0.7.2 ends -O analog with a failed GLib assertion and exit 1,
    # for its own demo's files too: only that line is let pass.
    sigrok-cli -i "$1" -O analog >"$WORK/analog" 2>"$WORK/err" ||
        [ "$(cat "$WORK/err")" = "g_atomic_ref_count_dec: assertion 'old_value > 0' failed" ] ||
        fail "sigrok-cli -O analog $1: exit 1"
    sigrok-cli -i "$1" -O wav -o "$WORK/out.wav" 2>"$WORK/err" || fail "sigrok-cli -O wav $1: exit $?"
    python3 - "$WORK/show" "$WORK/analog" "$WORK/out.wav" "$2" "$3" <<'PY' || fail "sigrok-cli does not read $1 as $2"
import csv, struct, sys
show, analog, wav, csv_path, channels = sys.argv[1:]
names = ["CH" + c for c in channels]
rows = list(csv.DictReader(open(csv_path)))
if len(rows) != 1024:
    sys.exit(f"the CSV holds {len(rows)} rows")
columns = {f"CH{c}": [float(r[f"ch{c}_V"]) for r in rows] for c in channels}
as_float = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]

# The rate that the CSV's time column spaces its samples at, to the hertz.
rate = round(1023 * 1000 / float(rows[-1]["time_ms"]))
want = [f"Samplerate: {rate}", f"Channels: {len(names)}"] + [f"- {n}: analog" for n in names] + \
       ["Analog sample count: 1024"]
got = [line.strip() for line in open(show) if line.strip()]
if got != want:
    sys.exit(f"--show: {got}, expected {want}")

# -O analog: one line per sample and channel, channels in turn, two decimals.
lines = [line.rstrip("\n") for line in open(analog)]
expected = [f"{n}: {as_float(v):.2f} V DC" for n in names for v in columns[n]]
if lines != expected:
    bad = next(i for i in range(max(len(lines), len(expected)))
               if i >= len(lines) or i >= len(expected) or lines[i] != expected[i])
    sys.exit(f"-O analog line {bad}: {lines[bad:bad + 1]}, expected {expected[bad:bad + 1]}")

# -O wav: 32-bit floats, the channels interleaved; each the CSV's value as a float.
data = open(wav, "rb").read()
fmt, nchannels, samplerate, _, _, bits = struct.unpack("<HHIIHH", data[20:36])
if (fmt, nchannels, samplerate, bits) != (3, len(names), rate, 32):
    sys.exit(f"wav format {fmt}, {nchannels} channels, {samplerate} Hz, {bits} bits")
samples = struct.unpack(f"<{1024 * len(names)}f", data[data.index(b"data") + 8:][:4096 * len(names)])
for k, n in enumerate(names):
    for i, v in enumerate(columns[n]):
        if samples[i * len(names) + k] != as_float(v):
            sys.exit(f"{n} sample {i}: {samples[i * len(names) + k]!r}, the CSV has {v!r}")
PY
}

# Each channel choice and scale against the CSV of the same readout.
while read -r channels v1 v2 tdiv; do
    args=(--sim-signal ramp --channel "$channels" --v-div1 "$v1" --v-div2 "$v2" --time-div "$tdiv")
    kr "${args[@]}" --format sr -o "$WORK/frame.sr" 2>"$WORK/err" || fail "--format sr ${args[*]}: exit $?"
    [ ! -s "$WORK/err" ] || fail "--format sr ${args[*]}: messages"
    kr "${args[@]}" --format csv -o "$WORK/frame.csv" 2>"$WORK/err" || fail "--format csv ${args[*]}: exit $?"
    check_session "$WORK/frame.sr" "$WORK/frame.csv" "$channels"
done <<'CASES'
12 2V 2V 10ms
1 5mV 2V .1us
2 2V 20V .2s
12 .5V 50mV 50us
CASES

# Several frames: a whole file of each, numbered as --png numbers its pictures.
kr --sim-signal ramp --frames 3 --format sr -o "$WORK/f-%d.sr" 2>"$WORK/err" || fail "three frames: exit $?"
[ "$(cd "$WORK" && ls f-*)" = "$(printf 'f-0.sr\nf-1.sr\nf-2.sr')" ] || fail "three frames: $(ls "$WORK")"
for n in 0 1 2; do
    sigrok-cli -i "$WORK/f-$n.sr" --show 2>"$WORK/err" | grep -qx 'Analog sample count: 1024' ||
        fail "f-$n.sr does not hold a readout"
done
[ "$(ls "$WORK" | grep -c partial)" -eq 0 ] || fail "a partial file was left: $(ls "$WORK")"

# PulseView opens the file: its window appears, both channels are read,
# and no error is told, neither in its log nor in a box.
kr --sim-signal ramp --format sr -o "$WORK/view.sr" 2>"$WORK/err" || fail "view.sr: exit $?"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -n 1 "$WORK/display")"
windows() { xwininfo -root -tree 2>/dev/null | grep -F 'PulseView'; }
# PulseView 0.4.2 may abort on a race of its own: its view asks for the
# time span of a channel whose samples its acquisition thread has not
# added yet (an assertion in View::get_time_extents). That abort alone is
# tried again, on a fresh settings folder; any other end fails.
RACE="get_time_extents() const: Assertion \`*left_time < *right_time' failed."
for attempt in 1 2 3; do
    rm -rf "$XDG_CONFIG_HOME/sigrok"
    (cd "$WORK" && exec pulseview -l 5 -i view.sr) >"$WORK/pulseview.log" 2>&1 &
    PULSEVIEW_PID=$!
    opened=0
    for _ in $(seq 300); do
        grep -q '^Acquisition took' "$WORK/pulseview.log" && windows | grep -qF '"view.sr - PulseView"' &&
            { opened=1; break; }
        kill -0 "$PULSEVIEW_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ "$opened" -eq 1 ] && sleep 2  # room for an error box that follows the acquisition
    kill -0 "$PULSEVIEW_PID" 2>/dev/null && break
    wait "$PULSEVIEW_PID"
    PULSEVIEW_PID=""
    grep -qF "$RACE" "$WORK/pulseview.log" && [ "$attempt" -lt 3 ] ||
        fail "PulseView ended: $(grep -v '^sr: \|^srd: \|^ - \|^Setting' "$WORK/pulseview.log" | tail -n 20)"
    echo "PulseView aborted on its own race (attempt $attempt); once more"
done
log=$WORK/pulseview.log
windows | grep -qF '"view.sr - PulseView"' || fail "no PulseView window for view.sr: $(windows)"
for channel in 1 2; do
    grep -q "virtual-session: Opened analog-1-$channel-1\.$" "$log" || fail "PulseView did not read channel $channel"
done
[ "$(grep -c 'Received SR_DF_ANALOG packet (1024 samples)' "$log")" -eq 2 ] ||
    fail "PulseView did not get 1024 samples of each channel: $(grep ANALOG "$log")"
! grep -Eiq 'error|fail|warn' "$log" || fail "PulseView told an error: $(grep -Ei 'error|fail|warn' "$log")"
# Beside the main window only Qt's own 1x1 leader and selection owner: no box.
others=$(windows | grep -vF '"view.sr - PulseView"' | grep -v '1x1+' | grep -v 'Selection Owner')
[ -z "$others" ] || fail "PulseView shows another window: $others"
echo PASS
