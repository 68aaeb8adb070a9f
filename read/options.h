// karvo-read's own options, taken beside the start-up options: how many
// readouts and how often, the channels and scale of the numbers, the format
// and destination of the data, the screen picture, the reset, and how long
// to wait for a not-ready instrument.
#pragma once

#include <cstdint>
#include <string>

#include "program/startup.h"
#include "signal/samples.h"

enum READ_FORMAT {
    READ_FORMAT_TABLE,  // the bytes of "Kopieren als Text"
    READ_FORMAT_CSV,    // RFC 4180 with decimal points, or ';' and decimal commas
    READ_FORMAT_RAW,    // the 2048 bytes as read
    READ_FORMAT_SR,     // a sigrok session file of each frame, in files of their own
};

// Exit codes of karvo-read; 0, 1 and 2 are those of the start-up stage.
constexpr int READ_DONE = STARTUP_OK;
constexpr int READ_FAILED = STARTUP_CANNOT_OPEN;  // port, trace or output
constexpr int READ_BAD_OPTION = STARTUP_BAD_OPTION;
constexpr int READ_NOT_READY = 3;
constexpr int READ_WAITS_TIMED_OUT = 4;  // frames whose wait for the instrument ran out
constexpr int READ_STOPPED_SIGINT = 128 + 2;
constexpr int READ_STOPPED_SIGTERM = 128 + 15;
constexpr int READ_STOPPED_SIGHUP = 128 + 1;  // the terminal went away

constexpr uint32_t READ_INTERVAL_MAX_MS = 86400000;  // a day
constexpr double READ_TIMEOUT_MAX_S = 86400.0;       // a day

struct READ_OPTIONS {
    uint64_t frames = 1;      // 0: until interrupted
    uint32_t intervalMs = 0;  // start to start; 0: as fast as the link goes
    int16_t channelMode = CHANNEL_MODE_BOTH;
    int16_t ch1VoltIndex = Ch1VoltIndex;  // the dialog's start values
    int16_t ch2VoltIndex = Ch2VoltIndex;
    int16_t timeDivIndex = TimeDivIndex;
    READ_FORMAT format = READ_FORMAT_TABLE;
    bool decimalComma = false;  // CSV: ';' between fields, ',' in numbers
    std::string output;       // empty or "-": standard output; --format sr: the files' name, as png
    std::string png;          // empty: no picture
    bool blackWhite = false;
    int focus = 1;            // trace width in pixels
    bool reset = false;
    uint64_t timeoutMs = 0;   // 0: never give up (with more than one frame)
    bool acceptTimeouts = false;
    // Options that mean nothing without a readout or a picture, as given,
    // for the message when they are used with --reset or without --png.
    std::string readoutOption;
    std::string pictureOption;
};

// The parse function of STARTUP_EXTRA_OPTIONS; context is a READ_OPTIONS*.
int ParseReadOption(int argc, char** argv, int* i, void* context, std::string* message);

// Checks the options against each other once all are read: STARTUP_OK, or
// STARTUP_BAD_OPTION with one line in *message.
int CheckReadOptions(const READ_OPTIONS& options, std::string* message);

// Whether the run has more than one frame (numbered frames, waiting).
inline bool ReadsSeveralFrames(const READ_OPTIONS& options) { return options.frames != 1; }

// The PNG or session file name of a frame: the one %d replaced by the
// frame number, %% by %.
std::string PictureName(const std::string& pattern, uint64_t frame);

// The text of --help: the start-up options, karvo-read's own, the labels and
// the exit codes.
std::string ReadUsage(const char* programName);
