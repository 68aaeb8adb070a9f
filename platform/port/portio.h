// The one seam through which the program reaches the interface card: a byte
// read and a byte write at a port address. Which transport carries them (the
// simulated card, a port file, direct port instructions) is chosen at start;
// every transport sees the same accesses in the same order. A transport may
// take a readout's run of clock passes in one call instead, with the same
// effect; one that touches hardware or watches the accesses gets each.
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
    // accesses made one by one through in and out; false when the transport
    // does not take this run, which then goes one access at a time. A
    // transport that leaves it out (every one that touches hardware or
    // watches the accesses) gets every run that way.
    bool (*passes)(void* context, const PORT_CLOCK_PASSES& run) = nullptr;
};

// The transport in use. Until one is installed, reads give 0xFF (a floating
// ISA bus) and writes go nowhere.
extern PORT_TRANSPORT PortTransport;

void SetPortTransport(const PORT_TRANSPORT& transport);

inline uint8_t PortIn(uint16_t port) { return PortTransport.in(PortTransport.context, port); }
inline void PortOut(uint16_t port, uint8_t value) {
    PortTransport.out(PortTransport.context, port, value);
}

// The run's accesses, in one call where the transport takes it.
inline void PortClockPasses(const PORT_CLOCK_PASSES& run) {
    if (PortTransport.passes != nullptr && PortTransport.passes(PortTransport.context, run)) {
        return;
    }
    uint16_t* samples = run.samples;
    for (int k = run.first; k < run.end; ++k) {
        PortOut(run.portA, run.low);
        if (samples != nullptr && (k & 1) != 0) {
            *samples = PortIn(run.portB);
            ++samples;
        }
        PortOut(run.portA, run.high);
    }
}
