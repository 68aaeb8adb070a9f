# shellcheck shell=bash
# Sourced by guest.sh: what a frame of karvo-read through Comedi costs
# against the same frame through port instructions, on pc-testdev (RFR lit,
# port B 0x5a), both as root. The clock shim (tests/vm/clock_shim.c) ends
# each 2 s wait after its first status read on both paths, so the accesses
# are the same and the CPU is the readouts'. The traces must be the same
# access for access (the direct one at 0xe8, Comedi's at the program's
# 0x300), and a frame through Comedi must cost at most COMEDI_COST_LIMIT
# times the direct one. Measured under TCG: 41x with one system call per
# access, 12x with each run of passes as lists; the bound is generous, and
# still catches a return to one call per access.

CLOCK_SHIM=$(dirname "$PROGRAM")/clock-shim.so
COMEDI_COST_LIMIT=25
COST_TRIES=3  # the least of these many runs, against another process's interference

# cpu_us COMMAND...: the command's user and system time in microseconds
# (to the millisecond: bash's own measure of its child).
cpu_us() {
    local TIMEFORMAT='%3U %3S' times
    times=$({ time "$@" >/dev/null 2>&1; } 2>&1) || return 1
    awk '{ printf "%d\n", ($1 + $2) * 1000000 }' <<<"$times"
}

# least_cpu_us FRAMES PORT...: the least CPU of COST_TRIES runs of FRAMES frames.
least_cpu_us() {
    local frames=$1 try us least=""
    shift
    for ((try = 0; try < COST_TRIES; try++)); do
        us=$(cpu_us env LD_PRELOAD="$CLOCK_SHIM" "$READER" "$@" --accept-timeouts --frames "$frames" \
            --format raw -o "$WORK/cost-data") || return 1
        [ -z "$least" ] || [ "$us" -lt "$least" ] && least=$us
    done
    echo "$least"
}

# frame_cpu_us FRAMES PORT...: a frame's CPU in microseconds: FRAMES frames
# less one frame (the start), over the frames between.
frame_cpu_us() {
    local frames=$1 several one
    shift
    several=$(least_cpu_us "$frames" "$@") && one=$(least_cpu_us 1 "$@") || return 1
    echo $(((several - one) / (frames - 1)))
}

# traced_readout NAME PORT...: one frame traced into $dir/NAME.trace, its
# bytes in $dir/NAME.data, the accesses alone in $dir/NAME.accesses.
traced_readout() {
    local name=$1
    shift
    env LD_PRELOAD="$CLOCK_SHIM" "$READER" "$@" --accept-timeouts --format raw -o "$dir/$name.data" \
        --trace "$dir/$name.trace" || return 1
    grep -E '^(in|out) ' "$dir/$name.trace" >"$dir/$name.accesses"
}

comedi_cost() {
    local dir direct comedi same
    dir=$(case_dir) || fail "cannot make a directory for the case"
    [ -f "$CLOCK_SHIM" ] || fail "there is no $CLOCK_SHIM (scripts/test-vm builds it)"
    traced_readout direct --port direct --base 0xe8 || fail "the direct readout failed"
    traced_readout comedi --port comedi:/dev/comedi0 || fail "the Comedi readout failed"
    # pc-testdev's 0xe8-0xeb are the card's 0x300-0x303.
    sed -i -E 's/^(in|out) 0xe8 /\1 0x300 /; s/^(in|out) 0xe9 /\1 0x301 /; s/^(in|out) 0xea /\1 0x302 /; s/^(in|out) 0xeb /\1 0x303 /' \
        "$dir/direct.accesses"
    if cmp -s "$dir/direct.accesses" "$dir/comedi.accesses" && cmp -s "$dir/direct.data" "$dir/comedi.data"; then
        same="the same $(grep -c '' "$dir/comedi.accesses") accesses and bytes"
    else
        same="accesses or bytes differ: $(diff "$dir/direct.accesses" "$dir/comedi.accesses" | head -n 3 | paste -sd' ')"
    fi
    # A direct frame costs far less: it is given more frames for the same precision.
    direct=$(frame_cpu_us 161 --port direct --base 0xe8) || fail "the direct frames failed"
    comedi=$(frame_cpu_us 21 --port comedi:/dev/comedi0) || fail "the Comedi frames failed"
    [ "$direct" -gt 0 ] || direct=1
    echo "$same; a frame costs $([ "$comedi" -le $((COMEDI_COST_LIMIT * direct)) ] && echo "at most" || echo "more than") ${COMEDI_COST_LIMIT}x direct's ($comedi us against $direct us: $((comedi * 10 / direct / 10)).$((comedi * 10 / direct % 10))x)"
}

comedi_cost_cases() {
    check "Comedi, pc-testdev (RFR lit), root, karvo-read with the waits shortened: runs of passes as lists, a frame at most ${COMEDI_COST_LIMIT}x the direct one's CPU" \
        "the same 36884 accesses and bytes; a frame costs at most ${COMEDI_COST_LIMIT}x direct's*" \
        with_comedi with_testdev 5a 10 -- comedi_cost
}
