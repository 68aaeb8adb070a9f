// What the simulated instrument shows and how it answers: chosen once when
// the program starts and fixed for the run.
#pragma once

#include <cstdint>

constexpr int SIM_SAMPLE_COUNT = 1024;  // samples per channel in the instrument's memory

enum SIM_SIGNAL {
    SIM_SIGNAL_DEMO,      // channel 1 a sine, channel 2 a square wave, a little noise, moving
    SIM_SIGNAL_CONSTANT,  // every sample of both channels the same value
    SIM_SIGNAL_RAMP,      // channel 1 sample i = i mod 256, channel 2 = 255 - that
};

enum SIM_STATE {
    SIM_STATE_READY,      // holds a picture and answers every start pulse
    SIM_STATE_NOT_READY,  // RFR dark: holds no picture
    SIM_STATE_STUCK,      // the status keeps showing RFR after a start pulse
    SIM_STATE_HUNG,       // the status stays 0 after a start pulse; the transfer never ends
};

struct SIM_SETTINGS {
    uint16_t base = 0x300;  // first of the card's four port addresses
    SIM_SIGNAL signal = SIM_SIGNAL_DEMO;
    uint8_t constantValue = 0;  // the value of SIM_SIGNAL_CONSTANT
    SIM_STATE state = SIM_STATE_READY;
};
