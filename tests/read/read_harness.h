// karvo-read in the test process: its options parsed from an argument list
// as main parses them, the transport opened by the start-up stage, the
// readouts run on a virtual clock, and what went to the output and to
// standard error collected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program/startup.h"
#include "read/options.h"
#include "read/run.h"

// Options as main reads them: the code of a bad option with its message,
// else STARTUP_OK.
int ParseArgs(const std::vector<std::string>& args, STARTUP_OPTIONS* options, READ_OPTIONS* readOptions,
              std::string* message);

// Time that moves only when the run sleeps (to exactly the time it asked
// for) and by a little on each reading of the link's millisecond counter,
// so that a 2000 ms wait of the link ends without waiting.
struct VIRTUAL_TIME {
    uint64_t nowUs = 1000000;
    int64_t utcStartMs = 1798056000000;  // 2026-12-23T20:00:00.000Z at nowUs 0
    uint64_t linkStepUs = 100;           // added at each link clock reading
    std::vector<uint64_t> sleeps;        // the times asked for, in order
    std::function<void(VIRTUAL_TIME*)> onSleep;  // after each sleep (to raise a signal)
    uint64_t linkReadings = 0;                    // of the link's millisecond counter
    std::function<void(VIRTUAL_TIME*)> onLinkClock;  // at each of them
};

struct READ_RESULT {
    int code = -1;
    std::string output;    // what went to the output descriptor
    std::string messages;  // what went to standard error
};

// Runs karvo-read with args (without the program name). outputFd, when not
// -1, is used instead of a private memory file, and output stays empty.
READ_RESULT RunKarvoRead(const std::vector<std::string>& args, VIRTUAL_TIME* time = nullptr,
                         int outputFd = -1);

// The samples of one readout from a fresh simulated card of these
// start-up options, as AcquireScan stores them.
void ReadFreshCard(const std::vector<std::string>& args, uint16_t* ch1, uint16_t* ch2);
