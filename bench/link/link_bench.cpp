// The cost of a scan: against the simulated instrument (what AutoScan pays
// every tick when no HM 305 is attached) and against a transport that does
// nothing, which leaves the link's own cost per port access.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/ppi.h"
#include "link/scope.h"
#include "platform/port/portio.h"
#include "signal/samples.h"
#include "sim/sim_card.h"

namespace {

// Port accesses of one AcquireScan whose waits end at their first status
// read: PpiInit 3 and the ready test 1, then per readout 5 line writes for
// enable and the start pulse, 1 status read, 2 x 8193 clock writes and 2048
// port-B reads.
constexpr double ACCESSES_PER_SCAN = 4 + 2 * (5 + 1 + 2 * 8193 + 2048);

// A scan reads port C three times: the ready test, then once per wait. Port
// C answers ready, clear, clear in turn, so the ready test passes and each
// wait ends at its first read; everything else reads 0 and writes go nowhere.
struct NULL_CARD {
    uint32_t statusReads = 0;
};

uint8_t NullIn(void* context, uint16_t port) {
    if ((port & 3) != 2) {
        return 0;
    }
    auto* card = static_cast<NULL_CARD*>(context);
    return (card->statusReads++ % 3 == 0) ? 0x10 : 0x00;
}

void NullOut(void* /*context*/, uint16_t /*port*/, uint8_t /*value*/) {}

struct BUFFERS {
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(SAMPLE_COUNT);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(SAMPLE_COUNT);
    BUFFERS() {
        Ch1Samples = ch1.data();
        Ch2Samples = ch2.data();
        PortAShadow = 0;
    }
    ~BUFFERS() {
        Ch1Samples = nullptr;
        Ch2Samples = nullptr;
        SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
    }
};

void ReportPerAccess(benchmark::State& state) {
    state.counters["per_access"] = benchmark::Counter(ACCESSES_PER_SCAN, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_AcquireScanNullTransport(benchmark::State& state) {
    BUFFERS buffers;
    NULL_CARD card;
    SetPortTransport(PORT_TRANSPORT{NullIn, NullOut, &card});
    for (auto _ : state) {
        benchmark::DoNotOptimize(AcquireScan());
        benchmark::DoNotOptimize(Ch1Samples[SAMPLE_COUNT - 1]);
    }
    ReportPerAccess(state);
}
BENCHMARK(BM_AcquireScanNullTransport)->Unit(benchmark::kMicrosecond);

// The card as the program installs it (runs of passes whole, state.range(0)
// 1) or access by access (0).
void BM_AcquireScanSimulator(benchmark::State& state) {
    BUFFERS buffers;
    SIM_SETTINGS settings;  // the demo picture, ready
    SimCard card(settings);
    SetPortTransport(PORT_TRANSPORT{SimCardIn, SimCardOut, &card, state.range(0) != 0 ? SimCardPasses : nullptr});
    for (auto _ : state) {
        if (AcquireScan() != TRUE) {
            state.SkipWithError("the simulated instrument was not ready");
            break;
        }
        benchmark::DoNotOptimize(Ch1Samples[SAMPLE_COUNT - 1]);
    }
    if (card.Faults().portBReadClockHigh + card.Faults().clockRiseEnableLow + card.Faults().portAWriteNotOutput != 0) {
        state.SkipWithError("the link caused protocol faults");
    }
    ReportPerAccess(state);
}
BENCHMARK(BM_AcquireScanSimulator)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
