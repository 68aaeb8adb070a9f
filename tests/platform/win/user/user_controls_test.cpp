// The controls of a dialog: the messages clicks and list choices give, radio
// groups, check state without notification, unsorted lists and CB_ERR,
// texts, the edit control's selection and copy, fonts, and the owner-drawn
// button drawn by its dialog at once on UpdateWindow.
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QMimeData>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

// One call of the dialog procedure, kept for later checks. The owner-draw data is stored as a
// copy, so a test can read it after the call has returned and need not follow the pointer that is
// still in lParam.
struct MESSAGE {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DRAWITEMSTRUCT item;  // WM_DRAWITEM only
};
// Shared by the tests in this file: RecordingProc appends to it in order of arrival, and the tests
// clear it just before the step whose messages they count.
std::vector<MESSAGE> Heard;
HBRUSH PanelBrush = nullptr;  // what the owner paints the button with

// Answers FALSE to each message, so the tests see what the controls do when the dialog handles
// nothing itself. For WM_DRAWITEM it also plays the owner that paints.
BOOL RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    MESSAGE heard{message, wParam, lParam, {}};
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        heard.item = *item;
        // ODA_SELECT or ODA_FOCUS alone is recorded but paints nothing, and without a PanelBrush
        // the owner leaves the button's surface as it is.
        if ((item->itemAction & ODA_DRAWENTIRE) && PanelBrush) {
            HBRUSH before = SelectObject(item->hDC, PanelBrush);
            PatBlt(item->hDC, 0, 0, item->rcItem.right, item->rcItem.bottom, PATCOPY);
            // The earlier brush goes back in, so the DC does not keep PanelBrush selected after
            // the call.
            SelectObject(item->hDC, before);
        }
    }
    Heard.push_back(heard);
    return FALSE;
}

// Returns copies in the order heard, so a result stays valid after Heard is cleared or grows. It
// may be empty, which is why the tests assert its size before they index it.
std::vector<MESSAGE> HeardOf(UINT message) {
    std::vector<MESSAGE> found;
    for (const MESSAGE& m : Heard) {
        if (m.message == message) found.push_back(m);
    }
    return found;
}

// The radio ids must stay consecutive: the tests reach the buttons as ID_R1 + i and loop from
// ID_R1 to ID_R3. Here ID_PUSH is 10, so ID_R1 to ID_R5 are 12 to 16.
enum : int { ID_PUSH = 10, ID_CHECK, ID_R1, ID_R2, ID_R3, ID_R4, ID_R5, ID_LIST, ID_EDIT, ID_TEXT, ID_PANEL };

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
// The order and the WS_GROUP flags carry meaning. The "First:" label opens the group of R1 to R3,
// R4 opens the group of R4 and R5, and the list ends that one. Moving a row or a flag changes
// which buttons exclude each other and the way the arrow keys go.
const CONTROL_TEMPLATE Controls[] = {
    {ID_PUSH, "BUTTON", CHILD | WS_TABSTOP | BS_PUSHBUTTON, "&Push", 4, 4, 40, 14},
    {ID_CHECK, "BUTTON", CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, "&Check", 50, 4, 40, 14},
    {-1, "STATIC", CHILD | WS_GROUP | SS_LEFT, "First:", 4, 20, 30, 8},
    {ID_R1, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&1", 40, 20, 16, 12},
    {ID_R2, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&2", 60, 20, 16, 12},
    {ID_R3, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&3", 80, 20, 16, 12},
    {ID_R4, "BUTTON", CHILD | WS_GROUP | BS_AUTORADIOBUTTON, "&4", 40, 34, 16, 12},
    {ID_R5, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&5", 60, 34, 16, 12},
    {ID_LIST, "COMBOBOX", CHILD | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST, "", 4, 50, 40, 60},
    {ID_EDIT, "EDIT", CHILD | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, "", 300, 4,
     60, 60},
    {ID_TEXT, "STATIC", CHILD | SS_CENTER, "", 4, 70, 80, 20},
    {ID_PANEL, "BUTTON", CHILD | BS_OWNERDRAW, "Button", 100, 20, 60, 40},
};
// Sizes are in dialog units. With this font the tests expect 6/4 pixel per unit across and 13/8
// down, truncated: the 60 x 40 panel becomes 90 x 65 pixels, the 80 x 20 label 120 x 32.
const DIALOG_TEMPLATE Dialog = {
    "CONTROLS", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 200, 100, "Controls",
    nullptr, 8, "MS Sans Serif", Controls, int(sizeof Controls / sizeof Controls[0]),
};
const DIALOG_TEMPLATE* const Dialogs[] = {&Dialog};
const MODULE_RESOURCES Resources = {"CONTROLS", Dialogs, 1, nullptr, 0};

// Gives each test a fresh dialog that has already been shown and painted, with an empty record.
// What a test finds in Heard therefore comes from its own actions.
class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        Heard.clear();
        PanelBrush = nullptr;
        hDlg = CreateDialog(RegisterModule(&Resources), "CONTROLS", nullptr, RecordingProc);
        ASSERT_NE(hDlg, nullptr);
        // Without this pumping the first paint would fall into the test and add WM_DRAWITEM
        // messages to its counts. The second clear then drops what creation and showing have
        // recorded.
        PumpMessages(20);  // first showing
        Heard.clear();
    }
    // Also runs after a test that has destroyed the dialog itself. Such a test sets hDlg to
    // nullptr, so that the old handle is not passed to DestroyWindow a second time.
    void TearDown() override {
        DestroyWindow(hDlg);
        PumpMessages(0);
    }
    HWND Item(int id) const { return GetDlgItem(hDlg, id); }
    // Addresses the control by id through the dialog, as a program would. The tests that use
    // SendMessage with Item(id) reach the same control by its handle.
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendDlgItemMessage(hDlg, id, message, wParam, lParam);
    }
    void Add(int id, LPCSTR text) { Send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

    HWND hDlg = nullptr;
};

TEST_F(ControlsTest, ClicksGiveTheIdAndBnClicked) {
    for (int id : {ID_PUSH, ID_CHECK, ID_R2}) {
        // Cleared on each round, so that the count of one WM_COMMAND belongs to this control
        // alone.
        Heard.clear();
        ClickControl(Item(id));
        const std::vector<MESSAGE> commands = HeardOf(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u) << id;
        EXPECT_EQ(commands[0].wParam, WPARAM(id));
        EXPECT_EQ(HIWORD(uintptr_t(commands[0].lParam)), BN_CLICKED);
        // lParam packs two 16-bit halves, the notification code above and the control's handle
        // below. Only the low word of the handle travels, so only that word can be compared.
        EXPECT_EQ(LOWORD(uintptr_t(commands[0].lParam)), LOWORD(reinterpret_cast<uintptr_t>(Item(id))));
    }
}

TEST_F(ControlsTest, CheckBoxTogglesOnClickAndSetCheckIsSilent) {
    EXPECT_EQ(Send(ID_CHECK, BM_GETCHECK), 0);
    ClickControl(Item(ID_CHECK));
    EXPECT_EQ(Send(ID_CHECK, BM_GETCHECK), 1);
    EXPECT_EQ(GetButtonCheck(Item(ID_CHECK)), 1);
    ClickControl(Item(ID_CHECK));
    EXPECT_EQ(Send(ID_CHECK, BM_GETCHECK), 0);
    Heard.clear();
    Send(ID_CHECK, BM_SETCHECK, 1);
    EXPECT_EQ(Send(ID_CHECK, BM_GETCHECK), 1);
    // Checks the whole record and not just WM_COMMAND: setting the check from the program must
    // send the dialog no message of any kind.
    EXPECT_TRUE(Heard.empty());
    // A push button has no check state and answers 0.
    EXPECT_EQ(Send(ID_PUSH, BM_GETCHECK), 0);
}

TEST_F(ControlsTest, RadioGroupsRunFromOneGroupControlToTheNext) {
    struct CASE {
        int click;
        int checked[5];  // R1..R5 afterwards
    };
    // The rows build on each other, since the dialog is not reset between them. After R2 and R4
    // both are checked, one for each group; the click on R3 then clears R2 and leaves R4.
    // Reordering the rows changes the expected values.
    const CASE cases[] = {
        {ID_R2, {0, 1, 0, 0, 0}},
        {ID_R4, {0, 1, 0, 1, 0}},  // the second group leaves the first alone
        {ID_R3, {0, 0, 1, 1, 0}},
        {ID_R3, {0, 0, 1, 1, 0}},  // clicking the checked one keeps it checked
        {ID_R5, {0, 0, 1, 0, 1}},
    };
    for (const CASE& c : cases) {
        ClickControl(Item(c.click));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Send(ID_R1 + i, BM_GETCHECK), c.checked[i]) << "after " << c.click << ", R" << i + 1;
        }
    }
    // The program's BM_SETCHECK neither notifies nor touches the group.
    Heard.clear();
    Send(ID_R1, BM_SETCHECK, 1);
    EXPECT_EQ(Send(ID_R1, BM_GETCHECK), 1);
    // R3 is still checked from the last rows above, so two buttons of one group are now checked at
    // once. Only a click clears the others.
    EXPECT_EQ(Send(ID_R3, BM_GETCHECK), 1);
    EXPECT_TRUE(Heard.empty());
}

// The arrow keys on a radio button walk its group in template order, round
// at the ends and never into the next group: the button reached gets the
// focus and, being an auto button, its check and a BN_CLICKED.
TEST_F(ControlsTest, ArrowKeysWalkTheRadioGroupAndClickTheButtonReached) {
    // Checks R3, the last button of the first group, which is where the walk starts.
    ClickControl(Item(ID_R3));
    QWidget* start = FindWindowRecord(Item(ID_R3))->widget.data();
    // QApplication::focusWidget answers only for the active window, so the dialog is activated
    // before the button takes the focus, and the pump lets both take effect.
    start->window()->activateWindow();
    start->setFocus(Qt::MouseFocusReason);
    PumpMessages(20);
    struct STEP {
        Qt::Key key;
        int reached;
    };
    // From R3, Left goes to R2 and Up to R1; Left again wraps round to R3, Right wraps back to R1,
    // and Down ends on R2. Both ends and all four keys are covered.
    const STEP steps[] = {{Qt::Key_Left, ID_R2}, {Qt::Key_Up, ID_R1}, {Qt::Key_Left, ID_R3},
                          {Qt::Key_Right, ID_R1}, {Qt::Key_Down, ID_R2}};
    for (const STEP& step : steps) {
        Heard.clear();
        // Fetched anew for each step, because the key before has moved the focus and the next one
        // must go to the button reached.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        PumpMessages(0);
        EXPECT_EQ(QApplication::focusWidget(), FindWindowRecord(Item(step.reached))->widget.data())
            << step.reached;
        const std::vector<MESSAGE> commands = HeardOf(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u) << step.reached;
        EXPECT_EQ(commands[0].wParam, WPARAM(step.reached));
        EXPECT_EQ(HIWORD(uintptr_t(commands[0].lParam)), BN_CLICKED);
        for (int id = ID_R1; id <= ID_R3; ++id) {
            EXPECT_EQ(Send(id, BM_GETCHECK), id == step.reached ? 1 : 0) << step.reached << " R" << id;
        }
    }
    // The wraps at R3 stayed inside the first group, so nothing in the second was ever checked.
    EXPECT_EQ(Send(ID_R4, BM_GETCHECK), 0);
    EXPECT_EQ(Send(ID_R5, BM_GETCHECK), 0);
}

TEST_F(ControlsTest, ListsKeepTheOrderAddedAndStartWithoutASelection) {
    EXPECT_EQ(Send(ID_LIST, CB_GETCURSEL), CB_ERR);
    // Neither in numeric nor in alphabetic order, so a list that sorted its items would fail both
    // the returned indexes and the comparison of the items below.
    const LPCSTR items[] = {"5 V", "0.5 V", "10 V", "1 V"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Send(ID_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i])), i);
    }
    // Adding items does not select one: the program has to choose the first selection itself.
    EXPECT_EQ(Send(ID_LIST, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Send(ID_LIST, CB_GETCOUNT), 4);
    EXPECT_EQ(GetListItems(Item(ID_LIST)), (std::vector<std::string>{"5 V", "0.5 V", "10 V", "1 V"}));
    char text[16] = {};
    // The answer is the length without the terminator, 4 for "10 V". An index past the last item
    // gives CB_ERR instead, as the call with 9 shows.
    EXPECT_EQ(Send(ID_LIST, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "10 V");
    EXPECT_EQ(Send(ID_LIST, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
}

// The open list is as wide as its longest item needs, with its scroll bar,
// in the classic look (whose lists are otherwise as narrow as the box);
// the closed box keeps the template's 40 dialog units.
TEST_F(ControlsTest, TheOpenListIsWideEnoughForItsLongestItem) {
    for (const LPCSTR item : {".2 s ", "50 ms", "20 mV", "a much longer item than the box", "5 ms ", "1 V", "2 V"}) {
        Add(ID_LIST, item);
    }
    auto* combo = qobject_cast<QComboBox*>(FindWindowRecord(Item(ID_LIST))->widget.data());
    ASSERT_NE(combo, nullptr);
    // setStyle does not take ownership, so this pointer keeps the style alive while the box and
    // its list use it. Both are set back to nullptr at the end, before the style is deleted, since
    // the widgets live on until TearDown.
    const std::unique_ptr<QStyle> classic(QStyleFactory::create("Windows"));
    combo->setStyle(classic.get());
    combo->view()->setStyle(classic.get());
    ASSERT_LT(combo->count(), 8);
    combo->setMaxVisibleItems(4);  // so that the scroll bar shows
    combo->showPopup();
    PumpMessages(20);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    // The viewport is what remains beside the scroll bar, so this checks the room for the text
    // itself and not the outer width of the list.
    EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
    EXPECT_EQ(combo->width(), DialogUnitsToPixelsX(40));
    combo->hidePopup();
    combo->setStyle(nullptr);
    combo->view()->setStyle(nullptr);
}

TEST_F(ControlsTest, SetCurSelAnswersTheIndexOrCbErrAndNotifiesNobody) {
    Add(ID_LIST, "a");
    Add(ID_LIST, "b");
    Add(ID_LIST, "c");
    struct CASE {
        WPARAM index;
        LRESULT answer;
        LRESULT selectedAfter;
    };
    // The rows run in sequence on three items. A bad index does more than fail, it also clears the
    // selection: after row 0 is chosen, index 3 leaves CB_ERR as the current selection. The valid
    // row between two bad ones sets a selection for the next to clear.
    const CASE cases[] = {
        {2, 2, 2}, {0, 0, 0}, {3, CB_ERR, CB_ERR}, {1, 1, 1}, {WPARAM(-1), CB_ERR, CB_ERR},
        {1, 1, 1}, {0xFFFF, CB_ERR, CB_ERR},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Send(ID_LIST, CB_SETCURSEL, c.index), c.answer) << c.index;
        EXPECT_EQ(Send(ID_LIST, CB_GETCURSEL), c.selectedAfter) << c.index;
    }
    EXPECT_TRUE(HeardOf(WM_COMMAND).empty());
}

TEST_F(ControlsTest, AUserChoiceGivesCbnSelChange) {
    Add(ID_LIST, "a");
    Add(ID_LIST, "b");
    ChooseListItem(Item(ID_LIST), 1);
    const std::vector<MESSAGE> commands = HeardOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(ID_LIST));
    EXPECT_EQ(HIWORD(uintptr_t(commands[0].lParam)), CBN_SELCHANGE);
    EXPECT_EQ(Send(ID_LIST, CB_GETCURSEL), 1);
    ChooseListItem(Item(ID_LIST), 5);  // no such row: nothing happens
    // Heard was not cleared after the first choice, so a count still at 1 means that the missing
    // row sent nothing.
    EXPECT_EQ(HeardOf(WM_COMMAND).size(), 1u);
}

TEST_F(ControlsTest, TextsAreKeptAsUtf8Bytes) {
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the "be" of "ber" would become part of \xBC.
    const char* about = "Info \xC3\xBC" "ber";
    ASSERT_TRUE(SetDlgItemText(hDlg, ID_TEXT, about));
    char text[32] = {};
    // Lengths count bytes, not characters: 5 for "Info ", 2 for the umlaut and 3 for "ber" make
    // 10, without the terminator.
    EXPECT_EQ(GetWindowText(Item(ID_TEXT), text, sizeof text), 10);
    EXPECT_STREQ(text, about);
    EXPECT_EQ(GetWindowTextLength(Item(ID_TEXT)), 10);
    // A short buffer never ends inside the two bytes of the umlaut.
    char shortBuffer[7] = {};
    // Seven bytes leave room for six and the terminator. The sixth would be the first half of the
    // umlaut, so the copy stops after 5.
    EXPECT_EQ(GetWindowText(Item(ID_TEXT), shortBuffer, sizeof shortBuffer), 5);
    EXPECT_STREQ(shortBuffer, "Info ");
    SetWindowText(Item(ID_PUSH), "&Again");
    GetWindowText(Item(ID_PUSH), text, sizeof text);
    // The ampersand that marks the mnemonic remains part of the text that is read back.
    EXPECT_STREQ(text, "&Again");
}

TEST_F(ControlsTest, EditCopiesItsSelectionByteForByte) {
    const std::string table = "0\t0\r\n0,100098\t5,72549\r\n\xC3\xBC\r\n";
    SetWindowText(Item(ID_EDIT), table.c_str());
    char text[64] = {};
    GetWindowText(Item(ID_EDIT), text, sizeof text);
    EXPECT_EQ(std::string(text), table);
    struct CASE {
        WORD first, last;
        std::string copied;
    };
    // Positions count characters, not bytes. The first line takes 0 to 4 and the second 5 to 22,
    // so the umlaut is at 23, CR at 24 and LF at 25. The range 23 to 25 therefore copies the
    // umlaut and the CR, three bytes in all. Ends beyond the text stop at its end.
    const CASE cases[] = {
        {0, 32767, table},
        {0, 0xFFFF, table},
        {0, 5, "0\t0\r\n"},     // CR LF counts as two characters
        {5, 7, "0,"},
        {23, 25, "\xC3\xBC\r"},  // the umlaut is one character
        {7, 5, "0,"},           // a reversed range is the same range
    };
    for (const CASE& c : cases) {
        // Both ends travel in lParam, the first in the low word and the last in the high word;
        // wParam is not used for the range.
        SendMessage(Item(ID_EDIT), EM_SETSEL, 0, MAKELONG(c.first, c.last));
        SendMessage(Item(ID_EDIT), WM_COPY, 0, 0);
        EXPECT_EQ(ReadClipboardText(), c.copied) << c.first << ".." << c.last;
        // Also under the name with its character set.
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->data("text/plain;charset=utf-8").toStdString(), c.copied);
    }
}

TEST_F(ControlsTest, EditCopyFailsWhileTheProgramHoldsTheClipboard) {
    SetWindowText(Item(ID_EDIT), "first");
    SendMessage(Item(ID_EDIT), EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    // Puts a known text on the clipboard, so that the failed copy below shows as "first" still
    // being there.
    SendMessage(Item(ID_EDIT), WM_COPY, 0, 0);
    // While the dialog has the clipboard open, the edit control cannot open it for WM_COPY, and
    // the copy leaves the contents alone.
    ASSERT_TRUE(OpenClipboard(hDlg));
    SetWindowText(Item(ID_EDIT), "second");
    SendMessage(Item(ID_EDIT), EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    SendMessage(Item(ID_EDIT), WM_COPY, 0, 0);
    CloseClipboard();
    EXPECT_EQ(ReadClipboardText(), "first");
}

TEST_F(ControlsTest, SetFontRemembersTheFontAndRefusesBadOnes) {
    HFONT font = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetWindowFont(Item(ID_PUSH)), nullptr);
    SendMessage(Item(ID_PUSH), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    EXPECT_EQ(GetWindowFont(Item(ID_PUSH)), font);
    // A value that is no font handle. The control ignores it and keeps the font set before, rather
    // than falling back to none.
    SendMessage(Item(ID_PUSH), WM_SETFONT, WPARAM(0x2FFF0), 0);
    EXPECT_EQ(GetWindowFont(Item(ID_PUSH)), font);
    // The dialog goes first, so that no control still has the font when it is deleted.
    DestroyWindow(hDlg);
    hDlg = nullptr;
    EXPECT_TRUE(DeleteObject(font));
}

TEST_F(ControlsTest, UpdateWindowHasTheOwnerDrawBeforeItReturns) {
    PanelBrush = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // SetUp has already shown and painted the button, so nothing is invalid. The call still
    // answers TRUE: that means a valid window, not that something was drawn.
    EXPECT_TRUE(UpdateWindow(Item(ID_PANEL)));  // nothing invalid: nothing drawn
    EXPECT_TRUE(HeardOf(WM_DRAWITEM).empty());
    ASSERT_TRUE(InvalidateRect(Item(ID_PANEL), nullptr, FALSE));
    // No messages are pumped between this call and the check of the record, so the WM_DRAWITEM can
    // only have been sent from inside UpdateWindow.
    ASSERT_TRUE(UpdateWindow(Item(ID_PANEL)));
    const std::vector<MESSAGE> draws = HeardOf(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    const DRAWITEMSTRUCT& item = draws[0].item;
    EXPECT_EQ(item.CtlType, ODT_BUTTON);
    EXPECT_EQ(item.CtlID, UINT(ID_PANEL));
    EXPECT_EQ(item.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(item.hwndItem, Item(ID_PANEL));
    EXPECT_NE(item.hDC, nullptr);
    EXPECT_EQ(item.rcItem.left, 0);
    EXPECT_EQ(item.rcItem.right, 90);   // 60 du
    EXPECT_EQ(item.rcItem.bottom, 65);  // 40 du
    CLIPBOARD_IMAGE picture;
    ASSERT_TRUE(GetWindowPicture(Item(ID_PANEL), &picture));
    EXPECT_EQ(picture.width, 90);
    EXPECT_EQ(picture.height, 65);
    // Pixels are stored row by row, so this is column 40 of row 30 in a picture 90 wide, well
    // inside the area the owner filled with black.
    EXPECT_EQ(picture.pixels[size_t(30 * 90 + 40)], RGB(0, 0, 0));
    // The paint that shows the new picture does not ask a second time.
    PumpMessages(20);
    EXPECT_EQ(HeardOf(WM_DRAWITEM).size(), 1u);
}

TEST_F(ControlsTest, FirstShowingAndClicksAskTheOwnerDrawnButton) {
    // The fixture's own dialog was shown before the record was cleared, so seeing a first showing
    // takes a second dialog. Both report to the same Heard.
    HWND second = CreateDialog(RegisterModule(&Resources), "CONTROLS", nullptr, RecordingProc);
    PumpMessages(30);
    bool drawnEntire = false;
    for (const MESSAGE& m : HeardOf(WM_DRAWITEM)) drawnEntire |= m.item.itemAction == ODA_DRAWENTIRE;
    EXPECT_TRUE(drawnEntire);
    Heard.clear();
    ClickControl(GetDlgItem(second, ID_PANEL));
    const std::vector<MESSAGE> draws = HeardOf(WM_DRAWITEM);
    // A click draws twice: once pressed, with ODS_SELECTED set, and once released, with the bit
    // gone. The single WM_COMMAND comes on top of these.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].item.itemAction, ODA_SELECT);
    EXPECT_TRUE(draws[0].item.itemState & ODS_SELECTED);
    EXPECT_FALSE(draws[1].item.itemState & ODS_SELECTED);
    ASSERT_EQ(HeardOf(WM_COMMAND).size(), 1u);
    EXPECT_EQ(HeardOf(WM_COMMAND)[0].wParam, WPARAM(ID_PANEL));
    DestroyWindow(second);
}

TEST_F(ControlsTest, GetDcDrawsOnTheButtonsOwnSurface) {
    HDC hdc = GetDC(Item(ID_PANEL));
    ASSERT_NE(hdc, nullptr);
    HBRUSH before = SelectObject(hdc, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PatBlt(hdc, 0, 0, 10, 10, PATCOPY);
    SelectObject(hdc, before);
    EXPECT_EQ(GetPixel(hdc, 5, 5), RGB(255, 255, 255));
    // A release through the wrong window answers 0 and leaves the DC alive, which is why the
    // release through the right one still succeeds. After that the handle is spent and a further
    // release answers 0 again.
    EXPECT_EQ(ReleaseDC(Item(ID_PUSH), hdc), 0);  // not that window's DC
    EXPECT_EQ(ReleaseDC(Item(ID_PANEL), hdc), 1);
    EXPECT_EQ(ReleaseDC(Item(ID_PANEL), hdc), 0);
    CLIPBOARD_IMAGE picture;
    // Read after the DC is released: what was drawn through it stays in the button's picture.
    ASSERT_TRUE(GetWindowPicture(Item(ID_PANEL), &picture));
    EXPECT_EQ(picture.pixels[size_t(5 * picture.width + 5)], RGB(255, 255, 255));

    HDC other = GetDC(Item(ID_TEXT));
    ASSERT_NE(other, nullptr);
    // The label is 120 x 32 pixels: 80 * 6 / 4, and 20 * 13 / 8 = 32.5 truncated. So (119, 31) is
    // its last pixel, while x = 120 is already outside and gives the invalid colour 0xFFFFFFFF.
    EXPECT_EQ(GetPixel(other, 119, 31), RGB(255, 255, 255));  // 80 x 20 du of the label
    EXPECT_EQ(GetPixel(other, 120, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ReleaseDC(Item(ID_TEXT), other), 1);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1FFF0)), nullptr);
}

// Tests the bit rather than the whole value, so a request that combines ODA_DRAWENTIRE with other
// actions counts as well.
int DrawEntireCount() {
    int count = 0;
    for (const MESSAGE& m : HeardOf(WM_DRAWITEM)) count += (m.item.itemAction & ODA_DRAWENTIRE) ? 1 : 0;
    return count;
}

// A press or focus change is told with ODA_SELECT or ODA_FOCUS alone: the
// owner is not asked for the whole picture again, neither then nor at the
// paint that shows what it drew.
TEST_F(ControlsTest, PressAndFocusChangesAskForNoWholePicture) {
    ClickControl(Item(ID_PANEL));
    PumpMessages(20);
    // The press and the release, one message each. The pumping before it would have let a further
    // request from the paint show up here.
    EXPECT_EQ(HeardOf(WM_DRAWITEM).size(), 2u);
    EXPECT_EQ(DrawEntireCount(), 0);

    Heard.clear();
    QWidget* panel = FindWindowRecord(Item(ID_PANEL))->widget.data();
    panel->window()->activateWindow();
    panel->setFocus(Qt::MouseFocusReason);
    PumpMessages(20);
    // Moving the focus to another control takes it from the panel, which gives the second
    // ODA_FOCUS, this time without ODS_FOCUS.
    FindWindowRecord(Item(ID_PUSH))->widget->setFocus(Qt::MouseFocusReason);
    PumpMessages(20);
    const std::vector<MESSAGE> draws = HeardOf(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].item.itemAction, ODA_FOCUS);
    EXPECT_TRUE(draws[0].item.itemState & ODS_FOCUS);
    EXPECT_EQ(draws[1].item.itemAction, ODA_FOCUS);
    EXPECT_FALSE(draws[1].item.itemState & ODS_FOCUS);
}

// The paint that follows InvalidateRect validates the button: an
// UpdateWindow after it finds nothing to draw.
TEST_F(ControlsTest, APaintOfAnInvalidatedButtonLeavesUpdateWindowNothingToDo) {
    ASSERT_TRUE(InvalidateRect(Item(ID_PANEL), nullptr, FALSE));
    PumpMessages(20);
    // The ordinary paint asked the owner once. The count must stay at 1 after UpdateWindow, which
    // would ask again if the paint had left the button invalid.
    EXPECT_EQ(DrawEntireCount(), 1);
    ASSERT_TRUE(UpdateWindow(Item(ID_PANEL)));
    EXPECT_EQ(DrawEntireCount(), 1);
}

// WM_SETFONT with lParam 0 redraws nothing, so the owner is not asked.
TEST_F(ControlsTest, SetFontOnTheOwnerDrawnButtonAsksForNoDrawing) {
    HFONT font = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    SendMessage(Item(ID_PANEL), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    PumpMessages(20);
    EXPECT_EQ(GetWindowFont(Item(ID_PANEL)), font);
    EXPECT_TRUE(HeardOf(WM_DRAWITEM).empty());
    DestroyWindow(hDlg);
    hDlg = nullptr;
    EXPECT_TRUE(DeleteObject(font));
}



// The pixels a static leaves in its window's image, row by row.
std::vector<uint32_t> PixelsUnder(HWND hwnd) {
    const WINDOW* record = FindWindowRecord(hwnd);
    QWidget* widget = record ? record->widget.data() : nullptr;
    QBackingStore* store = widget ? widget->window()->backingStore() : nullptr;
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // An empty result covers each way of failing: an unknown handle, a widget that is gone, a
    // window without a backing store, or one that is not an image. The type must be checked before
    // the cast below.
    if (!device || device->devType() != QInternal::Image) return {};
    const auto* image = static_cast<const QImage*>(device);
    // The backing store belongs to the whole top-level window, so the widget's place is worked out
    // in that window's coordinates. They serve directly as image coordinates, with four bytes to a
    // pixel.
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    std::vector<uint32_t> pixels;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image->constScanLine(y));
        // QRect's right and bottom are the last pixel inside, not one past it. Hence the + 1 for
        // the end of the row and the <= in the loop.
        pixels.insert(pixels.end(), row + area.left(), row + area.right() + 1);
    }
    return pixels;
}

TEST_F(ControlsTest, AStaticShowingATextAgainShowsTheSamePixels) {
    SetWindowText(Item(ID_TEXT), "Ar. Mittelwert: 1.23 Volt");
    PumpMessages(20);
    const std::vector<uint32_t> first = PixelsUnder(Item(ID_TEXT));
    // Two empty results would compare equal and make the last check pass without having looked at
    // a single pixel.
    ASSERT_FALSE(first.empty());
    SetWindowText(Item(ID_TEXT), "Ar. Mittelwert: 4.56 Volt");
    PumpMessages(20);
    // Shows that a new text does reach the image, so the match at the end cannot come from a
    // picture that never changed.
    EXPECT_NE(PixelsUnder(Item(ID_TEXT)), first);
    SetWindowText(Item(ID_TEXT), "Ar. Mittelwert: 1.23 Volt");
    PumpMessages(20);
    EXPECT_EQ(PixelsUnder(Item(ID_TEXT)), first);
}

// What a screen reader is told: the statics just before a run of lists and
// edits name them in turn (the last statics the last controls), a radio
// button is one, a control outside the client area is off the screen, and
// a template can name a control that has no label; a frame is a window,
// or a dialog of its owner.
enum : int { ID_NAMED_A = 40, ID_NAMED_B, ID_NAMED_C, ID_NAMED_D, ID_NAMED_EDIT, ID_NAMED_RADIO, ID_NAMED_PANEL };
// The order decides the names. "Far" and "Near" stand before one list, which takes the nearer.
// "Left" and "Right" stand before three controls, so B and C are named and D stays without a name.
// The edit at x = 300 lies beyond the 200 units of the dialog.
const CONTROL_TEMPLATE NamedControls[] = {
    {-1, "STATIC", CHILD | SS_LEFT, "Far", 4, 4, 30, 8},
    {-1, "STATIC", CHILD | SS_LEFT, "&Near && close", 40, 4, 30, 8},
    {ID_NAMED_A, "COMBOBOX", CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, "", 4, 14, 40, 60},
    {-1, "STATIC", CHILD | SS_LEFT, "Left", 4, 30, 30, 8},
    {-1, "STATIC", CHILD | SS_LEFT, "Right", 40, 30, 30, 8},
    {ID_NAMED_B, "COMBOBOX", CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, "", 4, 40, 30, 60},
    {ID_NAMED_C, "EDIT", CHILD | WS_TABSTOP | ES_MULTILINE, "", 40, 40, 30, 12},
    {ID_NAMED_D, "COMBOBOX", CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, "", 80, 40, 30, 60},
    {ID_NAMED_RADIO, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&1", 4, 60, 16, 12},
    {ID_NAMED_EDIT, "EDIT", CHILD | WS_TABSTOP | ES_MULTILINE, "", 300, 4, 60, 60},
    {ID_NAMED_PANEL, "BUTTON", CHILD | BS_OWNERDRAW, "Button", 100, 60, 60, 30},
};
// Gives the owner-drawn button a name of its own; the test expects "Panel" and not the template's
// caption "Button".
const CONTROL_NAME NamedControlNames[] = {{ID_NAMED_PANEL, "Panel"}};
const DIALOG_TEMPLATE NamedDialog = {
    "NAMED", WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 200, 100, "Named", nullptr, 8, "MS Sans Serif",
    NamedControls, int(std::size(NamedControls)), NamedControlNames, int(std::size(NamedControlNames)),
};
const DIALOG_TEMPLATE* const NamedDialogs[] = {&NamedDialog};
const MODULE_RESOURCES NamedResources = {"NAMED", NamedDialogs, 1, nullptr, 0};

// Uses no fixture, since it needs its own template, so it destroys its dialogs itself.
TEST(ControlNamesTest, ScreenReadersHearTheLabelsRolesAndPlacesOfTheControls) {
    const HWND hDlg = CreateDialog(RegisterModule(&NamedResources), "NAMED", nullptr, RecordingProc);
    ASSERT_NE(hDlg, nullptr);
    PumpMessages(20);
    const struct {
        int id;
        const char* name;
        QAccessible::Role role;
        bool offscreen;
    } cases[] = {
        {ID_NAMED_A, "Near & close", QAccessible::ComboBox, false},  // the nearer of two labels
        {ID_NAMED_B, "Left", QAccessible::ComboBox, false},          // two labels over three controls
        {ID_NAMED_C, "Right", QAccessible::EditableText, false},
        {ID_NAMED_D, "", QAccessible::ComboBox, false},
        {ID_NAMED_RADIO, "1", QAccessible::RadioButton, false},
        {ID_NAMED_EDIT, "", QAccessible::EditableText, true},        // right of the client area
        {ID_NAMED_PANEL, "Panel", QAccessible::Graphic, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const WINDOW* control = FindWindowRecord(GetDlgItem(hDlg, c.id));
        ASSERT_NE(control, nullptr);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control->widget.data());
        ASSERT_NE(reader, nullptr);
        // The marker of a mnemonic is dropped and a doubled ampersand is read as one: "&Near &&
        // close" becomes "Near & close".
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(reader->role(), c.role);
        EXPECT_EQ(bool(reader->state().offscreen), c.offscreen);
        const auto labels = reader->relations(QAccessible::Label);
        // A label relation is expected only where the name comes from a static. The radio button
        // is named by its own text and the panel by NamedControlNames, and a control with an empty
        // name has no label to point to.
        const bool labelled = c.role != QAccessible::RadioButton && c.role != QAccessible::Graphic && *c.name;
        ASSERT_EQ(labels.size(), labelled ? 1 : 0);
        if (labelled) {
            EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), c.name);
        }
    }
    // The frames: a window named by its caption, and a dialog of its owner.
    const HWND hOwned = CreateDialog(RegisterModule(&NamedResources), "NAMED", hDlg, RecordingProc);
    ASSERT_NE(hOwned, nullptr);
    PumpMessages(20);
    for (const auto& [frame, role] : {std::pair{hDlg, QAccessible::Window}, std::pair{hOwned, QAccessible::Dialog}}) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(FindWindowRecord(frame)->widget.data());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), role);
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), "Named");
        EXPECT_FALSE(reader->state().offscreen);
    }
    DestroyWindow(hOwned);
    DestroyWindow(hDlg);
    PumpMessages(0);
}

}  // namespace
