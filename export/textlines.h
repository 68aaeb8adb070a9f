// The lines of the text table, shared by "Kopieren als Text" and karvo-read's
// table format so that both give the same bytes: the time of each row in
// milliseconds and the volts of the channels, each "%g" with its decimal
// point turned into a comma, tab-separated, every line ended by CR LF.
#pragma once

#include <cstdint>

constexpr int TEXT_ROWS = 1000;       // samples exported per channel
constexpr int TEXT_NUMBER_MAX = 13;   // characters of the longest "%g" ("-1.23457e+308")
constexpr int TEXT_LINE_MAX = 3 * TEXT_NUMBER_MAX + 4;  // three numbers, two tabs, CR LF
constexpr int TEXT_RAW_VALUES = 256;  // raw samples the instrument delivers

// Time of sample r in milliseconds at secondsPerDiv.
double TextTimeMs(int r, double secondsPerDiv);

// One number as it appears in the table.
struct TEXT_NUMBER {
    char text[TEXT_NUMBER_MAX + 1];
    uint8_t length;
};

// Every number a table of one scale can hold, formatted once: the time of
// each row and the volts of each raw value of both channels. A table is
// then a matter of copying, whatever the samples are.
struct TEXT_TABLE_SCALE {
    double ch1VoltsPerDiv;
    double ch2VoltsPerDiv;
    TEXT_NUMBER timeMs[TEXT_ROWS];
    TEXT_NUMBER ch1Volts[TEXT_RAW_VALUES];
    TEXT_NUMBER ch2Volts[TEXT_RAW_VALUES];
};

void PrepareTextTable(TEXT_TABLE_SCALE* scale, double ch1VoltsPerDiv, double ch2VoltsPerDiv,
                      double secondsPerDiv);

// Writes the TEXT_ROWS lines of channel mode (CH 1, CH 2, anything else
// both) for the buffers into out, which has room for TEXT_ROWS *
// TEXT_LINE_MAX bytes. Returns the bytes written; no terminator.
int WriteTextTable(char* out, const TEXT_TABLE_SCALE& scale, int mode, const uint16_t* ch1,
                   const uint16_t* ch2);
