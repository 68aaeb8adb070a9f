// The readouts of one karvo-read run: the frames at their interval, the
// waits for a not-ready instrument, the data and pictures written, the
// progress line, the stop on SIGINT, SIGTERM or SIGHUP after the frame in progress,
// and the exit code that sums it up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "read/options.h"
#include "read/output.h"

// Time as the run sees it; tests put a virtual one in its place.
struct READ_CLOCK {
    uint64_t (*nowUs)(void* context);                  // monotonic microseconds
    int64_t (*utcMs)(void* context);                   // milliseconds since 1970, UTC
    void (*sleepUntilUs)(void* context, uint64_t us);  // may return early on a signal
    void* context;
};
extern const READ_CLOCK SYSTEM_READ_CLOCK;

// Longest time between two questions to a not-ready instrument, as AutoScan asks.
constexpr uint32_t NOT_READY_POLL_MS = 10;

struct READ_RUN {
    const READ_OPTIONS* options;
    READ_OUTPUT* output;
    FILE* messages;  // standard error
    bool progress;   // messages go to a terminal: keep a progress line there
    READ_CLOCK clock;
};

// SIGINT, SIGTERM and SIGHUP ask the run to stop (a second one ends the program at
// once, but never inside a frame's write); SIGPIPE and SIGXFSZ are ignored so
// that a closed pipe or a file-size limit is a write error.
void InstallReadSignals();
// Forgets the stop a signal asked for.
void ClearReadStop();

// Whether the files of each frame (the session file, the PNG) can be made,
// looked at for the first frame's names before the run: false with one line.
bool CheckFrameFiles(const READ_OPTIONS& options, std::string* message);

// Reads into Ch1Samples and Ch2Samples, which the caller has set.
int RunReadouts(const READ_RUN& run);
