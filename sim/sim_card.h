// The simulated card and instrument as one device at four port addresses:
// what the program's port seam reads and writes when no HM 305 is attached.
// It counts the protocol faults a real instrument would suffer from, so
// tests can show that the link causes none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port/portio.h"
#include "sim/hm305.h"
#include "sim/ppi8255.h"
#include "sim/sim_settings.h"

// Protocol faults seen so far; a correct link leaves all of them at zero.
struct SIM_FAULTS {
    uint32_t portBReadClockHigh = 0;   // port B read while CLOCK is high during a transfer
    uint32_t clockRiseEnableLow = 0;   // a rising CLOCK edge by a write that leaves ENABLE low
    uint32_t portAWriteNotOutput = 0;  // port A written while it is not an output
};

// Names of the start-up choices: "demo", "constant:V" (V 0..255), "ramp";
// "ready", "not-ready", "stuck", "hung". False (settings untouched) for
// anything else.
bool SimParseSignal(const std::string& name, SIM_SETTINGS* settings);
bool SimParseState(const std::string& name, SIM_SETTINGS* settings);

class SimCard {
public:
    explicit SimCard(const SIM_SETTINGS& settings);

    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);
    // Readout passes k = first..end-1, with the same effect as making each
    // pass's accesses through In and Out: Out(portA, low), on odd passes
    // (when samples is not nullptr) In(portB) into the next sample, then
    // Out(portA, high). False, with nothing done, for a run that is not the
    // clock pulses of a readout on the card: the caller makes its accesses.
    bool ClockPasses(uint16_t portA, uint16_t portB, uint8_t low, uint8_t high, int first, int end,
                     uint16_t* samples);

    const SIM_FAULTS& Faults() const { return faults_; }
    // Samples of the most recent transfer (SIM_SAMPLE_COUNT each).
    const uint8_t* LastCh1() const { return scope_.Ch1(); }
    const uint8_t* LastCh2() const { return scope_.Ch2(); }
    uint32_t TransfersStarted() const { return scope_.TransfersStarted(); }
    uint32_t TransfersCompleted() const { return scope_.TransfersCompleted(); }
    // The lines the instrument sees (port A's latch while it is an output).
    uint8_t InstrumentLines() const { return scope_.Lines(); }
    uint16_t Base() const { return base_; }

private:
    uint16_t base_;
    Ppi8255 ppi_;
    Hm305 scope_;
    SIM_FAULTS faults_;
};

// The card in the shape of the port seam's functions; card is a SimCard*.
uint8_t SimCardIn(void* card, uint16_t port);
void SimCardOut(void* card, uint16_t port, uint8_t value);
// The run's accesses made (all of them, or 0 where the card leaves it to go
// access by access).
int SimCardPasses(void* card, const PORT_CLOCK_PASSES& run);
