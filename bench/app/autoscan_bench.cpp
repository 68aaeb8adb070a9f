// AutoScan against the simulated instrument: the main dialog with its 10 ms
// timer running for a second at a time, counting the ticks it handles (each
// one two readouts, the paint and the labels) against the 100 the timer
// asks for, and the CPU time each tick costs; and one tick alone, in "CH 1"
// and in "CH 12". The _2x build runs them at twice the pixels.
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>

#include "app/ids.h"
#include "app/maindlg.h"
#include "program/startup.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "res/resources.h"
#include "signal/samples.h"

namespace {

constexpr int RUN_MS = 1000;            // one sustained run
constexpr double TICKS_ASKED_PER_S = 100.0;  // the 10 ms timer

uint16_t BenchCh1[SAMPLE_COUNT];
uint16_t BenchCh2[SAMPLE_COUNT];
POINT BenchPoints[SAMPLE_COUNT];
long TicksHandled = 0;

// The main dialog's own procedure, with the timer ticks counted on the way.
BOOL CountingDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        ++TicksHandled;
    }
    return MainDlgProc(hDlg, message, wParam, lParam);
}

double ProcessCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The simulated card with the moving demo picture, and the main dialog with
// AutoScan switched on as the user would. nullptr with a reason on failure.
HWND StartMainDialog(benchmark::State& state) {
    STARTUP_OPTIONS options;
    options.port = "sim";
    options.simSignal = "demo";
    std::string message;
    if (OpenStartupPort(options, &message) != STARTUP_OK) {
        state.SkipWithError(("the simulated card did not open: " + message).c_str());
        return nullptr;
    }
    Ch1Samples = BenchCh1;
    Ch2Samples = BenchCh2;
    TracePoints = BenchPoints;
    const HWND hDlg = CreateDialog(RegisterModule(&KarvoResources), "KARVO", nullptr, CountingDlgProc);
    if (!hDlg) {
        CloseStartupPort();
        state.SkipWithError("the main dialog could not be made");
        return nullptr;
    }
    ClickControl(GetDlgItem(hDlg, IDC_AUTOSCAN));
    PumpMessages(50);  // the first showing: from here on the panel is drawn into the window
    return hDlg;
}

void StopMainDialog(HWND hDlg) {
    DestroyWindow(hDlg);
    AutoScanOn = 0;
    CloseStartupPort();
}

void BM_AutoScanSustained(benchmark::State& state) {
    const HWND hDlg = StartMainDialog(state);
    if (!hDlg) {
        return;
    }
    long ticks = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const long ticksBefore = TicksHandled;
        const double cpuBefore = ProcessCpuSeconds();
        PumpMessages(RUN_MS);
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        ticks += TicksHandled - ticksBefore;
    }
    const double seconds = static_cast<double>(state.iterations()) * RUN_MS / 1000.0;
    state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
    state.counters["ticks_asked_per_s"] = TICKS_ASKED_PER_S;
    state.counters["cpu_ms_per_tick"] = ticks ? cpuSeconds * 1000.0 / static_cast<double>(ticks) : 0.0;
    state.counters["autoscan_on"] = AutoScanOn;
    StopMainDialog(hDlg);
}
BENCHMARK(BM_AutoScanSustained)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tick handled on its own: the two readouts, the paint and the labels.
void BM_AutoScanOneTick(benchmark::State& state) {
    const HWND hDlg = StartMainDialog(state);
    if (!hDlg) {
        return;
    }
    SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(state.range(0)), 0);
    for (auto _ : state) {
        SendMessage(hDlg, WM_TIMER, 0, 0);
    }
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    StopMainDialog(hDlg);
}
BENCHMARK(BM_AutoScanOneTick)
    ->ArgName("mode")
    ->Arg(CHANNEL_MODE_CH1)
    ->Arg(CHANNEL_MODE_BOTH)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
