// The recording card and the virtual clock behind the link tests.
#include "tests/link/recording_port.h"

#include <cstdio>
#include <ostream>

#include "platform/port/clock.h"
#include "platform/port/portio.h"

namespace {

// Callbacks that answer port accesses and clock readings from test objects, with helpers that
// build and print log entries. Install passes the object's own address as context, and each
// callback casts it back to reach the script, log or time. The object must therefore stay alive
// and in place while its callbacks are in use.
uint8_t RecordingIn(void* context, uint16_t port) {
    auto* card = static_cast<RECORDING_PORT*>(context);
    uint8_t value = 0xFF;
    // The low two bits pick the register, so a moved base works too: 0xE002 & 3 is 2.
    if ((port & 3) == 2) {
        // The script must hold at least one value.
        value = card->portCScript[card->portCNext];
        if (card->portCNext + 1 < card->portCScript.size()) {
            ++card->portCNext;
        }
    } else if ((port & 3) == 1) {
        value = card->portB;
    }
    card->log.push_back(PORT_ACCESS{false, port, value});
    return value;
}

void RecordingOut(void* context, uint16_t port, uint8_t value) {
    static_cast<RECORDING_PORT*>(context)->log.push_back(PORT_ACCESS{true, port, value});
}

uint32_t VirtualMs(void* context) {
    auto* clock = static_cast<VIRTUAL_CLOCK*>(context);
    // Taken before the step, which wraps at 32 bits: 0xFFFFFFFF with stepMs 1 is followed by 0.
    const uint32_t reading = clock->now;
    clock->now += clock->stepMs;
    ++clock->readings;
    if (clock->log != nullptr) {
        clock->log->push_back(ClockReading());
    }
    return reading;
}

}  // namespace

std::string FormatAccess(const PORT_ACCESS& access) {
    if (access.isClockReading) {
        return "clock reading";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s 0x%x 0x%02x", access.isOut ? "out" : "in", access.port,
                  access.value);
    return text;
}

void PrintTo(const PORT_ACCESS& access, std::ostream* os) { *os << FormatAccess(access); }

PORT_ACCESS Out(uint16_t port, uint8_t value) { return PORT_ACCESS{true, port, value}; }
PORT_ACCESS In(uint16_t port, uint8_t value) { return PORT_ACCESS{false, port, value}; }
// Fixed zeros for port and value let any two clock readings compare equal.
PORT_ACCESS ClockReading() { return PORT_ACCESS{false, 0, 0, true}; }

void RECORDING_PORT::Install() { SetPortTransport(PORT_TRANSPORT{RecordingIn, RecordingOut, this}); }

void VIRTUAL_CLOCK::Install() { SetMillisecondClock(VirtualMs, this); }

void RestorePortAndClock() {
    SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
    SetMillisecondClock(nullptr, nullptr);
}
