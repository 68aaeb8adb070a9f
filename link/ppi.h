// The lowest layer of the instrument link: the 8255 register map, the three
// control lines on port A with their program-wide shadow, the ready test on
// port C and the millisecond clock that the handshakes time out on.
#pragma once

#include <cstdint>

#include "platform/port/portio.h"

// First of the card's four port addresses as the card's jumpers leave it.
constexpr uint16_t PPI_DEFAULT_BASE = 0x300;
// First of the card's four port addresses now; a start-up setting (PCI 8255
// cards sit elsewhere), PPI_DEFAULT_BASE unless the start-up options say
// otherwise.
extern uint16_t PpiBase;

constexpr uint16_t PPI_PORT_A = 0;    // offset of port A: control lines to the instrument
constexpr uint16_t PPI_PORT_B = 1;    // offset of port B: data byte from the instrument
constexpr uint16_t PPI_PORT_C = 2;    // offset of port C: status from the instrument
constexpr uint16_t PPI_CONTROL = 3;   // offset of the control register: mode words, write only

constexpr uint8_t PPI_MODE_ALL_OUT = 0x80;  // mode 0, ports A, B and C all outputs
constexpr uint8_t PPI_MODE_LINK = 0x8B;     // mode 0, A output, B input, both halves of C input

constexpr uint8_t LINE_ENABLE = 0x02;  // high for the whole of a readout or reset sequence
constexpr uint8_t LINE_CLOCK = 0x04;   // pulsed once per readout pass and per reset pass
constexpr uint8_t LINE_START = 0x08;   // one low-high-low pulse opens each sequence

constexpr uint8_t STATUS_RFR = 0x10;  // port C: the instrument holds a picture (RFR lamp lit)

// Low byte: the value last meant for port A, which is never read back.
// PpiInit writes 0 to port A but leaves the shadow as it was.
extern uint16_t PortAShadow;

// Programs the 8255 for the link: 0x80, then 0x8B, then port A = 0.
void PpiInit();

// Sets (on != 0) or clears mask in the shadow, then writes the shadow's low
// byte to port A, every time, whether or not it changed. Inline: a readout
// makes 16386 of these calls back to back.
inline void SetControlLine(uint8_t mask, int on) {
    if (on) {
        PortAShadow = static_cast<uint16_t>(PortAShadow | mask);
    } else {
        PortAShadow = static_cast<uint16_t>(PortAShadow & ~mask);
    }
    PortOut(static_cast<uint16_t>(PpiBase + PPI_PORT_A), static_cast<uint8_t>(PortAShadow & 0xFF));
}

// One read of port C: 0 when not ready, STATUS_RFR when ready.
uint8_t IsScopeReady();

// Milliseconds from TOOLHELP's TimerCount (dwmsThisVM); only differences of
// two readings mean anything, and they are taken modulo 2^32.
uint32_t ElapsedMs();
