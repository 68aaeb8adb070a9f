// Picture generation for the simulated instrument. The demo uses a sine
// table made once, so a new picture costs a few table look-ups per sample
// and no allocation: the AutoScan timer asks for two every 10 ms.
#include "sim/sim_signal.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t SINE_STEPS = 1024;        // table entries per period
constexpr int CH1_PERIODS = 3;               // sine periods across the 1024 samples
constexpr int CH2_PERIODS = 7;               // square periods across the 1024 samples
constexpr double CH1_AMPLITUDE = 90.0;       // raw units either side of the centre
constexpr int CH2_AMPLITUDE = 60;            // raw units either side of the centre
constexpr int CENTER = 127;                  // raw value of 0 V
constexpr uint32_t PHASE_STEP = 23;          // table steps the picture moves per transfer
constexpr uint32_t NOISE_SEED = 0x2545F491u; // any non-zero seed
constexpr int NOISE_SPAN = 7;                // noise is -3..+3 raw units

const std::array<int16_t, SINE_STEPS>& SineTable() {
    static const std::array<int16_t, SINE_STEPS> table = [] {
        std::array<int16_t, SINE_STEPS> t{};
        for (uint32_t i = 0; i < SINE_STEPS; ++i) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / SINE_STEPS;
            t[i] = static_cast<int16_t>(std::lround(CH1_AMPLITUDE * std::sin(angle)));
        }
        return t;
    }();
    return table;
}

int Noise(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return static_cast<int>(x % NOISE_SPAN) - NOISE_SPAN / 2;
}

uint8_t ClampRaw(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void FillDemo(SIM_SIGNAL_SOURCE* source, uint8_t* ch1, uint8_t* ch2) {
    const int16_t* sine = SineTable().data();
    const uint32_t phase = source->phase;
    // The noise state stays in a register: a store of a sample byte could
    // be a store into the source, as far as the compiler knows.
    uint32_t noise = source->noiseState;
    for (uint32_t i = 0; i < SIM_SAMPLE_COUNT; ++i) {
        const uint32_t step1 = (i * CH1_PERIODS + phase) % SINE_STEPS;
        ch1[i] = ClampRaw(CENTER + sine[step1] + Noise(&noise));
        const uint32_t step2 = (i * CH2_PERIODS + 2 * phase) % SINE_STEPS;
        const int level = step2 < SINE_STEPS / 2 ? CH2_AMPLITUDE : -CH2_AMPLITUDE;
        ch2[i] = ClampRaw(CENTER + level + Noise(&noise));
    }
    source->noiseState = noise;
    source->phase = (phase + PHASE_STEP) % SINE_STEPS;
}

}  // namespace

void SimSignalInit(SIM_SIGNAL_SOURCE* source, const SIM_SETTINGS& settings) {
    source->kind = settings.signal;
    source->constantValue = settings.constantValue;
    source->phase = 0;
    source->noiseState = NOISE_SEED;
    if (settings.signal == SIM_SIGNAL_DEMO) {
        SineTable();  // made now rather than inside the first readout
    }
}

void SimSignalFill(SIM_SIGNAL_SOURCE* source, uint8_t* ch1, uint8_t* ch2) {
    switch (source->kind) {
    case SIM_SIGNAL_DEMO:
        FillDemo(source, ch1, ch2);
        return;
    case SIM_SIGNAL_CONSTANT:
        for (int i = 0; i < SIM_SAMPLE_COUNT; ++i) {
            ch1[i] = source->constantValue;
            ch2[i] = source->constantValue;
        }
        return;
    case SIM_SIGNAL_RAMP:
        for (int i = 0; i < SIM_SAMPLE_COUNT; ++i) {
            ch1[i] = static_cast<uint8_t>(i % 256);
            ch2[i] = static_cast<uint8_t>(255 - i % 256);
        }
        return;
    }
}
