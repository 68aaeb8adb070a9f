// The "Kopieren als Text" command from the buffers to the clipboard, for the
// short lines of one channel and the long ones of both.
#include <benchmark/benchmark.h>

#include "app/ids.h"
#include "app/maindlg.h"
#include "export/textcopy.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/main_dialog.h"

namespace {

// Argument: channel mode.
void BM_CopyAsText(benchmark::State& state) {
    const HWND hDlg = OpenMainDialog(MainDlgProc);
    if (!hDlg) {
        state.SkipWithError("the main dialog could not be made");
        return;
    }
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        Ch1Samples[i] = static_cast<uint16_t>(i & 0xFF);
        Ch2Samples[i] = static_cast<uint16_t>(255 - (i & 0xFF));
    }
    SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(state.range(0)), 0);
    for (auto _ : state) {
        CopyAsText(hDlg, 2.0, 0.005, 0.0000001);
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * TEXT_ROWS,
                                                      benchmark::Counter::kIsRate);
    CloseMainDialog(hDlg);
}
BENCHMARK(BM_CopyAsText)
    ->ArgName("mode")
    ->Arg(CHANNEL_MODE_CH1)
    ->Arg(CHANNEL_MODE_BOTH)
    ->Unit(benchmark::kMillisecond);

}  // namespace
