// One frame of the scope panel: the repaint the main dialog asks for after
// every scan, through WM_DRAWITEM to PaintPanel, for one and both channels,
// thin and wide traces, with and without off-screen composition.
#include <benchmark/benchmark.h>

#include "app/ids.h"
#include "display/panel.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/display/scope_test_dialog.h"

namespace {

// Arguments: channel mode, trace width, BitBltOn.
void BM_PaintPanelFrame(benchmark::State& state) {
    const HWND hDlg = CreateScopeTestDialog();
    if (!hDlg) {
        state.SkipWithError("the test dialog could not be made");
        return;
    }
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        ScopeTestCh1[i] = static_cast<uint16_t>(127 + ((i % 64) < 32 ? 90 : -90));
        ScopeTestCh2[i] = static_cast<uint16_t>((i * 3) & 0xFF);
    }
    SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(state.range(0)), 0);
    ChooseScopeFocus(hDlg, static_cast<int>(state.range(1)));
    BitBltOn = static_cast<int16_t>(state.range(2));
    for (auto _ : state) {
        RepaintScopePanel(hDlg);
    }
    state.counters["width_px"] = PanelRect.right;
    state.counters["height_px"] = PanelRect.bottom;
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    DestroyScopeTestDialog(hDlg);
    BitBltOn = 1;
}
BENCHMARK(BM_PaintPanelFrame)
    ->ArgNames({"mode", "width", "bitblt"})
    ->ArgsProduct({{CHANNEL_MODE_CH1, CHANNEL_MODE_BOTH}, {1, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
