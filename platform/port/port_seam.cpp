// The port seam's installed transport. Until start-up installs one, the
// card behaves like an empty ISA slot: reads float high, writes are lost.
#include "platform/port/portio.h"

namespace {

uint8_t FloatingBusIn(void* /*context*/, uint16_t /*port*/) { return 0xFF; }
void FloatingBusOut(void* /*context*/, uint16_t /*port*/, uint8_t /*value*/) {}

}  // namespace

PORT_TRANSPORT PortTransport = {FloatingBusIn, FloatingBusOut, nullptr};

void SetPortTransport(const PORT_TRANSPORT& transport) {
    // A transport without functions would crash on the first access; the
    // empty slot is the honest stand-in.
    if (transport.in == nullptr || transport.out == nullptr) {
        PortTransport = {FloatingBusIn, FloatingBusOut, nullptr};
        return;
    }
    PortTransport = transport;
}

void PortClockPassesFrom(const PORT_CLOCK_PASSES& run, int done) {
    VisitClockAccesses(run, done, PortClockAccesses(run), [](const PORT_CLOCK_ACCESS& access) {
        if (access.isOut) {
            PortOut(access.port, access.value);
        } else {
            *access.sample = PortIn(access.port);
        }
    });
}
