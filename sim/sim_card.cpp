// The card at its four port addresses: decodes the address, passes each
// access to the 8255, hands port A's pins to the instrument and counts the
// protocol faults. A readout's runs of clock passes come in one call each
// (ClockPasses); a run the card does not take whole goes access by access,
// some 37000 to a scan within the AutoScan tick's 2 ms, so an access is
// kept to a few comparisons.
#include "sim/sim_card.h"

#include <cstdlib>

namespace {

constexpr uint16_t OFFSET_A = 0;        // port A: lines to the instrument
constexpr uint16_t OFFSET_B = 1;        // port B: the instrument's data byte
constexpr uint16_t OFFSET_C = 2;        // port C: the instrument's status
constexpr uint16_t OFFSET_CONTROL = 3;  // control register, write only
constexpr uint8_t FLOATING_BUS = 0xFF;  // what a read that nothing answers gives

}  // namespace

SimCard::SimCard(const SIM_SETTINGS& settings) : base_(settings.base), scope_(settings) {}

uint8_t SimCard::In(uint16_t port) {
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    switch (offset) {
    case OFFSET_A:
        return ppi_.ReadA(FLOATING_BUS);
    case OFFSET_B:
        // The data byte changes on the rising clock edge; reading it with the
        // clock high races the instrument.
        if (scope_.Transferring() && (scope_.Lines() & SIM_LINE_CLOCK) != 0) {
            ++faults_.portBReadClockHigh;
        }
        return ppi_.ReadB(scope_.Data());
    case OFFSET_C:
        return ppi_.ReadC(scope_.Status());
    default:
        return FLOATING_BUS;  // the control register cannot be read in mode 0
    }
}

void SimCard::Out(uint16_t port, uint8_t value) {
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    // Port A first: the clock's port, written on every edge of a run that
    // goes access by access.
    if (offset == OFFSET_A) {
        if (!ppi_.AIsOutput()) {
            ++faults_.portAWriteNotOutput;
            ppi_.WriteA(value);  // only the latch; the pins stay undriven
            return;
        }
        ppi_.WriteA(value);
        if (scope_.SetLines(value).clockRoseEnableLow) {
            ++faults_.clockRiseEnableLow;
        }
        return;
    }
    switch (offset) {
    case OFFSET_B:
        ppi_.WriteB(value);
        return;
    case OFFSET_C:
        ppi_.WriteC(value);  // port C's pins are not wired to the instrument's inputs
        return;
    case OFFSET_CONTROL:
        ppi_.Control(value);
        if (scope_.SetLines(ppi_.PinsA()).clockRoseEnableLow) {
            ++faults_.clockRiseEnableLow;
        }
        return;
    default:
        return;  // outside the card
    }
}

// A readout's run on port A and port B that only pulses the clock, as every
// run of the link does, takes one call into the instrument. Anything else
// (another port, port A not an output, lines that would start or end a
// sequence) is left to go access by access.
bool SimCard::ClockPasses(uint16_t portA, uint16_t portB, uint8_t low, uint8_t high, int first, int end,
                          uint16_t* samples) {
    if (static_cast<uint16_t>(portA - base_) != OFFSET_A || static_cast<uint16_t>(portB - base_) != OFFSET_B ||
        !ppi_.AIsOutput() || !scope_.PulsesOnlyClock(low, high)) {
        return false;
    }
    if (first < end) {
        // Each read comes with the clock low, so none races the instrument.
        scope_.ClockPulses(high, first, end, samples, !ppi_.BIsOutput(), ppi_.ReadB(0));
        ppi_.WriteA(high);
    }
    return true;
}

uint8_t SimCardIn(void* card, uint16_t port) { return static_cast<SimCard*>(card)->In(port); }

void SimCardOut(void* card, uint16_t port, uint8_t value) {
    static_cast<SimCard*>(card)->Out(port, value);
}

int SimCardPasses(void* card, const PORT_CLOCK_PASSES& run) {
    return static_cast<SimCard*>(card)->ClockPasses(run.portA, run.portB, run.low, run.high, run.first, run.end,
                                                    run.samples)
               ? PortClockAccesses(run)
               : 0;
}

bool SimParseSignal(const std::string& name, SIM_SETTINGS* settings) {
    if (name == "demo") {
        settings->signal = SIM_SIGNAL_DEMO;
        return true;
    }
    if (name == "ramp") {
        settings->signal = SIM_SIGNAL_RAMP;
        return true;
    }
    const std::string prefix = "constant:";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value > 255) {
        return false;
    }
    settings->signal = SIM_SIGNAL_CONSTANT;
    settings->constantValue = static_cast<uint8_t>(value);
    return true;
}

bool SimParseState(const std::string& name, SIM_SETTINGS* settings) {
    static const struct {
        const char* name;
        SIM_STATE state;
    } STATES[] = {
        {"ready", SIM_STATE_READY},
        {"not-ready", SIM_STATE_NOT_READY},
        {"stuck", SIM_STATE_STUCK},
        {"hung", SIM_STATE_HUNG},
    };
    for (const auto& entry : STATES) {
        if (name == entry.name) {
            settings->state = entry.state;
            return true;
        }
    }
    return false;
}
