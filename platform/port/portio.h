// The one seam through which the program reaches the interface card: a byte
// read and a byte write at a port address. Which transport carries them (the
// simulated card, a port file, direct port instructions) is chosen at start;
// every transport sees the same accesses in the same order.
#pragma once

#include <cstdint>

struct PORT_TRANSPORT {
    uint8_t (*in)(void* context, uint16_t port);
    void (*out)(void* context, uint16_t port, uint8_t value);
    void* context;
};

// The transport in use. Until one is installed, reads give 0xFF (a floating
// ISA bus) and writes go nowhere.
extern PORT_TRANSPORT PortTransport;

void SetPortTransport(const PORT_TRANSPORT& transport);

inline uint8_t PortIn(uint16_t port) { return PortTransport.in(PortTransport.context, port); }
inline void PortOut(uint16_t port, uint8_t value) {
    PortTransport.out(PortTransport.context, port, value);
}
