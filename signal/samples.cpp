// The program's data model: the channel buffers that a readout fills, the
// scale tables whose rows are the drop-down lists' selection indices, the
// current selections with their start values and the raw-to-volts rule.
#include "signal/samples.h"

uint16_t* Ch1Samples = nullptr;
uint16_t* Ch2Samples = nullptr;
POINT* TracePoints = nullptr;

// Every label is five characters; the trailing spaces keep the list column
// aligned and are shown as they are.
const TIME_DIV_ROW TimeDivTable[TIME_DIV_COUNT] = {
    {".2 s ", 0.2},       {".1 s ", 0.1},       {"50 ms", 0.05},       {"20 ms", 0.02},
    {"10 ms", 0.01},      {"5 ms ", 0.005},     {"2 ms ", 0.002},      {"1 ms ", 0.001},
    {".5 ms", 0.0005},    {".2 ms", 0.0002},    {".1 ms", 0.0001},     {"50 us", 0.00005},
    {"20 us", 0.00002},   {"10 us", 0.00001},   {"5 us ", 0.000005},   {"2 us ", 0.000002},
    {"1 us ", 0.000001},  {".5 us", 0.0000005}, {".2 us", 0.0000002},  {".1 us", 0.0000001},
};

const VOLT_DIV_ROW VoltDivTable[VOLT_DIV_COUNT] = {
    {"20 V", 20},   {"10 V", 10},    {"5 V", 5},       {"2 V", 2},
    {"1 V", 1},     {".5 V", 0.5},   {".2 V", 0.2},    {".1 V", 0.1},
    {"50 mV", 0.05}, {"20 mV", 0.02}, {"10 mV", 0.01}, {"5 mV", 0.005},
};

LPCSTR const ChannelModeLabels[CHANNEL_MODE_COUNT] = {"CH 1", "CH 2", "CH 12"};

int16_t TimeDivIndex = 4;  // "10 ms"
int16_t Ch1VoltIndex = 3;  // "2 V"
int16_t Ch2VoltIndex = 3;  // "2 V"
int16_t ChannelMode = CHANNEL_MODE_CH1;
int16_t AutoScanOn = 0;
int16_t BitBltOn = 1;

namespace {
// Single-precision constants promoted to double: both are exact, and 10 is
// the same divisor as the graticule's, so raw 0..255 spans ten divisions.
constexpr float RAW_SPAN_F = 255.0f;
constexpr float DIVISIONS_F = 10.0f;
}  // namespace

double SampleToVolts(uint16_t sample, double voltsPerDiv) {
    // The offset from the centre is a 16-bit signed difference, so a raw 0
    // gives -127 and not a huge unsigned value.
    const int16_t offset = static_cast<int16_t>(static_cast<int>(sample) - SAMPLE_CENTER);
    double volts = static_cast<double>(offset) / static_cast<double>(RAW_SPAN_F);
    volts = volts * voltsPerDiv;
    return volts * static_cast<double>(DIVISIONS_F);
}
