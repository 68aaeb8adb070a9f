// The two commands of the help menu: the about box over the main dialog
// (it closes by OK, by Escape and by its close box, ignores other commands,
// shows the dialog font, and the main dialog's timer keeps running behind
// it) and "Inhalt", which shows the program's German help page in the help
// window.
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/about.h"
#include "app/ids.h"
#include "app/karvo.h"
#include "link/ppi.h"
#include "platform/port/port_card.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "tests/app/dialog_fixture.h"

namespace {

HWND AboutBox = nullptr;

BOOL WatchedAboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        AboutBox = hDlg;
    }
    return AboutDlgProc(hDlg, message, wParam, lParam);
}

enum CLOSE_WAY { BY_OK, BY_ESCAPE, BY_CLOSE_BOX };

struct CLOSE_CASE {
    const char* name;
    CLOSE_WAY way;
};

void PrintTo(const CLOSE_CASE& c, std::ostream* os) { *os << c.name; }

void Close(HWND hBox, CLOSE_WAY way) {
    switch (way) {
    case BY_OK: ClickControl(GetDlgItem(hBox, IDOK)); break;
    case BY_ESCAPE: PressEscape(hBox); break;
    case BY_CLOSE_BOX: PressCloseBox(hBox); break;
    }
}

class AboutBoxTest : public MainDialogTest, public testing::WithParamInterface<CLOSE_CASE> {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        AboutBox = nullptr;
    }

    // Acts on the box from the main dialog's third timer tick after it
    // opened: the box is modal, and the timer is what still reaches the test.
    void CloseOnThirdTick(HWND (*findBox)(HWND hDlg), CLOSE_WAY way) {
        Watch.onTimer = [this, findBox, way](HWND hMain) {
            HWND hBox = findBox(hMain);
            if (seenBox != nullptr || hBox == nullptr || ++ticksWithBox < 3) {
                return;
            }
            seenBox = hBox;
            for (HWND h = GetWindow(hBox, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                fontsShown += GetWindowFont(h) == hDialogFont ? 1 : 0;
            }
            // Commands other than OK and Cancel leave the box open.
            SendMessage(hBox, WM_COMMAND, IDM_EXIT, 0);
            SendMessage(hBox, WM_COMMAND, 3, 0);
            Close(hBox, way);
        };
    }

    int ticksWithBox = 0;
    int fontsShown = 0;
    HWND seenBox = nullptr;
};

HWND RecordedBox(HWND) { return AboutBox; }

// The box as the program runs it, found the way the program's own message
// boxes find their owner.
HWND ActiveBox(HWND hMain) {
    HWND hActive = GetActiveWindow();
    return hActive != hMain ? hActive : nullptr;
}

TEST_P(AboutBoxTest, ClosesAndHandsTheMainDialogBack) {
    CloseOnThirdTick(RecordedBox, GetParam().way);
    const int result = RunDialog(hDlg, WatchedAboutDlgProc, "OVER");
    ASSERT_EQ(seenBox, AboutBox);
    EXPECT_EQ(fontsShown, 7);
    EXPECT_FALSE(IsWindow(AboutBox));
    if (GetParam().way == BY_OK) {
        EXPECT_EQ(result, IDOK);
    } else if (GetParam().way == BY_ESCAPE) {
        EXPECT_EQ(result, IDCANCEL);
    }
    // The main dialog is untouched and goes on ticking.
    EXPECT_FALSE(Released());
    Watch.Reset();
    PumpMessages(40);
    EXPECT_GT(Watch.timerTicks, 0);
}

TEST_P(AboutBoxTest, OpensFromTheHelpMenu) {
    CloseOnThirdTick(ActiveBox, GetParam().way);
    ChooseMenuItem(hDlg, IDM_ABOUT);
    EXPECT_NE(seenBox, nullptr);
    EXPECT_EQ(fontsShown, 7);
    EXPECT_FALSE(IsWindow(seenBox));
    EXPECT_TRUE(MessageBoxLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxTest,
                         testing::Values(CLOSE_CASE{"Ok", BY_OK}, CLOSE_CASE{"Escape", BY_ESCAPE},
                                         CLOSE_CASE{"CloseBox", BY_CLOSE_BOX}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The page as the build puts it beside the program.
TEST_F(MainDialogTest, HelpContentsShowsTheGermanHelpPageInTheHelpWindow) {
    SetHelpDirectory(KARVO_PROGRAM_DIR);
    ChooseMenuItem(hDlg, IDM_HELP_CONTENTS);
    HELP_WINDOW_STATE help;
    ASSERT_TRUE(GetHelpWindow(&help));
    EXPECT_TRUE(help.shown);
    EXPECT_EQ(help.caption, "KARVO-Scan Hilfe");
    EXPECT_EQ(help.page, std::string(KARVO_PROGRAM_DIR) + "/karvo.html");
    EXPECT_NE(help.text.find("KARVO-Scan"), std::string::npos);

    // The page speaks German and names every command of the menu.
    const std::string html = ReadFile(help.page);
    EXPECT_NE(html.find("lang=\"de\""), std::string::npos);
    for (const char* command : {"Beenden", "Kopieren als Text", "Kopieren als Bitmap BW", "Inhalt",
                                "Info \xC3\xBC" "ber", "SingleScan", "AutoScan", "Reset", "BitBlit",
                                "Time/Div", "--port", "--base", "--sim-state", "setcap",
                                // what a new user needs besides the commands
                                "id=\"start\"", "id=\"tastatur\"", "id=\"reset\"", "id=\"tabelle\"",
                                "Deutsch (Deutschland)", ".tsv", "F4", "Alt+↓"}) {
        EXPECT_NE(html.find(command), std::string::npos) << command;
    }
    // Every link within the page leads to a part of it.
    for (size_t at = html.find("href=\"#"); at != std::string::npos; at = html.find("href=\"#", at + 1)) {
        const size_t start = at + 7;
        const std::string name = html.substr(start, html.find('"', start) - start);
        EXPECT_NE(html.find("id=\"" + name + "\""), std::string::npos) << "#" << name;
    }
    EXPECT_TRUE(MessageBoxLog().empty());
    SetHelpDirectory("");
}

// The help window goes when the main dialog does.
TEST_F(MainDialogTest, TheHelpWindowClosesWithTheMainDialog) {
    SetHelpDirectory(KARVO_PROGRAM_DIR);
    ChooseMenuItem(hDlg, IDM_HELP_CONTENTS);
    HELP_WINDOW_STATE help;
    ASSERT_TRUE(GetHelpWindow(&help));
    DestroyWindow(hDlg);  // as DialogBox does once the dialog has ended
    PumpMessages(0);
    EXPECT_FALSE(GetHelpWindow(&help) && help.shown);
    SetHelpDirectory("");
}

// The address line names the card in use, and the box shows it in place of
// the template's line.
TEST_F(MainDialogTest, TheAboutBoxNamesTheCardInUse) {
    const struct {
        PORT_CARD card;
        uint16_t base;
        const char* line;
    } cases[] = {
        {{PORT_CARD_IO_PORTS, "", 0}, 0x300, "Das Programm erwartet eine 8255-Karte an der Adresse 300 (hex)."},
        {{PORT_CARD_IO_PORTS, "", 0}, 0x280, "Das Programm erwartet eine 8255-Karte an der Adresse 280 (hex)."},
        {{PORT_CARD_SIMULATED, "", 0}, 0x300,
         "Die 8255-Karte wird nur simuliert: die Daten kommen nicht vom HM 305."},
        {{PORT_CARD_COMEDI, "/dev/comedi1", 2}, 0x300,
         "Das Programm erwartet eine 8255-Karte an /dev/comedi1, Subdevice 2."},
    };
    for (const auto& c : cases) {
        PortCard = c.card;
        PpiBase = c.base;
        EXPECT_EQ(AboutAddressLine(), c.line);
        HWND hBox = CreateDialog(hInstance, "OVER", hDlg, AboutDlgProc);
        ASSERT_NE(hBox, nullptr);
        int shown = 0;
        for (HWND h = GetWindow(hBox, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            char text[256];
            GetWindowText(h, text, sizeof text);
            shown += std::string(text) == c.line ? 1 : 0;
        }
        EXPECT_EQ(shown, 1) << c.line;
        DestroyWindow(hBox);
    }
    PortCard = PORT_CARD{};
    PpiBase = PPI_DEFAULT_BASE;
}

}  // namespace
