// Dialogs built from templates: the main dialog's geometry in pixels, the
// child order, the menu and its mnemonics, the messages for Escape, the
// close box and menu items, the modal loop of DialogBox, and handles that
// are refused once their window is gone.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "app/ids.h"
#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"
// The program's own templates, for the geometry of "KARVO" and "OVER".
#include "res/resources.h"

namespace {

// The tests open dialogs from the program's own resources and from small fixtures, act on them as
// a user or program would, and compare windows and messages with what the templates promise.
// RecordingProc stores each message in Heard and then passes it to Reaction, through which a test
// can end, destroy or block a dialog from inside a message. Dialog procedures are plain functions,
// so they share data with the tests through variables at file level. DialogTest clears Heard and
// Reaction before each test.
struct MESSAGE {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<MESSAGE> Heard;
// What the procedure does besides recording, per test.
BOOL (*Reaction)(HWND, UINT, WPARAM, LPARAM) = nullptr;

BOOL RecordingProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before the reaction, so a reaction that counts with HeardOf finds the
    // current message already included; EndOnThirdTick depends on that.
    Heard.push_back({hDlg, message, wParam, lParam});
    return Reaction ? Reaction(hDlg, message, wParam, lParam) : FALSE;
}

// The result is a copy, so it can be used while further messages are added to Heard.
std::vector<MESSAGE> HeardOf(UINT message) {
    std::vector<MESSAGE> found;
    for (const MESSAGE& m : Heard) {
        if (m.message == message) found.push_back(m);
    }
    return found;
}

constexpr DWORD SMALL_CHILD = WS_CHILD | WS_VISIBLE;
const CONTROL_TEMPLATE SmallControls[] = {
    {10, "BUTTON", SMALL_CHILD | WS_TABSTOP | BS_PUSHBUTTON, "&Go", 4, 4, 40, 14},
    {11, "STATIC", SMALL_CHILD | SS_LEFT, "label", 4, 20, 40, 8},
};
// The 2 at the end is the number of SmallControls and has to follow it. The template names no
// font, unlike those with DS_SETFONT.
const DIALOG_TEMPLATE SmallDialog = {
    "SMALL", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 100, 60, "Small", nullptr, 0, nullptr,
    SmallControls, 2,
};
const DIALOG_TEMPLATE* const SmallDialogs[] = {&SmallDialog};
const MODULE_RESOURCES SmallResources = {"SMALL", SmallDialogs, 1, nullptr, 0};

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        Heard.clear();
        Reaction = nullptr;
        // Registered for every test; the same resources give the same handle each time.
        hKarvo = RegisterModule(&KarvoResources);
        hSmall = RegisterModule(&SmallResources);
    }
    void TearDown() override {
        // Cleared before the pump, so that messages still waiting cannot run the reaction of a
        // test that is over.
        Reaction = nullptr;
        PumpMessages(0);
    }
    // The caller has to destroy the dialog; TearDown does not.
    HWND OpenMain() { return CreateDialog(hKarvo, "KARVO", nullptr, RecordingProc); }

    HINSTANCE hKarvo = nullptr;
    HINSTANCE hSmall = nullptr;
};

RECT ClientRect(HWND hwnd) {
    RECT rect{};
    EXPECT_TRUE(GetClientRect(hwnd, &rect));
    // The origin of a client rectangle is 0, 0, so its right and bottom serve the callers as width
    // and height.
    return rect;
}

// Where a control sits in its dialog's client area, in pixels.
POINT Offset(HWND hDlg, HWND control) {
    RECT dialog{}, item{};
    GetWindowRect(hDlg, &dialog);
    GetWindowRect(control, &item);
    // Both rectangles are in screen coordinates; their difference does not depend on where the
    // dialog was put.
    return POINT{int16_t(item.left - dialog.left), int16_t(item.top - dialog.top)};
}

TEST_F(DialogTest, MainDialogHasTheClientAreaOfItsDialogUnits) {
    HWND hDlg = OpenMain();
    ASSERT_NE(hDlg, nullptr);
    const RECT client = ClientRect(hDlg);
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 546);  // 364 du * 6 / 4
    EXPECT_EQ(client.bottom, 419);  // 258 du * 13 / 8, truncated, below the menu
    const RECT panel = ClientRect(GetDlgItem(hDlg, IDC_PANEL));
    // 356 * 6 / 4 = 534, and 212 * 13 / 8 = 344.5 is cut to 344.
    EXPECT_EQ(panel.right, 534);
    EXPECT_EQ(panel.bottom, 344);
    DestroyWindow(hDlg);
}

TEST_F(DialogTest, ControlsSitWhereTheirDialogUnitsSay) {
    struct CASE {
        int id;
        int xPx, yPx, widthPx, heightPx;
    };
    // Each of the four values is scaled and cut on its own: for the first row 272 * 6 / 4 = 408,
    // 233 * 13 / 8 = 378.6 gives 378, 87 * 6 / 4 = 130.5 gives 130 and 20 * 13 / 8 = 32.5 gives
    // 32. Controls outside the client area must still exist at their place.
    const CASE cases[] = {
        {IDC_SINGLESCAN, 408, 378, 130, 32},   // 272,233 87 x 20
        {IDC_EXPORT_EDIT, 624, 13, 198, 403},  // 416,8 132 x 248: right of the client area
        {IDC_PANEL, 6, 26, 534, 344},          // 4,16 356 x 212
        {IDC_FOCUS3, 514, 4, 24, 19},          // 343,3 16 x 12
        {IDC_HIDDEN_FRAME, 354, 494, 318, 13}, // 236,304 212 x 8: below it
    };
    HWND hDlg = OpenMain();
    for (const CASE& c : cases) {
        HWND control = GetDlgItem(hDlg, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        const POINT at = Offset(hDlg, control);
        const RECT size = ClientRect(control);
        EXPECT_EQ(at.x, c.xPx) << c.id;
        EXPECT_EQ(at.y, c.yPx) << c.id;
        EXPECT_EQ(size.right, c.widthPx) << c.id;
        EXPECT_EQ(size.bottom, c.heightPx) << c.id;
    }
    // Lists take their template width; the closed field is as high as its font needs.
    EXPECT_EQ(ClientRect(GetDlgItem(hDlg, IDC_TIMEDIV)).right, 54);
    EXPECT_EQ(Offset(hDlg, GetDlgItem(hDlg, IDC_TIMEDIV)).y, 390);
    DestroyWindow(hDlg);
}

QWidget* TopLevelTitled(const QString& title);

TEST_F(DialogTest, MainDialogIsCentredAndTheAboutBoxSitsAtItsOffsetInTheOwner) {
    HWND hDlg = OpenMain();
    QWidget* frame = TopLevelTitled("KARVO-Scan");
    ASSERT_NE(frame, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred to the pixel, but for halves of odd sizes on both axes.
    const QPoint offCentre = frame->geometry().center() - screen.center();
    EXPECT_LE(std::abs(offCentre.x()), 2) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), 2) << offCentre.y();
    EXPECT_EQ(frame->size(), frame->minimumSize());  // fixed: it cannot be resized
    EXPECT_EQ(frame->size(), frame->maximumSize());
    const QSize fixed = frame->size();
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        frame->setWindowState(state);  // as a title bar's maximise box asks
        PumpMessages(20);
        // The mask leaves out the other state bits, such as that of the active window, which may
        // be set.
        EXPECT_EQ(frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen), Qt::WindowNoState) << state;
        EXPECT_EQ(frame->size(), fixed) << state;
    }

    HWND about = CreateDialog(hKarvo, "OVER", hDlg, RecordingProc);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(GetParent(about), hDlg);
    // The template places the box's frame in the owner's client area.
    RECT owner{};
    GetWindowRect(hDlg, &owner);
    QWidget* aboutFrame = TopLevelTitled(QString::fromUtf8("Info über"));
    ASSERT_NE(aboutFrame, nullptr);
    // The offset is measured at the outer frame with its title bar, while the client size below
    // leaves the frame out: 6 * 6 / 4 = 9, and 15 * 13 / 8 = 24.4 is cut to 24.
    EXPECT_EQ(aboutFrame->frameGeometry().left() - owner.left, 9);  // 6 du
    EXPECT_EQ(aboutFrame->frameGeometry().top() - owner.top, 24);   // 15 du
    const RECT client = ClientRect(about);
    EXPECT_EQ(client.right, 291);   // 194 du
    EXPECT_EQ(client.bottom, 211);  // 130 du
    DestroyWindow(hDlg);  // takes the owned box with it
    EXPECT_FALSE(IsWindow(about));
}

TEST_F(DialogTest, ChildrenComeInTemplateOrderWithTheirStyles) {
    HWND hDlg = OpenMain();
    const DIALOG_TEMPLATE* main = FindDialogTemplate(hKarvo, "KARVO");
    ASSERT_NE(main, nullptr);
    // GW_CHILD gives the first control and GW_HWNDNEXT each following one, so the walk can be held
    // against the template index by index.
    HWND child = GetWindow(hDlg, GW_CHILD);
    for (int i = 0; i < main->controlCount; ++i) {
        ASSERT_NE(child, nullptr) << "control " << i;
        EXPECT_EQ(GetDlgCtrlID(child), main->controls[i].id) << "control " << i;
        EXPECT_EQ(DWORD(GetWindowLong(child, GWL_STYLE)), main->controls[i].style);
        EXPECT_TRUE(GetWindowLong(child, GWL_STYLE) & WS_CHILD);
        EXPECT_EQ(GetParent(child), hDlg);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // After the last template entry the chain has to end: helper widgets must not show up as
    // further children.
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(DWORD(GetWindowLong(hDlg, GWL_STYLE)), 0x00CA0844u);
    EXPECT_FALSE(GetWindowLong(hDlg, GWL_STYLE) & WS_CHILD);
    // Id -1 finds the first of the labels that share it, as GetDlgItem does.
    EXPECT_EQ(GetDlgItem(hDlg, -1), GetWindow(GetWindow(GetWindow(hDlg, GW_CHILD), GW_HWNDNEXT),
                                              GW_HWNDNEXT));
    DestroyWindow(hDlg);
}

TEST_F(DialogTest, InitDialogNamesTheFirstTabStopAndComesFirst) {
    HWND hDlg = OpenMain();
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard.front().message, WM_INITDIALOG);
    // WM_INITDIALOG carries the control that is to get the focus in wParam.
    EXPECT_EQ(reinterpret_cast<HWND>(Heard.front().wParam), GetDlgItem(hDlg, IDC_SINGLESCAN));
    EXPECT_EQ(Heard.front().lParam, 0);
    DestroyWindow(hDlg);
}

QWidget* TopLevelTitled(const QString& title) {
    // Only visible windows count, so a dialog that is destroyed but whose widget has not been
    // deleted yet is not found if it was hidden. With equal titles the first one wins.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) return widget;
    }
    return nullptr;
}

TEST_F(DialogTest, MenuHasThePopupsAndTakesAltLettersItSharesWithButtons) {
    HWND hDlg = OpenMain();
    QWidget* frame = TopLevelTitled("KARVO-Scan");
    ASSERT_NE(frame, nullptr);
    auto* bar = frame->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    // The ampersands stay in the texts and mark the letters that Alt takes: D, B and H.
    for (QAction* action : bar->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&Datei", "&Bearbeiten", "&Hilfe"}));
    const QList<QAction*> help = bar->actions()[2]->menu()->actions();
    ASSERT_EQ(help.size(), 3);
    EXPECT_EQ(help[0]->text(), "&Inhalt");
    EXPECT_TRUE(help[1]->isSeparator());
    EXPECT_EQ(help[2]->text(), QString::fromUtf8("&Info über..."));

    // Alt+B belongs to "&Bearbeiten": "&BitBlit" keeps its underline only.
    for (QAbstractButton* button : frame->findChildren<QAbstractButton*>()) {
        if (button->text() == "&BitBlit") {
            EXPECT_TRUE(button->shortcut().isEmpty());
        }
        if (button->text() == "&Reset") {
            // None of the menu titles claims R, so this button keeps its shortcut.
            EXPECT_EQ(button->shortcut(), QKeySequence("Alt+R"));
        }
    }
    DestroyWindow(hDlg);
}

TEST_F(DialogTest, UserActionsOnTheFrameBecomeMessages) {
    HWND hDlg = OpenMain();
    Heard.clear();
    ChooseMenuItem(hDlg, IDM_COPY_BITMAP_BW);
    PressEscape(hDlg);
    PressCloseBox(hDlg);
    const std::vector<MESSAGE> commands = HeardOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, WPARAM(IDM_COPY_BITMAP_BW));
    // A menu item sends lParam 0, having no control behind it. Escape arrives as a click on a
    // button with the id IDCANCEL, though BN_CLICKED comes without one being pressed.
    EXPECT_EQ(commands[0].lParam, 0);
    EXPECT_EQ(commands[1].wParam, WPARAM(IDCANCEL));
    EXPECT_EQ(HIWORD(uintptr_t(commands[1].lParam)), BN_CLICKED);
    ASSERT_EQ(HeardOf(WM_CLOSE).size(), 1u);
    // The close box only asks: the dialog is still there and shown.
    EXPECT_TRUE(IsWindow(hDlg));
    EXPECT_NE(TopLevelTitled("KARVO-Scan"), nullptr);
    DestroyWindow(hDlg);
}

// Starts a timer on opening, ends the dialog with 42 on its third tick and stops the timer on
// destruction. The count of ticks comes from Heard, where RecordingProc has put the current one
// already.
BOOL EndOnThirdTick(HWND hDlg, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) SetTimer(hDlg, 7, 10, nullptr);
    if (message == WM_TIMER && HeardOf(WM_TIMER).size() == 3) EndDialog(hDlg, 42);
    if (message == WM_DESTROY) KillTimer(hDlg, 7);
    return message == WM_INITDIALOG;
}

TEST_F(DialogTest, DialogBoxRunsUntilEndDialogFromATimerThenDestroys) {
    Reaction = EndOnThirdTick;
    EXPECT_EQ(DialogBox(hSmall, "SMALL", nullptr, RecordingProc), 42);
    // At the least the opening message, three ticks and the destruction.
    ASSERT_GE(Heard.size(), 5u);
    EXPECT_EQ(Heard.front().message, WM_INITDIALOG);
    EXPECT_EQ(Heard.back().message, WM_DESTROY);
    // Still three: no tick reaches the procedure after EndDialog.
    EXPECT_EQ(HeardOf(WM_TIMER).size(), 3u);
    EXPECT_EQ(HeardOf(WM_TIMER)[0].wParam, 7u);
    EXPECT_FALSE(IsWindow(Heard.front().hwnd));
}

// The main dialog's way: WM_CLOSE and WM_DESTROY both call EndDialog.
BOOL EndOnCloseAndDestroy(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    // The close box is pressed while the dialog is still being set up, so EndDialog is called
    // before the modal loop has started, and DialogBox must still return.
    if (message == WM_INITDIALOG) PressCloseBox(hDlg);
    if (message == WM_CLOSE || message == WM_DESTROY) {
        EndDialog(hDlg, int(wParam) + 5);
        EndDialog(hDlg, int(wParam) + 5);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, EndDialogTwiceAndInsideDestroyIsHarmless) {
    Reaction = EndOnCloseAndDestroy;
    // WM_CLOSE brings wParam 0, so the result is 0 + 5.
    EXPECT_EQ(DialogBox(hSmall, "SMALL", nullptr, RecordingProc), 5);
    // The calls from inside WM_DESTROY must not start a second destruction.
    EXPECT_EQ(HeardOf(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(Heard.front().hwnd));
}

// An inner modal dialog opened from the outer one's timer; the outer timer
// keeps ticking while the inner loop runs.
int OuterTicksDuringInner = 0;
bool InnerIsActive = false;
// OuterProc cannot reach the fixture's members, so the test leaves the module handle here before
// it opens the dialog.
HINSTANCE SmallInstance = nullptr;

BOOL InnerProc(HWND hDlg, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Asked during WM_INITDIALOG: the inner dialog has to be the active window by then.
        InnerIsActive = GetActiveWindow() == hDlg;
        SetTimer(hDlg, 2, 10, nullptr);
    }
    // The inner dialog ends only after the outer timer has ticked three times meanwhile, so if
    // that timer stood still the inner loop would go on.
    if (message == WM_TIMER && OuterTicksDuringInner >= 3) {
        KillTimer(hDlg, 2);
        EndDialog(hDlg, 9);
    }
    return FALSE;
}

BOOL OuterProc(HWND hDlg, UINT message, WPARAM, LPARAM) {
    // Static, because OuterProc is entered again from the inner loop while its own call to
    // DialogBox is still waiting; both calls have to see the same values.
    static bool innerOpen = false;
    static int innerResult = 0;
    if (message == WM_INITDIALOG) SetTimer(hDlg, 1, 10, nullptr);
    // Stands before the opening below, so the tick that opens the inner dialog is not counted as
    // one that came during it.
    if (message == WM_TIMER && innerOpen) ++OuterTicksDuringInner;
    if (message == WM_TIMER && !innerOpen && innerResult == 0) {
        innerOpen = true;
        // Returns only when InnerProc ends its dialog with 9; that result is then passed on as the
        // outer dialog's own.
        innerResult = DialogBox(SmallInstance, "SMALL", hDlg, InnerProc);
        innerOpen = false;
        KillTimer(hDlg, 1);
        EndDialog(hDlg, innerResult);
    }
    return FALSE;
}

TEST_F(DialogTest, NestedModalLoopsKeepTheOwnersTimerRunning) {
    SmallInstance = hSmall;
    EXPECT_EQ(DialogBox(hSmall, "SMALL", nullptr, OuterProc), 9);
    EXPECT_GE(OuterTicksDuringInner, 3);
    EXPECT_TRUE(InnerIsActive);
}

TEST_F(DialogTest, MissingTemplatesAndModulesAreRefused) {
    EXPECT_EQ(CreateDialog(hSmall, "NOSUCH", nullptr, RecordingProc), nullptr);
    // DialogBox answers -1 on failure, where CreateDialog answers a null handle.
    EXPECT_EQ(DialogBox(hSmall, "NOSUCH", nullptr, RecordingProc), -1);
    // This value was never given out by RegisterModule.
    EXPECT_EQ(DialogBox(reinterpret_cast<HINSTANCE>(0x1234), "SMALL", nullptr, RecordingProc), -1);
    // Template names are found without regard to upper and lower case.
    EXPECT_EQ(FindMenuTemplate(hKarvo, "MENU_1"), FindMenuTemplate(hKarvo, "menu_1"));
    EXPECT_EQ(RegisterModule(&KarvoResources), hKarvo);
    EXPECT_TRUE(Heard.empty());
}

TEST_F(DialogTest, HandlesOfDestroyedWindowsAreRefused) {
    HWND hDlg = CreateDialog(hSmall, "SMALL", nullptr, RecordingProc);
    HWND button = GetDlgItem(hDlg, 10);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(DestroyWindow(hDlg));
    ASSERT_EQ(HeardOf(WM_DESTROY).size(), 1u);
    Heard.clear();
    // Both buffers start with known contents, to show below that a refused call writes nothing
    // into them.
    char text[16] = "unchanged";
    RECT rect{1, 2, 3, 4};
    // Four kinds of bad handle: a destroyed dialog, a child that went with it, a value that
    // belongs to no window, and null.
    for (HWND gone : {hDlg, button, reinterpret_cast<HWND>(0x1FFFE), HWND(nullptr)}) {
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_FALSE(SetWindowText(gone, "x"));
        EXPECT_EQ(GetWindowText(gone, text, sizeof text), 0);
        EXPECT_FALSE(GetClientRect(gone, &rect));
        EXPECT_EQ(GetDlgItem(gone, 10), nullptr);
        EXPECT_EQ(GetWindow(gone, GW_CHILD), nullptr);
        EXPECT_EQ(SendMessage(gone, BM_GETCHECK, 0, 0), 0);
        EXPECT_FALSE(DestroyWindow(gone));
        EXPECT_FALSE(EndDialog(gone, 1));
        EXPECT_FALSE(InvalidateRect(gone, nullptr, FALSE));
        // The testing helpers have to put up with such handles as well; they return nothing, so
        // the check is that no message is heard.
        ClickControl(gone);
        PressEscape(gone);
    }
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(rect.right, 3);
    EXPECT_TRUE(Heard.empty());
    // A new window never takes the value of the one just destroyed.
    HWND next = CreateDialog(hSmall, "SMALL", nullptr, RecordingProc);
    EXPECT_NE(next, hDlg);
    // The new dialog has a button with the same id, yet the old button's handle does not come back
    // to life with it.
    EXPECT_FALSE(IsWindow(button));
    DestroyWindow(next);
}

// More windows than the table keeps slots for its look-ups, so that
// handles share a slot: each still finds its own window, and one that is
// gone is refused though a live one shares its slot.
TEST_F(DialogTest, HandlesThatShareASlotFindTheirOwnWindows) {
    std::vector<HWND> dialogs;
    for (int i = 0; i < 100; ++i) {
        dialogs.push_back(CreateDialog(hSmall, "SMALL", nullptr, RecordingProc));
        ASSERT_NE(dialogs.back(), nullptr);
        SetWindowText(GetDlgItem(dialogs.back(), 11), std::to_string(i).c_str());
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            char text[8] = "";
            GetWindowText(GetDlgItem(dialogs[size_t(i)], 11), text, sizeof text);
            ASSERT_STREQ(text, std::to_string(i).c_str());
            ASSERT_EQ(GetDlgCtrlID(GetDlgItem(dialogs[size_t(i)], 10)), 10);
        }
    }
    std::vector<HWND> gone;
    for (size_t i = 0; i < dialogs.size(); i += 2) {
        gone.push_back(GetDlgItem(dialogs[i], 10));
        gone.push_back(dialogs[i]);
        ASSERT_TRUE(DestroyWindow(dialogs[i]));
    }
    for (HWND hwnd : gone) EXPECT_FALSE(IsWindow(hwnd));
    for (size_t i = 1; i < dialogs.size(); i += 2) {
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialogs[i], 10)), 10);
        DestroyWindow(dialogs[i]);
    }
}

BOOL DestroyOnClick(HWND hDlg, UINT message, WPARAM, LPARAM) {
    // This runs inside the button's own click, so the widgets are still in use further up the call
    // stack when the window is destroyed.
    if (message == WM_COMMAND) DestroyWindow(hDlg);
    return FALSE;
}

TEST_F(DialogTest, ADialogMayDestroyItselfInsideItsOwnClick) {
    HWND hDlg = CreateDialog(hSmall, "SMALL", nullptr, RecordingProc);
    Reaction = DestroyOnClick;
    ClickControl(GetDlgItem(hDlg, 10));
    // The handle is refused at once, while the widget may last until the handler is done; the pump
    // below gives it time to go.
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_EQ(HeardOf(WM_DESTROY).size(), 1u);
    PumpMessages(20);
    EXPECT_EQ(TopLevelTitled("Small"), nullptr);
}

// Tab stops for the walk: a disabled one, a hidden one and one wholly
// outside the client area (as the main dialog's export edit) are passed by.
const CONTROL_TEMPLATE TabControls[] = {
    {20, "BUTTON", SMALL_CHILD | WS_TABSTOP | BS_PUSHBUTTON, "A", 4, 4, 40, 14},
    {21, "BUTTON", SMALL_CHILD | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, "B", 4, 20, 40, 14},
    {22, "BUTTON", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, "C", 4, 36, 40, 14},
    {23, "EDIT", SMALL_CHILD | WS_TABSTOP | ES_MULTILINE, "", 120, 4, 40, 14},
    {24, "BUTTON", SMALL_CHILD | BS_PUSHBUTTON, "D", 50, 4, 40, 14},
    {25, "BUTTON", SMALL_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, "E", 50, 20, 40, 14},
    {26, "COMBOBOX", SMALL_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, "", 50, 36, 40, 40},
};
// The client area is 100 units wide, so the edit control 23 at x 120 is out of sight, and button
// 24 can be seen but has no WS_TABSTOP. Of the seven controls 20, 25 and 26 are left to visit.
const DIALOG_TEMPLATE TabDialog = {
    "TABS", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 100, 60, "Tabs", nullptr, 0, nullptr,
    TabControls, 7,
};
const DIALOG_TEMPLATE* const TabDialogs[] = {&TabDialog};
const MODULE_RESOURCES TabResources = {"TABS", TabDialogs, 1, nullptr, 0};

// The controls the focus visits from the first tab stop on, pressing Tab
// (or Shift+Tab) once per step.
std::vector<int> TabWalk(const QString& title, bool forward, size_t steps) {
    QWidget* frame = TopLevelTitled(title);
    if (!frame) return {};
    frame->activateWindow();
    PumpMessages(20);
    std::vector<int> visited;
    for (size_t i = 0; i < steps; ++i) {
        QWidget* focus = frame->focusWidget();
        if (!focus) break;
        // Noted before the key is pressed: the first entry is where the focus starts, and where
        // the last key leads is not recorded.
        visited.push_back(GetDlgCtrlID(WindowOfWidget(focus)));
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(focus, &tab);
    }
    return visited;
}

// Tab and Shift+Tab walk the tab stops in template order, round at the
// ends, passing by the stops that are disabled, hidden or out of sight.
TEST_F(DialogTest, TabWalksTheTabStopsThatCanBeSeenInTemplateOrder) {
    const HINSTANCE hTabs = RegisterModule(&TabResources);
    // The length of visits is also the number of steps. Where the first id stands again at the
    // end, the walk has gone once round; the backward walks go round with their first step, from
    // the first stop to the last.
    const struct {
        const char* name;
        bool main;
        bool forward;
        std::vector<int> visits;
    } cases[] = {
        {"fixture, Tab", false, true, {20, 25, 26, 20}},
        {"fixture, Shift+Tab", false, false, {20, 26, 25, 20}},
        {"main dialog, Tab", true, true,
         {IDC_SINGLESCAN, IDC_TIMEDIV, IDC_CHANNEL, IDC_CH1_VDIV, IDC_CH2_VDIV, IDC_AUTOSCAN,
          IDC_RESET, IDC_BITBLT, IDC_SINGLESCAN}},
        {"main dialog, Shift+Tab", true, false, {IDC_SINGLESCAN, IDC_BITBLT, IDC_RESET, IDC_AUTOSCAN}},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so the focus starts on the first tab stop again.
        HWND hDlg = c.main ? OpenMain() : CreateDialog(hTabs, "TABS", nullptr, RecordingProc);
        ASSERT_NE(hDlg, nullptr) << c.name;
        EXPECT_EQ(TabWalk(c.main ? "KARVO-Scan" : "Tabs", c.forward, c.visits.size()), c.visits) << c.name;
        EXPECT_EQ(GetWindowTextLength(GetDlgItem(hDlg, c.main ? IDC_EXPORT_EDIT : 23)), 0)
            << c.name << ": Tab typed nothing";
        DestroyWindow(hDlg);
        PumpMessages(0);
    }
}

TEST_F(DialogTest, ADestroyedDialogTakesTheDcsOfItsWindowsWithIt) {
    const int live = LiveGdiObjectCount();
    HWND hDlg = CreateDialog(hSmall, "SMALL", nullptr, RecordingProc);
    // These two DCs are not released on purpose: each counts as a live GDI object, and destroying
    // the dialog has to free them.
    ASSERT_NE(GetDC(hDlg), nullptr);
    ASSERT_NE(GetDC(GetDlgItem(hDlg, 10)), nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), live + 2);
    DestroyWindow(hDlg);
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

// A handler that destroys a window and then runs a modal loop (a message
// box, an about box): the loop idles while the widget waits for the handler
// to end, rather than passing a flush request round and round.
int EventsDelivered = 0;
struct EVENT_COUNTER : QObject {
    // Installed on the application object, the filter sees the events for all objects of the main
    // thread; returning false lets them pass unchanged.
    bool eventFilter(QObject*, QEvent*) override {
        ++EventsDelivered;
        return false;
    }
};
HWND Doomed = nullptr;
BOOL DestroyThenRunALoop(HWND, UINT message, WPARAM, LPARAM) {
    if (message != WM_COMMAND || !Doomed) return FALSE;
    DestroyWindow(Doomed);
    // Cleared so that a further command does not run the loop again.
    Doomed = nullptr;
    PumpMessages(20);  // the inner loop settles; its end asks for a flush
    EVENT_COUNTER counter;
    // The filter goes in after the pump, so the events of the destruction itself are not counted.
    // It comes out again before counter goes out of scope.
    QCoreApplication::instance()->installEventFilter(&counter);
    EventsDelivered = 0;
    for (int pass = 0; pass < 200; ++pass) QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&counter);
    return FALSE;
}

TEST_F(DialogTest, AModalLoopInsideAHandlerIdlesWhileAWidgetAwaitsDisposal) {
    HWND hDlg = CreateDialog(hSmall, "SMALL", nullptr, RecordingProc);
    // The second dialog is the one to be destroyed; the click goes to the first, so the handler's
    // own window lives on.
    Doomed = CreateDialog(hSmall, "SMALL", nullptr, RecordingProc);
    PumpMessages(20);
    Reaction = DestroyThenRunALoop;
    ClickControl(GetDlgItem(hDlg, 10));
    // A request that kept posting itself anew would give at least one event per pass, 200 or more;
    // a loop at rest stays far below 50.
    EXPECT_LT(EventsDelivered, 50) << "200 passes of the loop each found work";
    DestroyWindow(hDlg);
    PumpMessages(20);
    EXPECT_EQ(TopLevelTitled("Small"), nullptr) << "both widgets went after the handler";
}

}  // namespace
