// Entry point of the benchmarks that draw or use the clipboard: the
// platform's application object on the offscreen platform unless the
// environment chooses another, then Google Benchmark as usual.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/win/testing.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PlatformInit(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
