// A scripted stand-in for the card that records every access in order, and
// a virtual millisecond clock, for tests of the link's exact port traffic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PORT_ACCESS {
    bool isOut;
    uint16_t port;
    uint8_t value;
    bool isClockReading = false;  // a reading of the millisecond clock, not a port access
    bool operator==(const PORT_ACCESS&) const = default;
};

// Printed as the trace file shows it, so a failing comparison reads well.
std::string FormatAccess(const PORT_ACCESS& access);
void PrintTo(const PORT_ACCESS& access, std::ostream* os);

PORT_ACCESS Out(uint16_t port, uint8_t value);
PORT_ACCESS In(uint16_t port, uint8_t value);
PORT_ACCESS ClockReading();

// Reads of port C take the next scripted value (the last one repeats);
// port B reads give portB. Install puts it into the seam.
struct RECORDING_PORT {
    std::vector<uint8_t> portCScript{0x10};
    size_t portCNext = 0;
    uint8_t portB = 0;
    std::vector<PORT_ACCESS> log;

    void Install();
};

// Each reading returns now and then moves it on by stepMs. With a log, each
// reading is also recorded there, between the port accesses around it.
struct VIRTUAL_CLOCK {
    uint32_t now = 0;
    uint32_t stepMs = 1;
    uint32_t readings = 0;
    std::vector<PORT_ACCESS>* log = nullptr;

    void Install();
};

// Puts back the empty bus and the system clock.
void RestorePortAndClock();
