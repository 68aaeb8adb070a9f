// The main dialog through its messages: the start state of every control,
// the command table, the trace pens of the focus buttons, which changes
// repaint the panel, the not-ready message, AutoScan, and the release of
// pens and timer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/karvo.h"
#include "app/maindlg.h"
#include "display/panel.h"
#include "link/ppi.h"
#include "platform/port/portio.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "sim/sim_card.h"
#include "tests/app/dialog_fixture.h"

namespace {

// A COLORREF is 0x00BBGGRR with red in the lowest byte, which is why 0x0000FF is red and not blue.
constexpr COLORREF GREEN = 0x00FF00;
constexpr COLORREF RED = 0x0000FF;

const std::vector<std::string> VOLT_LABELS = {"20 V", "10 V",  "5 V",   "2 V",   "1 V",   ".5 V",
                                              ".2 V", ".1 V",  "50 mV", "20 mV", "10 mV", "5 mV"};
// The blanks at the end of some labels count, because the lists are compared as whole strings. The
// row is the value of TimeDivIndex: 4 is "10 ms", the start row, and 19 is ".1 us".
const std::vector<std::string> TIME_LABELS = {
    ".2 s ", ".1 s ", "50 ms", "20 ms", "10 ms", "5 ms ", "2 ms ", "1 ms ", ".5 ms", ".2 ms",
    ".1 ms", "50 us", "20 us", "10 us", "5 us ", "2 us ", "1 us ", ".5 us", ".2 us", ".1 us"};
const std::vector<std::string> CHANNEL_LABELS = {"CH 1", "CH 2", "CH 12"};

// The accesses of one PpiInit followed by one ready test that finds RFR dark.
std::vector<PORT_ACCESS> NotReadyRequest() {
    // At the base 0x300 this is two writes to the control register, one to port A and one reading
    // of the status port. The reading gives 0, so RFR is dark and the request ends there.
    return {Out(0x303, 0x80), Out(0x303, 0x8B), Out(0x300, 0x00), In(0x302, 0x00)};
}

// Width in pixels of a horizontal line drawn with pen, measured across it.
int LineWidthPx(HWND hPanel, HPEN pen, COLORREF colour) {
    // The line runs from x = 5 to x = 35 at y = 20 and is counted down column 20. That is far from
    // both ends, so their shape cannot change the count.
    constexpr int SIZE_PX = 40;
    HDC screen = GetDC(hPanel);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, SIZE_PX, SIZE_PX);
    HBITMAP previousBitmap = SelectObject(memory, bitmap);
    HGDIOBJ previousBrush = SelectObject(memory, GetStockObject(BLACK_BRUSH));
    // A new bitmap has no defined content. Painting it black first leaves the pen as the only
    // source of the colour counted below.
    PatBlt(memory, 0, 0, SIZE_PX, SIZE_PX, PATCOPY);
    HPEN previousPen = SelectObject(memory, pen);
    const POINT line[2] = {{5, SIZE_PX / 2}, {SIZE_PX - 5, SIZE_PX / 2}};
    Polyline(memory, line, 2);
    int width = 0;
    for (int y = 0; y < SIZE_PX; ++y) {
        width += GetPixel(memory, SIZE_PX / 2, y) == colour ? 1 : 0;
    }
    // The old objects go back in before anything is deleted: a bitmap still selected into a device
    // context cannot be deleted, and the dialog's pen must be free again for the dialog to delete.
    // The callers also count live GDI objects afterwards.
    SelectObject(memory, previousPen);
    SelectObject(memory, previousBrush);
    SelectObject(memory, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hPanel, screen);
    return width;
}

// Pixels of colour in one column of the panel as it is shown.
int ShownColumnCount(HWND hPanel, int x, COLORREF colour) {
    CLIPBOARD_IMAGE picture;
    if (!GetWindowPicture(hPanel, &picture)) {
        // No line is -1 pixels wide, so a picture that could not be taken fails the caller's
        // comparison instead of passing as an empty column.
        return -1;
    }
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
        count += picture.pixels[size_t(y * picture.width + x)] == colour ? 1 : 0;
    }
    return count;
}

// ---- start state ---------------------------------------------------------------

struct LIST_CASE {
    int id;
    const std::vector<std::string>* labels;
    int selection;
};

// The expected rows are the values ResetProgramState gives the selections: 3 for both volt lists,
// 4 for the time list and 0 for the channel.
TEST_F(MainDialogTest, ListsHoldTheTableLabelsInTableOrderAtTheirStartRows) {
    const LIST_CASE cases[] = {
        {IDC_CH1_VDIV, &VOLT_LABELS, 3},
        {IDC_CH2_VDIV, &VOLT_LABELS, 3},
        {IDC_TIMEDIV, &TIME_LABELS, 4},
        {IDC_CHANNEL, &CHANNEL_LABELS, 0},
    };
    for (const LIST_CASE& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GetListItems(Item(c.id)), *c.labels);
        EXPECT_EQ(SendMessage(Item(c.id), CB_GETCURSEL, 0, 0), c.selection);
    }
}

TEST_F(MainDialogTest, FocusOneBitBltAndNotAutoScanAreCheckedAtStart) {
    const std::pair<int, int> checks[] = {
        {IDC_FOCUS1, 1}, {IDC_FOCUS2, 0}, {IDC_FOCUS3, 0}, {IDC_AUTOSCAN, 0}, {IDC_BITBLT, 1},
    };
    for (const auto& [id, checked] : checks) {
        EXPECT_EQ(GetButtonCheck(Item(id)), checked) << id;
    }
}

TEST_F(MainDialogTest, EveryControlShowsTheDialogFont) {
    int children = 0;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        EXPECT_EQ(GetWindowFont(h), hDialogFont) << "control " << GetDlgCtrlID(h);
        ++children;
    }
    // The loop would also pass on a dialog without children, so the number of controls is checked
    // too. A control added to the template has to be counted here.
    EXPECT_EQ(children, 21);
}

// PrepareMainDialog leaves both buffers at 0, so the centre value shows that opening the dialog
// filled them. The copied bitmap is expected to have the same 534 by 344 pixels as PanelRect.
TEST_F(MainDialogTest, BuffersStartAsAFlatCentreLineAndPanelRectIsThePanel) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        ASSERT_EQ(Ch1Samples[i], SAMPLE_CENTER) << i;
        ASSERT_EQ(Ch2Samples[i], SAMPLE_CENTER) << i;
    }
    EXPECT_EQ(PanelRect.left, 0);
    EXPECT_EQ(PanelRect.top, 0);
    EXPECT_EQ(PanelRect.right, 534);
    EXPECT_EQ(PanelRect.bottom, 344);
}

TEST_F(MainDialogTest, TheSelectionsOfTheRunSeedANewDialog) {
    // The selections are read while a dialog is being created, so the first one has to go before
    // they are changed. The new values all differ from the start values, and the list rows sit at
    // the ends of their tables. The new handle replaces hDlg because Item looks the controls up
    // through it.
    DestroyWindow(hDlg);
    TimeDivIndex = 19;
    Ch1VoltIndex = 0;
    Ch2VoltIndex = 11;
    ChannelMode = 2;
    AutoScanOn = 1;
    BitBltOn = 0;
    hDlg = CreateDialog(hInstance, "KARVO", nullptr, WatchedMainDlgProc);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(SendMessage(Item(IDC_TIMEDIV), CB_GETCURSEL, 0, 0), 19);
    EXPECT_EQ(SendMessage(Item(IDC_CH1_VDIV), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(Item(IDC_CH2_VDIV), CB_GETCURSEL, 0, 0), 11);
    EXPECT_EQ(SendMessage(Item(IDC_CHANNEL), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetButtonCheck(Item(IDC_AUTOSCAN)), 1);
    EXPECT_EQ(GetButtonCheck(Item(IDC_BITBLT)), 0);
}

// ---- the command table -------------------------------------------------------

enum READINESS { NOT_READY, READY_FOR_SCAN, READY_FOR_RESET };

// What one WM_COMMAND leads to, as far as the dialog's surroundings see it.
struct COMMAND_CASE {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    int id;
    WORD notification;
    // How the port answers. It is set up before the command goes out, because the request runs
    // while the command is handled.
    READINESS readiness;
    int repaints;   // full repaints of the panel
    int boxes;      // message boxes
    int helpCalls;  // WinHelp calls
    bool scans;     // the port was used
    bool releases;  // pens and timer given back
};

// Without this, GoogleTest would print a failing row as raw bytes.
void PrintTo(const COMMAND_CASE& c, std::ostream* os) { *os << c.name; }

class CommandTableTest : public MainDialogTest,
                         public testing::WithParamInterface<COMMAND_CASE> {};

TEST_P(CommandTableTest, DoesWhatItsRowSaysAndNothingElse) {
    const COMMAND_CASE& c = GetParam();
    if (c.readiness == READY_FOR_SCAN) {
        AnswerReadyForScan();
    } else if (c.readiness == READY_FOR_RESET) {
        AnswerReadyForReset();
    }
    Command(c.id, c.notification);
    // Every column is compared for every row, so a 0 or false in the table is a claim as well: the
    // command must not have that effect.
    EXPECT_EQ(Watch.drawEntire, c.repaints);
    EXPECT_EQ(int(MessageBoxLog().size()), c.boxes);
    EXPECT_EQ(int(WinHelpLog().size()), c.helpCalls);
    EXPECT_EQ(!port.log.empty(), c.scans);
    EXPECT_EQ(Released(), c.releases);
}

// A list repaints the panel only on CBN_SELCHANGE, so the rows with other notices expect nothing.
// A scan that finds RFR lit gives one repaint and no box; one that finds it dark gives one box and
// no repaint. The ids outside the table run with the port ready, so that a scan started by mistake
// would show both as port use and as a repaint.
const COMMAND_CASE COMMAND_CASES[] = {
    {"Escape", IDCANCEL, 0, NOT_READY, 0, 0, 0, false, true},
    {"Exit", IDM_EXIT, 0, NOT_READY, 0, 0, 0, false, true},
    {"AutoScan", IDC_AUTOSCAN, 0, NOT_READY, 0, 0, 0, false, false},
    {"BitBlt", IDC_BITBLT, 0, NOT_READY, 0, 0, 0, false, false},
    {"Focus1", IDC_FOCUS1, 0, NOT_READY, 1, 0, 0, false, false},
    {"Focus2", IDC_FOCUS2, 0, NOT_READY, 1, 0, 0, false, false},
    {"Focus3", IDC_FOCUS3, 0, NOT_READY, 1, 0, 0, false, false},
    {"Ch1VoltsChanged", IDC_CH1_VDIV, CBN_SELCHANGE, NOT_READY, 1, 0, 0, false, false},
    {"Ch2VoltsChanged", IDC_CH2_VDIV, CBN_SELCHANGE, NOT_READY, 1, 0, 0, false, false},
    {"ChannelChanged", IDC_CHANNEL, CBN_SELCHANGE, NOT_READY, 1, 0, 0, false, false},
    {"Ch1VoltsOtherNotice", IDC_CH1_VDIV, 4, NOT_READY, 0, 0, 0, false, false},
    {"Ch2VoltsOtherNotice", IDC_CH2_VDIV, 3, NOT_READY, 0, 0, 0, false, false},
    {"ChannelOtherNotice", IDC_CHANNEL, 0, NOT_READY, 0, 0, 0, false, false},
    {"SingleScanReady", IDC_SINGLESCAN, 0, READY_FOR_SCAN, 1, 0, 0, true, false},
    {"SingleScanNotReady", IDC_SINGLESCAN, 0, NOT_READY, 0, 1, 0, true, false},
    {"ResetReady", IDC_RESET, 0, READY_FOR_RESET, 0, 0, 0, true, false},
    {"ResetNotReady", IDC_RESET, 0, NOT_READY, 0, 1, 0, true, false},
    {"HelpContents", IDM_HELP_CONTENTS, 0, NOT_READY, 0, 0, 1, false, false},
    {"CopyText", IDM_COPY_TEXT, 0, NOT_READY, 0, 0, 0, false, false},
    {"CopyBitmap", IDM_COPY_BITMAP, 0, NOT_READY, 0, 0, 0, false, false},
    {"CopyBitmapBw", IDM_COPY_BITMAP_BW, 0, NOT_READY, 0, 0, 0, false, false},
    // Outside the table: nothing at all, whatever the notification.
    {"TimeDivChanged", IDC_TIMEDIV, CBN_SELCHANGE, READY_FOR_SCAN, 0, 0, 0, false, false},
    {"Ok", IDOK, 0, READY_FOR_SCAN, 0, 0, 0, false, false},
    {"PanelClicked", IDC_PANEL, 0, READY_FOR_SCAN, 0, 0, 0, false, false},
    {"ExportEdit", IDC_EXPORT_EDIT, 0, READY_FOR_SCAN, 0, 0, 0, false, false},
    {"HiddenFrame", IDC_HIDDEN_FRAME, 0, READY_FOR_SCAN, 0, 0, 0, false, false},
    {"Unknown", 1109, 0, READY_FOR_SCAN, 0, 0, 0, false, false},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandTableTest, testing::ValuesIn(COMMAND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, EveryCommandAndEveryOtherIdReturnsFalse) {
    for (int id : {IDCANCEL, IDC_AUTOSCAN, IDC_FOCUS2, IDC_TIMEDIV, IDM_HELP_CONTENTS, 4711}) {
        // The procedure is called directly because SendMessage to a dialog does not hand back the
        // procedure's own return value for these messages. IDCANCEL comes first and releases pens
        // and timer, so the later ids also show that the procedure still copes after the release.
        EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_COMMAND, WPARAM(id), 0), FALSE) << id;
    }
}

TEST_F(MainDialogTest, OtherMessagesReturnFalseAndTheEndMessagesTrue) {
    DRAWITEMSTRUCT focusOnly = {};
    focusOnly.CtlType = ODT_BUTTON;
    focusOnly.CtlID = IDC_PANEL;
    // A change of focus alone asks for no drawing of the panel, so the procedure leaves the
    // message to the default handling.
    focusOnly.itemAction = ODA_FOCUS;
    EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_TIMER, 0, 0), FALSE);
    EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_DRAWITEM, IDC_PANEL,
                                 reinterpret_cast<LPARAM>(&focusOnly)), FALSE);
    EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_USER + 77, 0, 0), FALSE);
    EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_CLOSE, 0, 0), TRUE);
    // Also once the release is done.
    EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_DESTROY, 0, 0), TRUE);
    EXPECT_EQ(WatchedMainDlgProc(hDlg, WM_CLOSE, 0, 0), TRUE);
    EXPECT_TRUE(Released());
}

TEST_F(MainDialogTest, TheCheckBoxesSetTheirVariablesFromTheCheckShown) {
    // AutoScan starts at 0 and BitBlt at 1, so the first clicks test one change in each direction
    // and the second clicks bring both back.
    ClickControl(Item(IDC_AUTOSCAN));
    EXPECT_EQ(AutoScanOn, 1);
    ClickControl(Item(IDC_BITBLT));
    EXPECT_EQ(BitBltOn, 0);
    ClickControl(Item(IDC_AUTOSCAN));
    ClickControl(Item(IDC_BITBLT));
    EXPECT_EQ(AutoScanOn, 0);
    EXPECT_EQ(BitBltOn, 1);
    EXPECT_EQ(Watch.drawEntire, 0);
}

TEST_F(MainDialogTest, ChoosingTimeDivDoesNotRepaintButChoosingAChannelDoes) {
    ChooseListItem(Item(IDC_TIMEDIV), 7);
    EXPECT_EQ(Watch.drawEntire, 0);
    EXPECT_EQ(TimeDivIndex, 4);  // read only by the next text copy
    ChooseListItem(Item(IDC_CHANNEL), 1);
    EXPECT_EQ(Watch.drawEntire, 1);
    ChooseListItem(Item(IDC_CH1_VDIV), 0);
    ChooseListItem(Item(IDC_CH2_VDIV), 11);
    // The count runs on from the channel's repaint: 1 for the channel and 1 for each volt list
    // make 3.
    EXPECT_EQ(Watch.drawEntire, 3);
}

TEST_F(MainDialogTest, CopyTextReadsTheThreeListsIntoTheSelections) {
    ChooseListItem(Item(IDC_TIMEDIV), 19);  // ".1 us"
    ChooseListItem(Item(IDC_CH1_VDIV), 0);
    ChooseListItem(Item(IDC_CH2_VDIV), 11);
    ChooseMenuItem(hDlg, IDM_COPY_TEXT);
    EXPECT_EQ(TimeDivIndex, 19);
    EXPECT_EQ(Ch1VoltIndex, 0);
    EXPECT_EQ(Ch2VoltIndex, 11);
    // The buffers are all 127 (0 V); the time column runs at ".1 us".
    const std::string text = ReadClipboardText();
    // Five characters for row 0 and thirteen for the start of row 1 make 18. Row 1 at .1 us/div is
    // 1/1023 * 1e-7 * 10 * 1000 * 1.024 = 1.00098e-06 ms, written with a decimal comma.
    EXPECT_EQ(text.substr(0, 18), "0\t0\r\n1,00098e-06\t0");
}

TEST_F(MainDialogTest, CopyTextKeepsTheLastRowOfAListWithoutSelection) {
    ChooseListItem(Item(IDC_TIMEDIV), 0);  // ".2 s "
    ChooseMenuItem(hDlg, IDM_COPY_TEXT);
    // The first copy has moved the index from its start value 4 to 0, so finding 0 after the
    // second copy means that the row was kept and not set back to the start.
    ASSERT_EQ(TimeDivIndex, 0);
    // A row of -1 clears the selection, and CB_GETCURSEL then answers CB_ERR, which is also -1.
    // That value must not reach TimeDivIndex, which stands for a row of the table.
    SendMessage(Item(IDC_TIMEDIV), CB_SETCURSEL, WPARAM(-1), 0);
    if (SendMessage(Item(IDC_TIMEDIV), CB_GETCURSEL, 0, 0) != CB_ERR) {
        GTEST_SKIP() << "the list cannot be left without a selection";
    }
    ChooseMenuItem(hDlg, IDM_COPY_TEXT);
    EXPECT_EQ(TimeDivIndex, 0);
    // Row 1 at .2 s/div: 1/1023 * 0.2 * 10 * 1000 * 1.024 ms.
    EXPECT_EQ(ReadClipboardText().substr(0, 12), "0\t0\r\n2,00196");
}

TEST_F(MainDialogTest, CopyTextAfterAPaintWithoutVoltSelectionUsesTheLastRow) {
    // One sample off the centre gives a voltage other than 0, so the text shows which volts row
    // was used. At 0 V every row would give the same text.
    Ch1Samples[0] = 200;
    ChooseListItem(Item(IDC_CH1_VDIV), 0);  // "20 V", painted
    ASSERT_EQ(Ch1VoltIndex, 0);
    SendMessage(Item(IDC_CH1_VDIV), CB_SETCURSEL, WPARAM(-1), 0);
    if (SendMessage(Item(IDC_CH1_VDIV), CB_GETCURSEL, 0, 0) != CB_ERR) {
        GTEST_SKIP() << "the list cannot be left without a selection";
    }
    RepaintPanel(hDlg);
    // One repaint came from the choice and one from RepaintPanel. The second ran without a
    // selection, so the index must survive the paint as well as the copy.
    ASSERT_EQ(Watch.drawEntire, 2);
    EXPECT_EQ(Ch1VoltIndex, 0);
    ChooseMenuItem(hDlg, IDM_COPY_TEXT);
    EXPECT_EQ(Ch1VoltIndex, 0);
    // (200 - 127) / 255 * 20 V * 10.
    EXPECT_EQ(ReadClipboardText().substr(0, 11), "0\t57,2549\r\n");
}

TEST_F(MainDialogTest, CopyBitmapIsInColourAndCopyBitmapBwIsNot) {
    const auto hasGreen = [] {
        CLIPBOARD_IMAGE image;
        if (!ReadClipboardImage(&image)) {
            // Returning false alone would satisfy the black-and-white check at the end, so a
            // missing image has to be reported as a failure here. ASSERT macros cannot be used in
            // a lambda that returns a value.
            ADD_FAILURE() << "no image on the clipboard";
            return false;
        }
        EXPECT_EQ(image.width, 534);
        EXPECT_EQ(image.height, 344);
        for (COLORREF pixel : image.pixels) {
            if (pixel == GREEN) {
                return true;
            }
        }
        return false;
    };
    ChooseMenuItem(hDlg, IDM_COPY_BITMAP);
    EXPECT_TRUE(hasGreen());
    // The second copy replaces the first on the clipboard. One exactly green pixel is enough to
    // tell colour from black and white, since the trace is drawn in that colour.
    ChooseMenuItem(hDlg, IDM_COPY_BITMAP_BW);
    EXPECT_FALSE(hasGreen());
}

TEST_F(MainDialogTest, HelpContentsOpensTheHelpFileByName) {
    ChooseMenuItem(hDlg, IDM_HELP_CONTENTS);
    ASSERT_EQ(WinHelpLog().size(), 1u);
    EXPECT_EQ(WinHelpLog()[0].hwnd, hDlg);
    EXPECT_EQ(WinHelpLog()[0].helpFile, "KARVO.HLP");
    EXPECT_EQ(WinHelpLog()[0].command, HELP_CONTENTS);
    EXPECT_EQ(WinHelpLog()[0].data, 0u);
    EXPECT_TRUE(MessageBoxLog().empty());
}

// ---- focus width ----------------------------------------------------------------

class FocusWidthTest : public MainDialogTest, public testing::WithParamInterface<int> {};

TEST_P(FocusWidthTest, GivesBothTracePensThatWidthOnTheScreen) {
    const int width = GetParam();
    // Start from another width so that every case remakes the pens.
    ClickControl(Item(width == 3 ? IDC_FOCUS1 : IDC_FOCUS3));
    // The preparing click repainted the panel too; from here on only the click under test is
    // counted.
    Watch.Reset();

    // This relies on the three focus ids following one another: width 2 gives IDC_FOCUS1 + 1,
    // which is IDC_FOCUS2.
    ClickControl(Item(IDC_FOCUS1 + width - 1));
    for (int id : {IDC_FOCUS1, IDC_FOCUS2, IDC_FOCUS3}) {
        EXPECT_EQ(GetButtonCheck(Item(id)), id == IDC_FOCUS1 + width - 1 ? 1 : 0) << id;
    }
    EXPECT_EQ(Watch.drawEntire, 1);
    EXPECT_EQ(LineWidthPx(Item(IDC_PANEL), hPenCh1, GREEN), width);
    EXPECT_EQ(LineWidthPx(Item(IDC_PANEL), hPenCh2, RED), width);
    // The focus buttons change the trace pens only; the grid pen stays one pixel wide at every
    // width.
    EXPECT_EQ(LineWidthPx(Item(IDC_PANEL), hPenGrid, 0x808080), 1);
    // The flat channel-1 line as the panel shows it, away from the graticule.
    EXPECT_EQ(ShownColumnCount(Item(IDC_PANEL), 30, GREEN), width);
    // The old pens went: still the three of them.
    EXPECT_EQ(LiveGdiObjectCount(), gdiBeforeDialog + 3);
}

INSTANTIATE_TEST_SUITE_P(Widths, FocusWidthTest, testing::Values(1, 2, 3));

// ---- scans and the not-ready message -------------------------------------------

class NotReadyTest : public MainDialogTest, public testing::WithParamInterface<int> {};

TEST_P(NotReadyTest, ShowsOneStopBoxAndTouchesOnlyTheStatus) {
    ClickControl(Item(GetParam()));
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "HM 305 NOT READY\nRFR not lit ...");
    EXPECT_EQ(MessageBoxLog()[0].caption, "KARVO-Scan");
    EXPECT_EQ(MessageBoxLog()[0].type, MB_ICONHAND);
    // The whole log is compared, so a second status reading or an access after the dark one would
    // fail. SingleScan and Reset make the same four accesses up to this point.
    EXPECT_EQ(port.log, NotReadyRequest());
    EXPECT_EQ(Watch.drawEntire, 0);
}

INSTANTIATE_TEST_SUITE_P(SingleScanAndReset, NotReadyTest,
                         testing::Values(IDC_SINGLESCAN, IDC_RESET));

// Against the simulated instrument, a ramp in both channels.
class SimulatedScopeTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        SIM_SETTINGS settings;
        // A ramp changes along the buffer, so samples stored at a shifted index show up, which a
        // flat line would hide.
        settings.signal = SIM_SIGNAL_RAMP;
        card = std::make_unique<SimCard>(settings);
        // This comes after the base SetUp so that the card takes over the port from it. The
        // transport keeps a bare pointer to the card, which therefore has to live as long as
        // accesses can come; as a member it lasts until after TearDown.
        SetPortTransport(PORT_TRANSPORT{SimCardIn, SimCardOut, card.get()});
    }

    std::unique_ptr<SimCard> card;
};

TEST_F(SimulatedScopeTest, SingleScanFillsBothChannelsAndRepaintsOnce) {
    ClickControl(Item(IDC_SINGLESCAN));
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_EQ(Watch.drawEntire, 1);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        ASSERT_EQ(Ch1Samples[i], card->LastCh1()[i]) << i;
        ASSERT_EQ(Ch2Samples[i], card->LastCh2()[i]) << i;
    }
    // One scan makes two completed transfers, the factor the AutoScan test below counts with.
    EXPECT_EQ(card->TransfersCompleted(), 2u);
}

TEST_F(SimulatedScopeTest, ResetGoesThroughWithoutBoxOrRepaint) {
    ClickControl(Item(IDC_RESET));
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_EQ(Watch.drawEntire, 0);
    // A reset reads no samples, so the buffer still holds the centre value from the start and not
    // the ramp.
    EXPECT_EQ(Ch1Samples[5], SAMPLE_CENTER);
}

TEST_F(SimulatedScopeTest, AutoScanScansAndRepaintsOnEveryTick) {
    ClickControl(Item(IDC_AUTOSCAN));
    Watch.Reset();
    PumpMessages(100);
    // Both counts are taken before AutoScan is switched off, so that ticks and repaints cover the
    // same span. The number of ticks depends on the machine, so the test compares the counts with
    // each other and asks only for at least one tick.
    const int ticks = Watch.timerTicks;
    const int repaints = Watch.drawEntire;
    ClickControl(Item(IDC_AUTOSCAN));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(repaints, ticks);
    EXPECT_EQ(card->TransfersCompleted(), 2u * uint32_t(ticks));
    EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(MainDialogTest, AutoScanAgainstADarkLampIsSilentButProgramsTheCardEveryTick) {
    ClickControl(Item(IDC_AUTOSCAN));
    Watch.Reset();
    port.log.clear();
    PumpMessages(100);
    const int ticks = Watch.timerTicks;
    const std::vector<PORT_ACCESS> log = port.log;
    ClickControl(Item(IDC_AUTOSCAN));

    EXPECT_GT(ticks, 0);
    std::vector<PORT_ACCESS> expected;
    // Each tick programs the card afresh and then finds RFR dark, so 3 ticks must leave 3 * 4 = 12
    // accesses in this order. No box opens, unlike after SingleScan, since it would come again
    // with every tick.
    for (int tick = 0; tick < ticks; ++tick) {
        for (const PORT_ACCESS& access : NotReadyRequest()) {
            expected.push_back(access);
        }
    }
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_EQ(Watch.drawEntire, 0);
}

TEST_F(MainDialogTest, TicksWithAutoScanOffLeaveTheCardAlone) {
    PumpMessages(60);
    // The timer runs whether AutoScan is on or not; the empty log means something only if ticks
    // really came.
    EXPECT_GT(Watch.timerTicks, 0);
    EXPECT_TRUE(port.log.empty());
}

TEST_F(MainDialogTest, TheCardSitsWhereTheBaseSays) {
    // The base is changed with the dialog already open, so it has to be read at each request. The
    // control register is then 0x280 + 3 = 0x283 and the status port 0x280 + 2 = 0x282.
    PpiBase = 0x280;
    ClickControl(Item(IDC_SINGLESCAN));
    ASSERT_EQ(port.log.size(), 4u);
    EXPECT_EQ(port.log[0], Out(0x283, 0x80));
    EXPECT_EQ(port.log[3], In(0x282, 0x00));
}

// ---- release ----------------------------------------------------------------------

enum CLOSE_WAY { BY_ESCAPE, BY_CLOSE_BOX, BY_EXIT_MENU };

class ClosingTest : public MainDialogTest, public testing::WithParamInterface<CLOSE_WAY> {};

TEST_P(ClosingTest, GivesBackThePensAndStopsTheTimer) {
    // The three objects are the pens for channel 1, channel 2 and the grid, the same number the
    // focus test finds after remaking them.
    EXPECT_EQ(LiveGdiObjectCount(), gdiBeforeDialog + 3);
    switch (GetParam()) {
    case BY_ESCAPE: PressEscape(hDlg); break;
    case BY_CLOSE_BOX: PressCloseBox(hDlg); break;
    case BY_EXIT_MENU: ChooseMenuItem(hDlg, IDM_EXIT); break;
    }
    EXPECT_TRUE(Released());
    Watch.Reset();
    // The same 60 ms bring ticks to an open dialog in TicksWithAutoScanOffLeaveTheCardAlone, so
    // none here means that the timer is gone.
    PumpMessages(60);
    EXPECT_EQ(Watch.timerTicks, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTest, testing::Values(BY_ESCAPE, BY_CLOSE_BOX, BY_EXIT_MENU));

TEST_F(MainDialogTest, CloseThenDestroyReleasesOnce) {
    SendMessage(hDlg, WM_CLOSE, 0, 0);
    EXPECT_EQ(LiveGdiObjectCount(), gdiBeforeDialog);
    // Objects made after the release must survive the second message.
    HPEN bystanders[3] = {CreatePen(PS_SOLID, 1, 0), CreatePen(PS_SOLID, 2, 0),
                          CreatePen(PS_SOLID, 3, 0)};
    // GDI may give the freed handle values to the new pens, so a second release through stale
    // handles could delete the bystanders. There are three of them, as many as the dialog had
    // pens.
    SendMessage(hDlg, WM_CLOSE, 0, 0);
    DestroyWindow(hDlg);
    EXPECT_EQ(LiveGdiObjectCount(), gdiBeforeDialog + 3);
    for (HPEN pen : bystanders) {
        // DeleteObject succeeds only on a handle that is still valid, so this confirms that each
        // pen survived and also cleans up.
        EXPECT_TRUE(DeleteObject(pen));
    }
}

TEST_F(MainDialogTest, DestroyAloneReleasesEverything) {
    // No WM_CLOSE comes first here, so the release has to hang on WM_DESTROY as well.
    DestroyWindow(hDlg);
    EXPECT_TRUE(Released());
}

}  // namespace
