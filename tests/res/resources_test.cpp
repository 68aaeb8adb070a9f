// The program's templates as the platform builds them: every control of
// "KARVO" and "OVER" in template order with its id, full style, text and
// size in pixels, the captions, the main dialog's client size, and the menu
// "MENU_1" with its commands and texts byte for byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "res/resources.h"

namespace {

// One expected control. Position and size stay in the template's dialog units and are converted
// only when compared, while an id of -1 marks controls such as the labels, several of which share
// it, so rows are matched by position and not by id.
struct CONTROL_ROW {
    int id;
    DWORD style;
    std::string text;
    int x, y, cx, cy;  // dialog units
};

// Written out from the design's tables, with the styles as plain numbers.
const std::vector<CONTROL_ROW> MAIN_ROWS = {
    {500, 0x50010000, "&SingleScan", 272, 233, 87, 20},
    {103, 0x50B100C4, "", 416, 8, 132, 248},
    {-1, 0x50020000, "Time/Div", 4, 232, 32, 8},
    {-1, 0x50020000, "Channel", 44, 232, 28, 8},
    {600, 0x50210803, "", 4, 240, 36, 64},
    {800, 0x50210803, "", 44, 240, 36, 64},
    {-1, 0x50020000, "1: V/Div", 86, 232, 30, 8},
    {-1, 0x50020000, "2: V/Div", 125, 232, 30, 8},
    {200, 0x50210803, "", 84, 240, 36, 64},
    {300, 0x50210803, "", 124, 240, 36, 64},
    {102, 0x50010003, "&AutoScan", 180, 236, 48, 20},
    {110, 0x50020000, "", 4, 4, 88, 12},
    {111, 0x50020000, "", 92, 4, 88, 12},
    {-1, 0x50020000, "Focus:", 284, 4, 24, 12},
    {115, 0x50000009, "&1", 311, 3, 16, 12},
    {116, 0x50000009, "&2", 327, 3, 16, 12},
    {117, 0x50000009, "&3", 343, 3, 16, 12},
    {1001, 0x50820000, "", 236, 304, 212, 8},
    {998, 0x50010000, "&Reset", 236, 233, 32, 20},
    {101, 0x5000000B, "Button", 4, 16, 356, 212},
    {104, 0x50010003, "&BitBlit", 232, 4, 40, 8},
};

const std::vector<CONTROL_ROW> ABOUT_ROWS = {
    {1, 0x50010001, "OK", 72, 112, 50, 14},
    {-1, 0x50000007, "", 4, 0, 187, 108},
    {-1, 0x50000001, "KARVO-Scan V 1.00.", 9, 8, 177, 12},
    {-1, 0x50000001,
     "Ein einfaches Programm zum Auslesen des Speicherinhaltes vom HAMEG SCOPE HM 305.", 9, 20,
     177, 20},
    {-1, 0x50000001, "Das Programm erwartet eine 8255-Karte an der Adresse 300 (hex).", 9, 40,
     177, 20},
    {-1, 0x50000001, "Das HM 305 wird mit einem Spezialkabel mit dem PC verbunden.", 9, 60, 177,
     20},
    {-1, 0x50000001, "Die Entwickler von KARVO-Scan", 8, 92, 177, 12},
};

// Dialog units to pixels with the fixed 6 x 13 base units, truncated.
int XPx(int du) { return du * 6 / 4; }
// Integer division drops the fraction, and multiplying first keeps the precision: a height of 20
// units gives 260 / 8 = 32 pixels, where dividing first would give 2 * 13 = 26.
int YPx(int du) { return du * 13 / 8; }

// Claims only WM_INITDIALOG and returns FALSE for the rest, which leaves every other message to
// the default dialog handling. The controls are therefore seen as the template made them, with no
// program code filling lists or changing texts.
BOOL QuietDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::string TextOf(HWND hwnd) {
    // The extra character is room for the terminator that GetWindowText writes. The resize below
    // cuts the string to the returned count, so an untitled control gives an empty string and not
    // one holding a NUL.
    std::string text(size_t(GetWindowTextLength(hwnd)) + 1, '\0');
    text.resize(size_t(GetWindowText(hwnd, text.data(), int(text.size()))));
    return text;
}

// Each test gets a fresh fixture, so hDlg starts as null. A test that creates a dialog must store
// it in hDlg, because that is how TearDown finds it, even after an ASSERT has ended the test
// early.
class TemplateTest : public testing::Test {
protected:
    void SetUp() override { hInstance = RegisterModule(&KarvoResources); }
    void TearDown() override {
        // Null when the test only read templates or when CreateDialog failed. Destroying the
        // dialog destroys its child controls too.
        if (hDlg) {
            DestroyWindow(hDlg);
        }
    }

    // Makes the dialog and compares its children, in order, with rows.
    void ExpectControls(LPCSTR name, const std::vector<CONTROL_ROW>& rows) {
        hDlg = CreateDialog(hInstance, name, nullptr, QuietDlgProc);
        ASSERT_NE(hDlg, nullptr);
        RECT dialog{};
        ASSERT_TRUE(GetWindowRect(hDlg, &dialog));
        size_t index = 0;
        // Walks the children from the first sibling onwards, so a control that is missing, added
        // or moved shifts every later comparison.
        for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT), ++index) {
            // Must stop here and not merely report, since the next line would read past the end of
            // rows if the dialog had more controls than expected.
            ASSERT_LT(index, rows.size());
            const CONTROL_ROW& row = rows[index];
            SCOPED_TRACE(testing::Message() << name << " control " << index << " \"" << row.text << "\"");
            EXPECT_EQ(GetDlgCtrlID(h), row.id);
            EXPECT_EQ(DWORD(GetWindowLong(h, GWL_STYLE)), row.style);
            EXPECT_EQ(TextOf(h), row.text);
            RECT rect{};
            ASSERT_TRUE(GetWindowRect(h, &rect));
            // Both rectangles are in screen coordinates, so the subtraction removes wherever the
            // dialog was placed. For id 500, x 272 becomes 408 pixels and y 233 becomes 378, cut
            // from 378.6.
            EXPECT_EQ(rect.left - dialog.left, XPx(row.x));
            EXPECT_EQ(rect.top - dialog.top, YPx(row.y));
            EXPECT_EQ(rect.right - rect.left, XPx(row.cx));
            // A drop-down list's height is that of its open list.
            if (row.style != 0x50210803) {
                EXPECT_EQ(rect.bottom - rect.top, YPx(row.cy));
            }
        }
        // Catches the opposite case to the check inside the loop: a dialog with too few controls
        // ends the walk early.
        EXPECT_EQ(index, rows.size());
    }

    HINSTANCE hInstance = nullptr;
    HWND hDlg = nullptr;
};

TEST_F(TemplateTest, MainDialogHasEveryControlInTemplateOrder) {
    ExpectControls("KARVO", MAIN_ROWS);
}

TEST_F(TemplateTest, AboutBoxHasEveryControlInTemplateOrder) {
    ExpectControls("OVER", ABOUT_ROWS);
}

// Looks at the template data directly and creates no window, so it covers fields that the window
// tests don't read, such as the font, the menu name and the template position.
TEST_F(TemplateTest, CaptionsAndStyles) {
    const DIALOG_TEMPLATE* main = FindDialogTemplate(hInstance, "KARVO");
    const DIALOG_TEMPLATE* about = FindDialogTemplate(hInstance, "OVER");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(main->style, 0x00CA0844u);
    EXPECT_EQ(about->style, 0x90C800C0u);
    EXPECT_STREQ(main->caption, "KARVO-Scan");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the b
    // and e of "ber" would be read as part of \xBC. The two bytes are the UTF-8 form of the u
    // umlaut.
    EXPECT_STREQ(about->caption, "Info \xC3\xBC" "ber");
    EXPECT_STREQ(main->menuName, "MENU_1");
    EXPECT_EQ(about->menuName, nullptr);
    for (const DIALOG_TEMPLATE* t : {main, about}) {
        EXPECT_EQ(t->fontPointSize, 8);
        EXPECT_STREQ(t->fontName, "MS Sans Serif");
    }
    EXPECT_EQ(main->x, 37);
    EXPECT_EQ(main->y, 35);
    EXPECT_EQ(about->x, 6);
    EXPECT_EQ(about->y, 15);
}

TEST_F(TemplateTest, MainDialogClientBelowTheMenuAndPanelInPixels) {
    hDlg = CreateDialog(hInstance, "KARVO", nullptr, QuietDlgProc);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(TextOf(hDlg), "KARVO-Scan");
    RECT client{};
    ASSERT_TRUE(GetClientRect(hDlg, &client));
    EXPECT_EQ(client.right, 546);
    EXPECT_EQ(client.bottom, 419);
    // A client rectangle starts at 0,0, so right and bottom are the width and height. The panel's
    // 356 x 212 units give 534 x 344 pixels, the height cut from 344.5.
    ASSERT_TRUE(GetClientRect(GetDlgItem(hDlg, 101), &client));
    EXPECT_EQ(client.right, 534);
    EXPECT_EQ(client.bottom, 344);
}

TEST_F(TemplateTest, AboutBoxCaptionAndSize) {
    hDlg = CreateDialog(hInstance, "OVER", nullptr, QuietDlgProc);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(TextOf(hDlg), "Info \xC3\xBC" "ber");
    RECT client{};
    ASSERT_TRUE(GetClientRect(hDlg, &client));
    // 194 units make 291 pixels, and 130 units make 211 after truncation from 211.25.
    EXPECT_EQ(client.right, XPx(194));
    EXPECT_EQ(client.bottom, YPx(130));
}

// One menu item with its popup's title repeated, which flattens the two-level template into a
// single list that can be compared row by row.
struct MENU_ROW {
    std::string popup;
    int id;            // 0: separator
    std::string text;  // empty for a separator
};

TEST_F(TemplateTest, MenuHasItsPopupsAndCommandsInOrder) {
    const std::vector<MENU_ROW> expected = {
        {"&Datei", 1108, "&Beenden"},
        {"&Bearbeiten", 1201, "Kopieren als &Text"},
        {"&Bearbeiten", 1202, "Kopieren als &Bitmap"},
        {"&Bearbeiten", 1203, "Kopieren als &Bitmap BW"},
        {"&Hilfe", 999, "&Inhalt"},
        {"&Hilfe", 0, ""},
        {"&Hilfe", 888, "&Info \xC3\xBC" "ber..."},
    };
    const MENU_TEMPLATE* menu = FindMenuTemplate(hInstance, "MENU_1");
    ASSERT_NE(menu, nullptr);
    std::vector<MENU_ROW> found;
    for (int p = 0; p < menu->popupCount; ++p) {
        const MENU_POPUP_TEMPLATE& popup = menu->popups[p];
        for (int i = 0; i < popup.itemCount; ++i) {
            const MENU_ITEM_TEMPLATE& item = popup.items[i];
            // A std::string can't be built from a null pointer, so a missing text is stored as
            // empty. That hides the difference between null and "", which the last check of this
            // test settles.
            found.push_back({popup.title, item.id, item.text ? item.text : ""});
        }
    }
    // Equal sizes are required before the loop, which indexes both lists with the same i.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].popup, expected[i].popup) << i;
        EXPECT_EQ(found[i].id, expected[i].id) << i;
        EXPECT_EQ(found[i].text, expected[i].text) << i;
    }
    // The separator carries no text at all.
    EXPECT_EQ(menu->popups[2].items[1].text, nullptr);
}

}  // namespace
