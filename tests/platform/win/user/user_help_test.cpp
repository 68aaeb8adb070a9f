// WinHelp: its record of every call, the page it finds by the help file's
// name alone, and the help window: caption, links that work inside it,
// Escape and the close box, one window for every call, closed with its
// dialog, and where it looked when the page is missing.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

// Opens the help window against a folder of small HTML pages written anew for each test, then
// checks it from three sides: the call log, the state GetHelpWindow reports, and the Qt widgets
// found by their caption. The fixture sets the help folder before a test and afterwards closes
// what is still visible and pumps messages, so that one test's window is not counted by the next.
// Keys go straight to the text browser inside the window. The dialog template and its resources
// serve the one test that needs owner windows.
const DIALOG_TEMPLATE Plain = {
    "PLAIN", WS_POPUP | WS_CAPTION, 0, 0, 80, 40, "Plain", nullptr, 0, nullptr, nullptr, 0,
};
const DIALOG_TEMPLATE* const Dialogs[] = {&Plain};
const MODULE_RESOURCES Resources = {"PLAIN", Dialogs, 1, nullptr, 0};

BOOL QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The help windows now on the screen.
std::vector<QWidget*> HelpWindows() {
    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed window may live on as a hidden widget, so the caption alone is not enough.
        if (widget->windowTitle() == "KARVO-Scan Hilfe" && widget->isVisible()) windows.push_back(widget);
    }
    return windows;
}

// sendEvent delivers at once and takes no ownership, so both events can live on the stack and
// their handlers have run on return.
void SendKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

class WinHelpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(Pages()));
        // KARVO.HLP has to lead here: the name in lower case, with .html for .hlp. The link is
        // relative, so its target must lie in the same folder.
        Write("karvo.html", "<html><body><p>KARVO-Scan Hilfeseite</p>"
                            "<p><a href=\"zwei.html\">weiter</a></p></body></html>");
        Write("zwei.html", "<html><body><p>Zweite Seite</p></body></html>");
        ClearWinHelpLog();
        SetHelpDirectory(Pages().toStdString());
    }
    void TearDown() override {
        SetHelpDirectory("");
        // The list is a copy, so closing a window cannot disturb the walk; the pump then runs
        // whatever the close has queued.
        for (QWidget* window : HelpWindows()) window->close();
        PumpMessages(0);
    }
    void Write(const QString& name, const char* html) {
        QFile page(Pages() + "/" + name);
        // A failed open returns from this helper only, but being fatal it keeps gtest from running
        // the test body after SetUp.
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(html);
    }
    QString Pages() const { return scratch.filePath("hilfe"); }
    static HELP_WINDOW_STATE State() {
        HELP_WINDOW_STATE state;
        if (!GetHelpWindow(&state)) ADD_FAILURE() << "no help window";
        return state;
    }
    // Pumps first, as closing may need queued events, then wants both views to agree: no window
    // reported as shown, and no visible widget with the caption.
    static bool HelpWindowGone() {
        PumpMessages(0);
        HELP_WINDOW_STATE state;
        return !(GetHelpWindow(&state) && state.shown) && HelpWindows().empty();
    }

    QTemporaryDir scratch;
};

TEST_F(WinHelpTest, ShowsThePageInItsOwnWindowAndRecordsTheCall) {
    EXPECT_TRUE(WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0));
    const HELP_WINDOW_STATE state = State();
    EXPECT_TRUE(state.shown);
    EXPECT_EQ(state.caption, "KARVO-Scan Hilfe");
    EXPECT_EQ(state.page, (Pages() + "/karvo.html").toStdString());
    EXPECT_NE(state.text.find("KARVO-Scan Hilfeseite"), std::string::npos) << state.text;
    ASSERT_EQ(WinHelpLog().size(), 1u);
    EXPECT_EQ(WinHelpLog()[0].helpFile, "KARVO.HLP");
    EXPECT_EQ(WinHelpLog()[0].command, HELP_CONTENTS);
    EXPECT_EQ(WinHelpLog()[0].data, 0u);
}

// The window is 640 x 600 pixels where the screen has room, and never more
// than two thirds of its free area (the offscreen screen is 800 x 600).
TEST_F(WinHelpTest, TheWindowFitsTheScreen) {
    WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0);
    ASSERT_EQ(HelpWindows().size(), 1u);
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QSize size = HelpWindows()[0]->size();
    EXPECT_LE(size.width(), free.width() * 2 / 3) << size.width();
    EXPECT_LE(size.height(), free.height() * 2 / 3) << size.height();
    // With all of 800 x 600 free, two thirds are 533 x 400. That is below 640 x 600 on both sides,
    // so 533 x 400 is expected.
    EXPECT_EQ(size, QSize(640, 600).boundedTo(free * 2 / 3));
}

TEST_F(WinHelpTest, OnlyTheFileNameChoosesThePage) {
    EXPECT_TRUE(WinHelp(nullptr, "../../elsewhere/Karvo.hlp", HELP_CONTENTS, 0));
    EXPECT_EQ(State().page, (Pages() + "/karvo.html").toStdString());
}

TEST_F(WinHelpTest, ASecondCallBringsTheSameWindowForward) {
    WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0);
    ASSERT_EQ(HelpWindows().size(), 1u);
    QWidget* first = HelpWindows()[0];
    first->showMinimized();  // put away, as far as this platform can show
    EXPECT_TRUE(WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0));
    ASSERT_EQ(HelpWindows().size(), 1u);
    EXPECT_EQ(HelpWindows()[0], first);
    EXPECT_FALSE(first->isMinimized());
}

TEST_F(WinHelpTest, ALinkOfThePageOpensInTheWindow) {
    WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0);
    auto* browser = HelpWindows()[0]->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    SendKey(browser, Qt::Key_Tab);     // to the page's link
    SendKey(browser, Qt::Key_Return);  // and follow it
    PumpMessages(0);
    EXPECT_NE(State().text.find("Zweite Seite"), std::string::npos) << State().text;
}

TEST_F(WinHelpTest, EscapeClosesIt) {
    WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0);
    auto* browser = HelpWindows()[0]->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    // Sent to the browser, not the window: Escape has to work while the text has the focus.
    SendKey(browser, Qt::Key_Escape);
    EXPECT_TRUE(HelpWindowGone());
}

TEST_F(WinHelpTest, TheCloseBoxClosesIt) {
    WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0);
    HelpWindows()[0]->close();
    EXPECT_TRUE(HelpWindowGone());
    // And the next call opens it again.
    EXPECT_TRUE(WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0));
    EXPECT_TRUE(State().shown);
}

TEST_F(WinHelpTest, ItClosesWithTheDialogItWasOpenedForOnly) {
    HINSTANCE module = RegisterModule(&Resources);
    HWND owner = CreateDialog(module, "PLAIN", nullptr, QuietProc);
    HWND other = CreateDialog(module, "PLAIN", nullptr, QuietProc);
    ASSERT_NE(owner, nullptr);
    WinHelp(owner, "KARVO.HLP", HELP_CONTENTS, 0);
    // The unrelated dialog goes first, while the help window is still up; the pump gives a
    // mistaken close time to happen before the check.
    DestroyWindow(other);
    PumpMessages(0);
    EXPECT_TRUE(State().shown) << "another dialog went";
    DestroyWindow(owner);
    EXPECT_TRUE(HelpWindowGone());
}

TEST_F(WinHelpTest, WithoutThePageTheWindowSaysWhereItLooked) {
    // FALSE reports the missing page, yet the window opens all the same to explain it, with an
    // empty page path and no message box.
    EXPECT_FALSE(WinHelp(nullptr, "OTHER.HLP", HELP_CONTENTS, 0));
    const HELP_WINDOW_STATE state = State();
    EXPECT_TRUE(state.shown);
    EXPECT_TRUE(state.page.empty());
    EXPECT_NE(state.text.find("other.html"), std::string::npos) << state.text;
    EXPECT_NE(state.text.find("nicht gefunden"), std::string::npos) << state.text;
    EXPECT_NE(state.text.find(Pages().toStdString()), std::string::npos) << state.text;
    EXPECT_TRUE(MessageBoxLog().empty());
}

// Without a folder set for tests: beside the program, ../share/karvo-scan
// from it and the folder the build installs to; nothing else.
TEST_F(WinHelpTest, ItLooksBesideTheProgramAndInTheDataFoldersOnly) {
    SetHelpDirectory("");
    EXPECT_FALSE(WinHelp(nullptr, "NOWHERE.HLP", HELP_CONTENTS, 0));
    const std::string text = State().text;
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString shared = QDir::cleanPath(programDir + "/../share/karvo-scan");
    for (const QString& folder : {programDir, shared}) {
        EXPECT_NE(text.find(folder.toStdString() + "\n"), std::string::npos) << text;
    }
    EXPECT_NE(text.find("share/karvo-scan\n"), std::string::npos) << text;
    // Every line naming a folder is one of the three.
    int folders = 0;
    size_t at = 0;
    // Counts a slash only where it starts a line, then jumps to that line's end, so a path counts
    // once however many slashes it has. With the lines "/a/b" and "x/y", the slash at 0 counts and
    // the one after x does not, which gives 1. A last line without a newline sets the position to
    // npos, and the next search ends the loop.
    while ((at = text.find('/', at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') ++folders;
        at = text.find('\n', at);
    }
    EXPECT_LE(folders, 3) << text;
}

TEST_F(WinHelpTest, OtherCommandsShowNothing) {
    EXPECT_FALSE(WinHelp(nullptr, "KARVO.HLP", 1, 0));
    EXPECT_FALSE(WinHelp(nullptr, nullptr, HELP_CONTENTS, 0));
    // Both refused calls are still logged, the one with a null file name included; only the window
    // is withheld.
    EXPECT_EQ(WinHelpLog().size(), 2u);
    EXPECT_TRUE(HelpWindowGone());
}

}  // namespace
