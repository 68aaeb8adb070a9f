// The pictures the simulated instrument holds: the demo's moving sine and
// square wave with a little deterministic noise, a constant, or a ramp.
#pragma once

#include <cstdint>

#include "sim/sim_settings.h"

struct SIM_SIGNAL_SOURCE {
    SIM_SIGNAL kind;
    uint8_t constantValue;
    uint32_t phase;      // demo: advances once per picture, in sine-table steps
    uint32_t noiseState; // xorshift32 state: the same run gives the same noise
};

void SimSignalInit(SIM_SIGNAL_SOURCE* source, const SIM_SETTINGS& settings);

// Writes the next picture (SIM_SAMPLE_COUNT samples per channel).
void SimSignalFill(SIM_SIGNAL_SOURCE* source, uint8_t* ch1, uint8_t* ch2);
