#!/usr/bin/env bash
# Readouts of the simulated instrument that scripts/test-i386 compares
# byte for byte between the amd64 build and the installed i386 package:
# every simulated signal, every volts and time per division, both field
# styles of CSV, the text table and a PNG of the screen. Each readout is
# written to OUT after a line naming its options.
#
# Usage: readouts.sh KARVO-READ OUT
set -euo pipefail
READER=${1:?usage: readouts.sh KARVO-READ OUT}
OUT=${2:?usage: readouts.sh KARVO-READ OUT}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/karvo-readouts.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

VOLTS=(20V 10V 5V 2V 1V .5V .2V .1V 50mV 20mV 10mV 5mV)
TIMES=(.2s .1s 50ms 20ms 10ms 5ms 2ms 1ms .5ms .2ms .1ms 50us 20us 10us 5us 2us 1us .5us .2us .1us)

cases() {
    local signal i time
    for signal in demo ramp constant:0 constant:126 constant:200 constant:255; do
        echo "--sim-signal $signal --format csv"
        echo "--sim-signal $signal --format csv --decimal-comma"
    done
    for i in "${!VOLTS[@]}"; do
        echo "--sim-signal demo --format csv --v-div1 ${VOLTS[i]} --v-div2 ${VOLTS[(i + 5) % ${#VOLTS[@]}]}"
        echo "--sim-signal ramp --format csv --channel 1 --v-div1 ${VOLTS[i]}"
        echo "--sim-signal ramp --format csv --channel 2 --v-div2 ${VOLTS[i]} --decimal-comma"
    done
    for time in "${TIMES[@]}"; do
        echo "--sim-signal demo --format csv --time-div $time"
        echo "--sim-signal ramp --format table --time-div $time"
    done
}

: >"$OUT"
while read -r -a options; do
    echo "## ${options[*]}" >>"$OUT"
    rc=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C "$READER" "${options[@]}" \
        --png "$WORK/screen.png" >>"$OUT" 2>"$WORK/err" || rc=$?
    if [ "$rc" -ne 0 ]; then
        cat "$WORK/err" >&2
        echo "readouts: $READER ${options[*]}: exit $rc" >&2
        exit 1
    fi
    echo "## PNG $(sha256sum <"$WORK/screen.png" | cut -d' ' -f1)" >>"$OUT"
done < <(cases)
