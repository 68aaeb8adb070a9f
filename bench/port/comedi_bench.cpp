// A readout's three runs of clock passes through the Comedi transport over
// a fake comedilib whose driver costs nothing: what the program itself
// spends building the lists of INSN_BITS (Arg 1) against making each access
// its own comedi_dio_bitfield2 (Arg 0). The kernel's share, one system call
// per list or per access, is measured in the guest.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/port/port_comedi.h"
#include "tests/platform/port/fake_comedi.h"

namespace {

constexpr uint16_t BASE = 0x300;
constexpr double ACCESSES_PER_READOUT = 5120 + 5120 + 8194;

void BM_ComediReadoutRuns(benchmark::State& state) {
    FakeComedi = FAKE_COMEDI{};
    FakeComedi.keepLog = false;
    COMEDI_PORT_FORM form;
    form.device = "/dev/comedi-fake";
    PORT_TRANSPORT transport;
    std::string device;
    std::string reason;
    std::string remedy;
    unsigned subdevice = 0;
    if (!OpenComediPort(form, BASE, &transport, &device, &subdevice, &reason, &remedy)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    if (state.range(0) == 0) {
        transport.passes = nullptr;
    }
    SetPortTransport(transport);
    std::vector<uint16_t> ch1(1024);
    std::vector<uint16_t> ch2(1024);
    for (auto _ : state) {
        PortClockPasses(PORT_CLOCK_PASSES{BASE, BASE + 1, 0x12, 0x16, 0, 2048, ch1.data()});
        PortClockPasses(PORT_CLOCK_PASSES{BASE, BASE + 1, 0x12, 0x16, 2048, 4096, ch2.data()});
        PortClockPasses(PORT_CLOCK_PASSES{BASE, BASE + 1, 0x12, 0x16, 4096, 8193, nullptr});
        benchmark::DoNotOptimize(ch2.back());
    }
    SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
    CloseComediPort();
    state.counters["per_access"] = benchmark::Counter(
        ACCESSES_PER_READOUT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (FakeComedi.badInsns != 0) {
        state.SkipWithError("an instruction was not INSN_BITS of two samples");
    }
}
BENCHMARK(BM_ComediReadoutRuns)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
