// The program's data model: the two channel buffers that a readout fills,
// the scratch points of a trace, the scale tables behind the drop-down lists,
// the current selections and the conversion of a raw sample to volts.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

constexpr int SAMPLE_COUNT = 1024;       // samples per channel in the instrument's memory
constexpr uint16_t SAMPLE_CENTER = 127;  // raw value that stands for 0 V

// Raw samples 0..255, zero-extended; set by the start-up to its data blocks.
extern uint16_t* Ch1Samples;
extern uint16_t* Ch2Samples;
// Scratch device points of one trace drawing (SAMPLE_COUNT of them).
extern POINT* TracePoints;

struct TIME_DIV_ROW {
    LPCSTR label;    // exactly five characters, trailing space included
    double seconds;  // per division
};
struct VOLT_DIV_ROW {
    LPCSTR label;
    double volts;    // per division
};

constexpr int TIME_DIV_COUNT = 20;
constexpr int VOLT_DIV_COUNT = 12;
constexpr int CHANNEL_MODE_COUNT = 3;

extern const TIME_DIV_ROW TimeDivTable[TIME_DIV_COUNT];
extern const VOLT_DIV_ROW VoltDivTable[VOLT_DIV_COUNT];
extern LPCSTR const ChannelModeLabels[CHANNEL_MODE_COUNT];

// Channel modes (rows of ChannelModeLabels).
constexpr int16_t CHANNEL_MODE_CH1 = 0;
constexpr int16_t CHANNEL_MODE_CH2 = 1;
constexpr int16_t CHANNEL_MODE_BOTH = 2;

// Current selections; start values seed the controls when the dialog opens.
extern int16_t TimeDivIndex;   // 4: "10 ms"
extern int16_t Ch1VoltIndex;   // 3: "2 V"
extern int16_t Ch2VoltIndex;   // 3: "2 V"
extern int16_t ChannelMode;    // 0: "CH 1"
extern int16_t AutoScanOn;     // 0: off
extern int16_t BitBltOn;       // 1: paint off-screen first

// (sample - 127) / 255 * voltsPerDiv * 10, in that order: full raw range over ten divisions.
double SampleToVolts(uint16_t sample, double voltsPerDiv);
