// The one seam through which the program reaches the interface card: a byte
// read and a byte write at a port address. Which transport carries them (the
// simulated card, a port file, direct port instructions) is chosen at start;
// every transport sees the same accesses in the same order. A transport may
// take a readout's run of clock passes in one call instead, with the same
// effect: the simulated card works the run out at once, Comedi sends it to
// the driver as lists of instructions, and the trace passes it on to the
// transport it wraps and records each of its accesses.
#pragma once

#include <cstdint>

// A run of readout passes k = first .. end-1. Each pass writes `low` to
// port A, then, on odd passes when samples is not nullptr, reads port B into
// the next sample, then writes `high` to port A.
struct PORT_CLOCK_PASSES {
    uint16_t portA;
    uint16_t portB;
    uint8_t low;
    uint8_t high;
    int first;
    int end;
    uint16_t* samples;
};

struct PORT_TRANSPORT {
    uint8_t (*in)(void* context, uint16_t port);
    void (*out)(void* context, uint16_t port, uint8_t value);
    void* context;
    // Optional: a run of passes in one call, with exactly the effect of its
    // first accesses made one by one through in and out. Returns how many
    // of the run's accesses (PortClockAccesses, in their order) it made:
    // all of them, or fewer (0 when it does not take this run), the rest
    // then going one access at a time. A transport that leaves it out gets
    // every run that way.
    int (*passes)(void* context, const PORT_CLOCK_PASSES& run) = nullptr;
};

// The accesses of a run: two writes a pass and a read on each odd pass
// when samples is not nullptr.
inline int PortClockAccesses(const PORT_CLOCK_PASSES& run) {
    if (run.end <= run.first) {
        return 0;
    }
    const int passes = run.end - run.first;
    const int odd = run.samples == nullptr ? 0 : (run.end / 2) - (run.first / 2);
    return 2 * passes + odd;
}

// The transport in use. Until one is installed, reads give 0xFF (a floating
// ISA bus) and writes go nowhere.
extern PORT_TRANSPORT PortTransport;

void SetPortTransport(const PORT_TRANSPORT& transport);

inline uint8_t PortIn(uint16_t port) { return PortTransport.in(PortTransport.context, port); }
inline void PortOut(uint16_t port, uint8_t value) {
    PortTransport.out(PortTransport.context, port, value);
}

// One access of a run: a write of value, or a read into *sample.
struct PORT_CLOCK_ACCESS {
    bool isOut;
    uint16_t port;
    uint8_t value;     // a write's byte
    uint16_t* sample;  // a read's place in the run's samples
};

// Calls visit(access) for the run's accesses from..to-1, in their order:
// each pass its low write, on odd passes its read, then its high write.
template <typename VISIT>
void VisitClockAccesses(const PORT_CLOCK_PASSES& run, int from, int to, VISIT visit) {
    uint16_t* sample = run.samples;
    int n = 0;
    for (int k = run.first; k < run.end && n < to; ++k) {
        if (n++ >= from) {
            visit(PORT_CLOCK_ACCESS{true, run.portA, run.low, nullptr});
        }
        if (sample != nullptr && (k & 1) != 0) {
            if (n >= to) {
                return;
            }
            if (n++ >= from) {
                visit(PORT_CLOCK_ACCESS{false, run.portB, 0, sample});
            }
            ++sample;
        }
        if (n >= to) {
            return;
        }
        if (n++ >= from) {
            visit(PORT_CLOCK_ACCESS{true, run.portA, run.high, nullptr});
        }
    }
}

// The run's accesses from the done-th on (0: all of them), one by one.
void PortClockPassesFrom(const PORT_CLOCK_PASSES& run, int done);

// The run's accesses, in one call as far as the transport takes it.
inline void PortClockPasses(const PORT_CLOCK_PASSES& run) {
    const int done = PortTransport.passes != nullptr ? PortTransport.passes(PortTransport.context, run) : 0;
    if (done < PortClockAccesses(run)) {
        PortClockPassesFrom(run, done);
    }
}
