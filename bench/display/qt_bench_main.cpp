// Entry point of the benchmarks that draw or use the clipboard: the
// platform's application object on the offscreen platform unless the
// environment chooses another, then Google Benchmark as usual. Built with
// KARVO_BENCH_SCALE set, the windows are that many pixels to a dialog pixel,
// as on a high-resolution screen.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/win/testing.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef KARVO_BENCH_SCALE
    setenv("QT_SCALE_FACTOR", KARVO_BENCH_SCALE, 1);
#endif
    PlatformInit(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
