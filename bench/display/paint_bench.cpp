// One frame of the scope panel: the repaint the main dialog asks for after
// every scan, through WM_DRAWITEM to PaintPanel, for one and both channels,
// thin and wide traces, with and without off-screen composition; the same
// on the shown window with traces that move from frame to frame, as
// AutoScan shows them (the _2x build: at twice the pixels); and the repaint
// of a measurement label whose reading moves.
#include <benchmark/benchmark.h>

#include "app/ids.h"
#include "app/maindlg.h"
#include "display/panel.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/main_dialog.h"

namespace {

// Arguments: channel mode, trace width, BitBltOn.
void BM_PaintPanelFrame(benchmark::State& state) {
    const HWND hDlg = OpenMainDialog(MainDlgProc);
    if (!hDlg) {
        state.SkipWithError("the main dialog could not be made");
        return;
    }
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        Ch1Samples[i] = static_cast<uint16_t>(127 + ((i % 64) < 32 ? 90 : -90));
        Ch2Samples[i] = static_cast<uint16_t>((i * 3) & 0xFF);
    }
    SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(state.range(0)), 0);
    ClickControl(GetDlgItem(hDlg, IDC_FOCUS1 + static_cast<int>(state.range(1)) - 1));
    BitBltOn = static_cast<int16_t>(state.range(2));
    for (auto _ : state) {
        RepaintPanel(hDlg);
    }
    state.counters["width_px"] = PanelRect.right;
    state.counters["height_px"] = PanelRect.bottom;
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    CloseMainDialog(hDlg);
    BitBltOn = 1;
}
BENCHMARK(BM_PaintPanelFrame)
    ->ArgNames({"mode", "width", "bitblt"})
    ->ArgsProduct({{CHANNEL_MODE_CH1, CHANNEL_MODE_BOTH}, {1, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Arguments: channel mode, trace width. The dialog is shown, so
// the picture goes into the window's own image; every frame the samples
// move on by one, as the demo picture does from scan to scan.
void BM_PaintShownPanelFrame(benchmark::State& state) {
    const HWND hDlg = OpenMainDialog(MainDlgProc);
    if (!hDlg) {
        state.SkipWithError("the main dialog could not be made");
        return;
    }
    PumpMessages(50);  // the first showing
    SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(state.range(0)), 0);
    ClickControl(GetDlgItem(hDlg, IDC_FOCUS1 + static_cast<int>(state.range(1)) - 1));
    int phase = 0;
    for (auto _ : state) {
        for (int i = 0; i < SAMPLE_COUNT; ++i) {
            const int at = i + phase;
            Ch1Samples[i] = static_cast<uint16_t>(127 + ((at % 200) < 100 ? 90 : -90));
            Ch2Samples[i] = static_cast<uint16_t>((at * 3) & 0xFF);
        }
        ++phase;
        RepaintPanel(hDlg);
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    CloseMainDialog(hDlg);
}
BENCHMARK(BM_PaintShownPanelFrame)
    ->ArgNames({"mode", "width"})
    ->ArgsProduct({{CHANNEL_MODE_CH1, CHANNEL_MODE_BOTH}, {1, 3}})
    ->Unit(benchmark::kMicrosecond);

// A measurement label changing between two readings it has shown before,
// painted at once: what AutoScan pays on the ticks where a reading moves.
void BM_MeasurementLabelRepaint(benchmark::State& state) {
    const HWND hDlg = OpenMainDialog(MainDlgProc);
    if (!hDlg) {
        state.SkipWithError("the main dialog could not be made");
        return;
    }
    PumpMessages(20);  // the first showing
    const HWND label = GetDlgItem(hDlg, IDC_MEAN_LABEL);
    const char* const readings[] = {"Ar. Mittelwert: 0.01 Volt", "Ar. Mittelwert: 0.02 Volt"};
    size_t shown = 0;
    for (auto _ : state) {
        SetWindowText(label, readings[shown % 2]);
        UpdateWindow(label);
        ++shown;
    }
    CloseMainDialog(hDlg);
}
BENCHMARK(BM_MeasurementLabelRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
