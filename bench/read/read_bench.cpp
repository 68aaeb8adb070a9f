// karvo-read's cost per frame: whole runs of the program's own loop, link,
// formatting and write to /dev/null included, against the simulated
// instrument and against a transport that does nothing, for each format.
// On a real card the bus alone takes about 37 ms per readout.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "link/ppi.h"
#include "platform/port/portio.h"
#include "program/startup.h"
#include "read/options.h"
#include "read/output.h"
#include "read/run.h"
#include "signal/samples.h"

namespace {

constexpr uint64_t FRAMES_PER_RUN = 100;

uint16_t Ch1[SAMPLE_COUNT];
uint16_t Ch2[SAMPLE_COUNT];
POINT Points[SAMPLE_COUNT];

// Port C answers ready, clear, clear in turn: the ready test passes and each
// readout's wait ends at its first read. Port B gives a changing byte, so
// the numbers of a frame vary as a real picture's do.
struct NULL_CARD {
    uint32_t statusReads = 0;
    uint8_t data = 0;
};

uint8_t NullIn(void* context, uint16_t port) {
    auto* card = static_cast<NULL_CARD*>(context);
    if ((port & 3) == 2) {
        return (card->statusReads++ % 3 == 0) ? 0x10 : 0x00;
    }
    return card->data += 37;
}

void NullOut(void* /*context*/, uint16_t /*port*/, uint8_t /*value*/) {}

// Argument 0: the transport (0 the simulated card, 1 one that does nothing);
// argument 1: the format.
void BM_KarvoReadFrames(benchmark::State& state) {
    STARTUP_OPTIONS startup;
    std::string message;
    if (OpenStartupPort(startup, &message) != STARTUP_OK) {
        state.SkipWithError(message.c_str());
        return;
    }
    NULL_CARD nullCard;
    if (state.range(0) == 1) {
        SetPortTransport(PORT_TRANSPORT{NullIn, NullOut, &nullCard});
    }
    PpiBase = startup.base;
    Ch1Samples = Ch1;
    Ch2Samples = Ch2;
    TracePoints = Points;

    READ_OPTIONS options;
    options.frames = FRAMES_PER_RUN;
    options.format = static_cast<READ_FORMAT>(state.range(1));
    READ_OUTPUT output;
    output.fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    output.name = "/dev/null";
    FILE* messages = std::fopen("/dev/null", "w");
    const READ_RUN run = {&options, &output, messages, false, SYSTEM_READ_CLOCK};
    for (auto _ : state) {
        if (RunReadouts(run) != READ_DONE) {
            state.SkipWithError("the run did not end with exit code 0");
            break;
        }
    }
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(FRAMES_PER_RUN), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::fclose(messages);
    close(output.fd);
    CloseStartupPort();
}
BENCHMARK(BM_KarvoReadFrames)
    ->ArgNames({"null_transport", "format"})
    ->ArgsProduct({{0, 1}, {READ_FORMAT_TABLE, READ_FORMAT_CSV, READ_FORMAT_RAW}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
