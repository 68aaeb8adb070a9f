// WinMain as a whole: the data blocks behind the buffers, the dialog run
// modally to its end, everything given back, the result 0; the "No Memory"
// path, where that box is all the user sees; and the shared routines.
#include <gtest/gtest.h>

#include "app/karvo.h"
#include "platform/port/portio.h"
#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"

namespace {

// A card with its RFR lamp dark that counts status reads and, at the
// closeAt-th, presses Escape in the active window (the main dialog running
// modally), as a user would after a while.
struct CLOSING_CARD {
    int statusReads = 0;
    int closeAt = 0;
    bool buffersSet = false;  // the buffers pointed at data blocks while running
};

uint8_t ClosingCardIn(void* context, uint16_t port) {
    auto* card = static_cast<CLOSING_CARD*>(context);
    if ((port & 3) == 2) {
        ++card->statusReads;
        card->buffersSet = Ch1Samples != nullptr && Ch2Samples != nullptr && TracePoints != nullptr;
        if (card->statusReads == card->closeAt) {
            PressEscape(GetActiveWindow());
        }
    }
    return 0x00;
}

void ClosingCardOut(void*, uint16_t, uint8_t) {}

class WinMainTest : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // AutoScan from the start: the timer's scans reach the card, which
        // ends the run.
        AutoScanOn = 1;
        Ch1Samples = nullptr;
        Ch2Samples = nullptr;
        TracePoints = nullptr;
        SetPortTransport(PORT_TRANSPORT{ClosingCardIn, ClosingCardOut, &card});
        gdiAtStart = LiveGdiObjectCount();
    }
    void TearDown() override {
        FailGlobalAllocs(0);
        SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
        SetMessageBoxAutoClose(false);
    }

    CLOSING_CARD card;
    int gdiAtStart = 0;
};

TEST_F(WinMainTest, RunsTheDialogUntilItClosesAndGivesEverythingBack) {
    card.closeAt = 3;
    const int rc = WinMain(hAppInstance, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(card.statusReads, 3);
    EXPECT_TRUE(card.buffersSet);
    EXPECT_TRUE(MessageBoxLog().empty());  // AutoScan stays silent
    EXPECT_EQ(Ch1Samples, nullptr);
    EXPECT_EQ(TracePoints, nullptr);
    EXPECT_EQ(hDialogFont, nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), gdiAtStart);
}

class NoMemoryTest : public WinMainTest, public testing::WithParamInterface<int> {};

TEST_P(NoMemoryTest, ShowsOnlyTheBoxAndEndsWithZero) {
    card.closeAt = 1;  // should the dialog run after all, end it at once
    // The handles WinMain gets lie at or just after this probe's.
    const HGLOBAL probe = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(GlobalFree(probe), nullptr);
    FailGlobalAllocs(GetParam());
    const int rc = WinMain(hAppInstance, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    // The blocks that were had before one failed are given back.
    for (uintptr_t value = reinterpret_cast<uintptr_t>(probe);
         value < reinterpret_cast<uintptr_t>(probe) + 4; ++value) {
        EXPECT_EQ(GlobalLock(reinterpret_cast<HGLOBAL>(value)), nullptr) << std::hex << value;
    }
    // All three were asked for before any was tested: no failure is left over.
    const HGLOBAL after = GlobalAlloc(GMEM_FIXED, 16);
    EXPECT_NE(after, nullptr);
    GlobalFree(after);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "No Memory");
    EXPECT_EQ(MessageBoxLog()[0].caption, "KARVO-Scan");
    EXPECT_EQ(MessageBoxLog()[0].type, MB_ICONHAND);
    EXPECT_EQ(MessageBoxLog()[0].owner, nullptr);  // no window of the program exists
    EXPECT_EQ(card.statusReads, 0);                 // the dialog never ran
    EXPECT_EQ(Ch1Samples, nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), gdiAtStart);
}

// The first allocation alone, the first two, and all three.
INSTANTIATE_TEST_SUITE_P(FailedBlocks, NoMemoryTest, testing::Values(1, 2, 3));

TEST(ShowErrorBoxTest, UsesTheProgramTitleAndTheStopIcon) {
    ClearMessageBoxLog();
    SetMessageBoxAutoClose(true, 0);
    EXPECT_EQ(ShowErrorBox("line one\nline two"), 1);
    SetMessageBoxAutoClose(false);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "line one\nline two");
    EXPECT_EQ(MessageBoxLog()[0].caption, "KARVO-Scan");
    EXPECT_EQ(MessageBoxLog()[0].type, MB_ICONHAND);
}

// A template of the test's own whose third window is no child: the font
// walk ends there, as it does at the end of the list.
const CONTROL_TEMPLATE WalkControls[] = {
    {10, "STATIC", WS_CHILD | WS_VISIBLE | SS_LEFT, "first", 0, 0, 20, 8},
    {11, "BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "second", 0, 10, 20, 8},
    {12, "STATIC", WS_VISIBLE | SS_LEFT, "not a child", 0, 20, 20, 8},
    {13, "STATIC", WS_CHILD | WS_VISIBLE | SS_LEFT, "after it", 0, 30, 20, 8},
};
const DIALOG_TEMPLATE WalkTemplate = {
    "WALK", WS_CAPTION | DS_SETFONT, 0, 0, 100, 50, "walk", nullptr, 8, "MS Sans Serif",
    WalkControls, 4,
};
const DIALOG_TEMPLATE* const WalkDialogs[] = {&WalkTemplate};
const MODULE_RESOURCES WalkResources = {"WALK", WalkDialogs, 1, nullptr, 0};

BOOL QuietDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(SetChildFontsTest, StopsAtTheFirstWindowThatIsNoChild) {
    HWND hDlg = CreateDialog(RegisterModule(&WalkResources), "WALK", nullptr, QuietDlgProc);
    ASSERT_NE(hDlg, nullptr);
    ASSERT_NE(GetDlgItem(hDlg, 12), nullptr);
    ASSERT_EQ(GetWindowLong(GetDlgItem(hDlg, 12), GWL_STYLE) & LONG(WS_CHILD), 0);
    hDialogFont = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    SetChildFonts(hDlg);
    EXPECT_EQ(GetWindowFont(GetDlgItem(hDlg, 10)), hDialogFont);
    EXPECT_EQ(GetWindowFont(GetDlgItem(hDlg, 11)), hDialogFont);
    EXPECT_NE(GetWindowFont(GetDlgItem(hDlg, 12)), hDialogFont);
    EXPECT_NE(GetWindowFont(GetDlgItem(hDlg, 13)), hDialogFont);
    DestroyWindow(hDlg);
    DeleteObject(hDialogFont);
    hDialogFont = nullptr;
}

}  // namespace
