// The bytes of one readout in each of karvo-read's formats: the table of
// "Kopieren als Text", CSV with the shortest numbers that read back exactly
// (decimal points and commas between fields, or decimal commas and ';'),
// or the raw bytes as the link read them.
#pragma once

#include <cstdint>
#include <string>

#include "export/textlines.h"
#include "read/options.h"

constexpr int CSV_NUMBER_MAX = 26;  // characters of the longest shortest double, quoted

struct CSV_NUMBER {
    char text[CSV_NUMBER_MAX + 1];
    uint8_t length;
};

// What a run's frames are written with, made once for its scale: every
// number a frame can hold is formatted beforehand.
struct FRAME_FORMAT {
    READ_FORMAT format;
    int16_t channelMode;
    bool numbered;  // several frames: CSV gets the frame and utc columns
    bool decimalComma;  // CSV numbers with ',' for the point
    char separator;     // between CSV fields: ',' or, with decimal commas, ';'
    double ch1VoltsPerDiv;
    double ch2VoltsPerDiv;
    TEXT_TABLE_SCALE table;
    CSV_NUMBER csvTimeMs[SAMPLE_COUNT];
    CSV_NUMBER csvCh1Volts[TEXT_RAW_VALUES];
    CSV_NUMBER csvCh2Volts[TEXT_RAW_VALUES];
};

void PrepareFrameFormat(FRAME_FORMAT* format, const READ_OPTIONS& options);

// What comes before the first frame (the CSV header line); appended to *out.
void FormatHeader(const FRAME_FORMAT& format, std::string* out);

// One frame appended to *out. frame counts from 0; utcMs is the start of its
// readout in milliseconds since 1970 (UTC).
void FormatFrame(const FRAME_FORMAT& format, uint64_t frame, int64_t utcMs, const uint16_t* ch1,
                 const uint16_t* ch2, std::string* out);

// "2026-12-23T20:14:15.123Z" into text (room for 32); returns the length.
int FormatUtc(char* text, int64_t utcMs);
