// The harness: main's steps in order, with the output on a memory file,
// standard error on a memory stream and the clocks virtual.
#include "tests/read/read_harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "link/ppi.h"
#include "link/scope.h"
#include "platform/port/clock.h"
#include "program/startup.h"
#include "read/options.h"
#include "signal/samples.h"

namespace {

// Runs the readout program inside the test process by borrowing its global state and putting it
// back afterwards. Arguments are parsed first, then the port is opened, and only then are the
// sample and trace pointers aimed at the static buffers here and RunReadouts started. The clock
// callbacks all work on one VIRTUAL_TIME, so frame times, sleeps and link waits agree. Buffers and
// globals are shared by the whole process, so one run must end before the next begins.
uint16_t HarnessCh1[SAMPLE_COUNT];
uint16_t HarnessCh2[SAMPLE_COUNT];
POINT HarnessPoints[SAMPLE_COUNT];

uint64_t VirtualNowUs(void* context) { return static_cast<VIRTUAL_TIME*>(context)->nowUs; }

// Derived from the same counter as the sleeps: nowUs 1250000 gives utcStartMs + 1250.
int64_t VirtualUtcMs(void* context) {
    const auto* time = static_cast<VIRTUAL_TIME*>(context);
    return time->utcStartMs + static_cast<int64_t>(time->nowUs / 1000);
}

void VirtualSleepUntilUs(void* context, uint64_t us) {
    auto* time = static_cast<VIRTUAL_TIME*>(context);
    time->sleeps.push_back(us);
    // A time already past is recorded but never moves the clock back.
    if (us > time->nowUs) {
        time->nowUs = us;
    }
    if (time->onSleep) {
        time->onSleep(time);
    }
}

// Each reading costs linkStepUs, so a polling loop makes its own time pass: at 100 us a step, 2000
// ms are over after 20000 readings.
uint32_t VirtualLinkMs(void* context) {
    auto* time = static_cast<VIRTUAL_TIME*>(context);
    time->nowUs += time->linkStepUs;
    ++time->linkReadings;
    if (time->onLinkClock) {
        time->onLinkClock(time);
    }
    return static_cast<uint32_t>(time->nowUs / 1000);
}

std::string ReadAll(int fd) {
    std::string text;
    // Writing through this descriptor left its offset at the end, where a read would return
    // nothing.
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

}  // namespace

int ParseArgs(const std::vector<std::string>& args, STARTUP_OPTIONS* options, READ_OPTIONS* readOptions,
              std::string* message) {
    std::vector<std::string> storage = {"karvo-read"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        // These pointers reach into storage, which must not grow or change from here on.
        argv.push_back(arg.data());
    }
    // The closing null is not counted in argc: one argument gives argc 2 and three entries.
    argv.push_back(nullptr);
    const STARTUP_EXTRA_OPTIONS extra = {ParseReadOption, readOptions, "karvo-read"};
    const int parsed = ParseStartupOptions(static_cast<int>(storage.size()), argv.data(), options, message, &extra);
    // The read options are checked as a whole only once every argument has parsed.
    return parsed != STARTUP_OK ? parsed : CheckReadOptions(*readOptions, message);
}

READ_RESULT RunKarvoRead(const std::vector<std::string>& args, VIRTUAL_TIME* time, int outputFd) {
    READ_RESULT result;
    STARTUP_OPTIONS options;
    READ_OPTIONS readOptions;
    std::string message;
    result.code = ParseArgs(args, &options, &readOptions, &message);
    if (result.code != STARTUP_OK) {
        result.messages = message;
        return result;
    }
    if (OpenStartupPort(options, &message) != STARTUP_OK) {
        result.code = READ_FAILED;
        result.messages = message;
        return result;
    }
    // Both returns above come before any global is replaced, so they have nothing to restore.
    PpiBase = options.base;
    PortAShadow = 0;
    uint16_t* const savedCh1 = Ch1Samples;
    uint16_t* const savedCh2 = Ch2Samples;
    POINT* const savedPoints = TracePoints;
    Ch1Samples = HarnessCh1;
    Ch2Samples = HarnessCh2;
    TracePoints = HarnessPoints;

    VIRTUAL_TIME ownTime;
    VIRTUAL_TIME* clockTime = time != nullptr ? time : &ownTime;
    SetMillisecondClock(VirtualLinkMs, clockTime);
    const int memoryFd = memfd_create("karvo-read-output", MFD_CLOEXEC);
    READ_OUTPUT output;
    output.fd = outputFd != -1 ? outputFd : memoryFd;
    output.name = outputFd != -1 ? "the test's output" : "standard output";
    char* messages = nullptr;
    size_t messagesSize = 0;
    FILE* messageStream = open_memstream(&messages, &messagesSize);

    InstallReadSignals();
    ClearReadStop();
    const READ_RUN run = {&readOptions, &output, messageStream, false,
                          READ_CLOCK{VirtualNowUs, VirtualUtcMs, VirtualSleepUntilUs, clockTime}};
    result.code = RunReadouts(run);
    ClearReadStop();

    // Closing flushes the stream and settles messages and messagesSize; the buffer is then ours to
    // free.
    std::fclose(messageStream);
    result.messages.assign(messages, messagesSize);
    std::free(messages);
    if (outputFd == -1) {
        result.output = ReadAll(memoryFd);
    }
    close(memoryFd);
    // The clock may be ownTime, which ends with this call, so the link must let go of it first.
    SetMillisecondClock(nullptr, nullptr);
    CloseStartupPort();
    Ch1Samples = savedCh1;
    Ch2Samples = savedCh2;
    TracePoints = savedPoints;
    return result;
}

// Calls AcquireScan directly, without the virtual clock; ch1 and ch2 must each have room for a
// full scan.
void ReadFreshCard(const std::vector<std::string>& args, uint16_t* ch1, uint16_t* ch2) {
    STARTUP_OPTIONS options;
    READ_OPTIONS readOptions;
    std::string message;
    if (ParseArgs(args, &options, &readOptions, &message) != STARTUP_OK ||
        OpenStartupPort(options, &message) != STARTUP_OK) {
        std::abort();  // the tests give only good start-up options here
    }
    PpiBase = options.base;
    PortAShadow = 0;
    uint16_t* const savedCh1 = Ch1Samples;
    uint16_t* const savedCh2 = Ch2Samples;
    Ch1Samples = ch1;
    Ch2Samples = ch2;
    AcquireScan();
    Ch1Samples = savedCh1;
    Ch2Samples = savedCh2;
    CloseStartupPort();
}
