// Timers, message boxes and the clipboard: ticks that never pile up, a
// message box whose modal loop keeps the owner's timer going, text and
// bitmaps that reach the desktop clipboard and come back unchanged, and a
// registered format that joins the program's copy and no other program's.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

int Ticks = 0;
UINT LastTimerId = 0;
int BlockFirstTickMs = 0;  // the first tick's handler runs this long
bool KillOnTick = false;

BOOL TimerProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_TIMER) return FALSE;
    ++Ticks;
    LastTimerId = UINT(wParam);
    if (Ticks == 1 && BlockFirstTickMs > 0) QThread::msleep(BlockFirstTickMs);
    if (KillOnTick) KillTimer(hDlg, LastTimerId);
    return FALSE;
}

const DIALOG_TEMPLATE Plain = {
    "PLAIN", WS_POPUP | WS_CAPTION, 0, 0, 80, 40, "Plain", nullptr, 0, nullptr, nullptr, 0,
};
const DIALOG_TEMPLATE* const Dialogs[] = {&Plain};
const MODULE_RESOURCES Resources = {"PLAIN", Dialogs, 1, nullptr, 0};

class ServicesTest : public testing::Test {
protected:
    void SetUp() override {
        Ticks = 0;
        LastTimerId = 0;
        BlockFirstTickMs = 0;
        KillOnTick = false;
        ClearMessageBoxLog();
        hDlg = CreateDialog(RegisterModule(&Resources), "PLAIN", nullptr, TimerProc);
        ASSERT_NE(hDlg, nullptr);
    }
    void TearDown() override {
        SetMessageBoxAutoClose(false);
        if (IsWindow(hDlg)) DestroyWindow(hDlg);
        PumpMessages(0);
    }
    HWND hDlg = nullptr;
};

// Pumps until the handler has seen n ticks (or a generous limit passes).
void PumpUntilTicks(int n) {
    for (int i = 0; i < 500 && Ticks < n; ++i) PumpMessages(10);
}

TEST_F(ServicesTest, TimerTicksCarryTheirIdUntilKilled) {
    ASSERT_NE(SetTimer(hDlg, 0, 10, nullptr), 0u);
    PumpUntilTicks(3);
    EXPECT_GE(Ticks, 3);
    EXPECT_EQ(LastTimerId, 0u);
    EXPECT_TRUE(KillTimer(hDlg, 0));
    const int stopped = Ticks;
    PumpMessages(60);
    EXPECT_EQ(Ticks, stopped);
    EXPECT_FALSE(KillTimer(hDlg, 0));
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x1FFF0), 1, 10, nullptr), 0u);
}

TEST_F(ServicesTest, ALongHandlerGetsOneTickAfterItNotABacklog) {
    BlockFirstTickMs = 500;  // fifty intervals
    SetTimer(hDlg, 4, 10, nullptr);
    PumpUntilTicks(1);
    // Piled-up ticks would come as some fifty at once; one overdue tick and
    // the few of the next 30 ms is all there is.
    PumpMessages(30);
    EXPECT_GE(Ticks, 2);
    EXPECT_LE(Ticks, 10);
    KillTimer(hDlg, 4);
}

TEST_F(ServicesTest, KillTimerInsideItsTickIsSafe) {
    KillOnTick = true;
    SetTimer(hDlg, 3, 10, nullptr);
    PumpMessages(80);
    EXPECT_EQ(Ticks, 1);
}

TEST_F(ServicesTest, ADestroyedWindowsTimerStops) {
    SetTimer(hDlg, 5, 10, nullptr);
    PumpUntilTicks(1);
    DestroyWindow(hDlg);
    const int before = Ticks;
    PumpMessages(60);
    EXPECT_EQ(Ticks, before);
}

// The shipped program records nothing: only a test that turns recording on
// gets the message boxes and help calls written down.
constexpr UINT OTHER_HELP_COMMAND = 2;  // not HELP_CONTENTS: recorded, nothing shown

TEST_F(ServicesTest, CallsAreRecordedOnlyWhileATestAsks) {
    SetMessageBoxAutoClose(true, 0);
    ClearWinHelpLog();
    SetCallRecording(false);
    MessageBox(hDlg, "unrecorded", "KARVO-Scan", MB_ICONHAND);
    WinHelp(hDlg, "KARVO.HLP", OTHER_HELP_COMMAND, 0);
    SetCallRecording(true);
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_TRUE(WinHelpLog().empty());
    MessageBox(hDlg, "recorded", "KARVO-Scan", MB_ICONHAND);
    WinHelp(hDlg, "KARVO.HLP", OTHER_HELP_COMMAND, 0);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "recorded");
    ASSERT_EQ(WinHelpLog().size(), 1u);
    EXPECT_EQ(WinHelpLog()[0].command, OTHER_HELP_COMMAND);
    ClearWinHelpLog();
}

TEST_F(ServicesTest, MessageBoxRunsItsOwnLoopWhileTheOwnersTimerFires) {
    SetTimer(hDlg, 0, 10, nullptr);
    SetMessageBoxAutoClose(true, 150);
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::WindowType kind = Qt::Widget;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* owner = nullptr;
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownIcon = box->icon();
            buttons = int(box->buttons().size());
            kind = box->windowType();
            modality = box->windowModality();
            owner = box->parentWidget();
        }
    });
    EXPECT_EQ(MessageBox(hDlg, "HM 305 NOT READY\nRFR not lit ...", "KARVO-Scan", MB_ICONHAND), IDOK);
    EXPECT_GE(Ticks, 3);
    EXPECT_EQ(shownText, "HM 305 NOT READY\nRFR not lit ...");
    EXPECT_EQ(shownIcon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    // A dialog of its owner, modal to it alone; not a sheet, which Wayland
    // shows without a title bar.
    EXPECT_EQ(kind, Qt::Dialog);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(WindowOfWidget(owner), hDlg);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].owner, hDlg);
    EXPECT_EQ(MessageBoxLog()[0].text, "HM 305 NOT READY\nRFR not lit ...");
    EXPECT_EQ(MessageBoxLog()[0].caption, "KARVO-Scan");
    EXPECT_EQ(MessageBoxLog()[0].type, MB_ICONHAND);
    KillTimer(hDlg, 0);
}

TEST_F(ServicesTest, TheShownModelessDialogIsTheActiveWindow) {
    EXPECT_EQ(GetActiveWindow(), hDlg);
}

// The system's pointers: the hourglass is over every window of the program
// until the pointer of before is set again; the arrow leaves each widget
// its own; another instance's or an unknown pointer is none, and setting
// it changes nothing.
TEST_F(ServicesTest, TheHourglassIsOverTheProgramUntilThePointerOfBeforeIsSet) {
    const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(wait, arrow);
    EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<LPCSTR>(uintptr_t{32513})), nullptr);
    EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(uintptr_t{1}), IDC_WAIT), nullptr);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    EXPECT_EQ(SetCursor(wait), arrow);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(uintptr_t{32513})), wait);  // refused
    EXPECT_EQ(SetCursor(wait), wait);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // one override, taken back once
}

TEST_F(ServicesTest, ClipboardOpensOnceAtATime) {
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_FALSE(OpenClipboard(hDlg));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x1FFF0)));
}

// A 4 x 3 bitmap, red on its first row and blue elsewhere.
HBITMAP MakePicture() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 3);
    HBITMAP oldBitmap = SelectObject(dc, bitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH oldBrush = SelectObject(dc, blue);
    PatBlt(dc, 0, 0, 4, 3, PATCOPY);
    SelectObject(dc, red);
    PatBlt(dc, 0, 0, 4, 1, PATCOPY);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldBitmap);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteDC(dc);
    return bitmap;
}

TEST_F(ServicesTest, ABitmapReachesTheDesktopClipboardAndTheClipboardOwnsIt) {
    const int liveBefore = LiveGdiObjectCount();
    HBITMAP bitmap = MakePicture();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bitmap), bitmap);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, reinterpret_cast<HBITMAP>(0x2FFF0)), nullptr);
    EXPECT_TRUE(CloseClipboard());

    CLIPBOARD_IMAGE image;
    ASSERT_TRUE(ReadClipboardImage(&image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.pixels[0], RGB(255, 0, 0));
    EXPECT_EQ(image.pixels[3], RGB(255, 0, 0));
    EXPECT_EQ(image.pixels[4], RGB(0, 0, 255));
    EXPECT_EQ(image.pixels[11], RGB(0, 0, 255));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    EXPECT_FALSE(DeleteObject(bitmap));  // the clipboard's now

    // Emptying frees it; nothing is left behind.
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(LiveGdiObjectCount(), liveBefore);
    EXPECT_FALSE(ReadClipboardImage(&image));
}

// A block of text in a registered format, "<p>1</p>" and bytes past its NUL.
HGLOBAL MakeHtmlBlock() {
    static const char bytes[] = "<p>1</p>\0past the end";
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof bytes);
    if (void* at = GlobalLock(block)) {
        std::memcpy(at, bytes, sizeof bytes);
        GlobalUnlock(block);
    }
    return block;
}

TEST_F(ServicesTest, RegisteredFormatsAreNumberedByName) {
    const UINT html = RegisterClipboardFormat("HTML Format");
    EXPECT_GE(html, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("html format"), html);
    const UINT other = RegisterClipboardFormat("text/x-karvo-other");
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(other, html);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

TEST_F(ServicesTest, ARegisteredFormatJoinsTheProgramsOwnCopyOnly) {
    const UINT html = RegisterClipboardFormat("HTML Format");
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_TRUE(EmptyClipboard());  // no block of an earlier test
    EXPECT_TRUE(CloseClipboard());
    const int blocksBefore = LiveGlobalBlockCount();
    HGLOBAL block = MakeHtmlBlock();
    EXPECT_EQ(SetClipboardData(html, block), nullptr);  // not open; the block stays the caller's
    ASSERT_NE(GlobalLock(block), nullptr);
    GlobalUnlock(block);

    // Beside the text of an edit control's copy.
    ASSERT_TRUE(PutTextOnClipboard(QStringLiteral("0,5\t1\r\n")));
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_EQ(SetClipboardData(0xC000u + 0x3FFFu, block), nullptr);  // a number never registered
    EXPECT_EQ(SetClipboardData(html, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(ReadClipboardData("text/html"), "<p>1</p>");
    EXPECT_EQ(ReadClipboardText(), "0,5\t1\r\n");
    EXPECT_EQ(ReadClipboardData("text/plain;charset=utf-8"), "0,5\t1\r\n");
    // The clipboard's now, and valid until it is emptied.
    EXPECT_EQ(LiveGlobalBlockCount(), blocksBefore + 1);
    const char* kept = static_cast<const char*>(GlobalLock(block));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept, "<p>1</p>");
    GlobalUnlock(block);
    const HGLOBAL taken = block;

    // Another program's copy is not the program's to add to.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    block = MakeHtmlBlock();
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_EQ(SetClipboardData(html, block), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(ReadClipboardText(), "from elsewhere");
    EXPECT_EQ(ReadClipboardData("text/html"), "");

    EXPECT_NE(GlobalLock(block), nullptr) << "a refused block stays the caller's";
    GlobalUnlock(block);

    // Once emptied, the clipboard is the program's again, with that format
    // alone; the block it held is freed by the emptying.
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalLock(taken), nullptr);
    EXPECT_EQ(SetClipboardData(html, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(ReadClipboardData("text/html"), "<p>1</p>");
    EXPECT_EQ(ReadClipboardText(), "");
    EXPECT_EQ(LiveGlobalBlockCount(), blocksBefore + 1);

    // New data of the format frees the old; emptying frees the last.
    const HGLOBAL next = MakeHtmlBlock();
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_EQ(SetClipboardData(html, next), next);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(LiveGlobalBlockCount(), blocksBefore + 1);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GlobalLock(next), nullptr);
    EXPECT_EQ(LiveGlobalBlockCount(), blocksBefore);
}

TEST_F(ServicesTest, TextOnTheDesktopClipboardReadsBackExactly) {
    const std::string text = "99,9977\t-9,96078\t0,025098\r\n\xC3\xBC";
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    EXPECT_EQ(ReadClipboardText(), text);
}

// The 1 x 1 bitmap a new memory DC starts with is the system's: the
// clipboard refuses it and keeps what it had.
TEST_F(ServicesTest, ARefusedBitmapLeavesTheClipboardAsItWas) {
    HBITMAP picture = MakePicture();
    ASSERT_TRUE(OpenClipboard(hDlg));
    EmptyClipboard();
    ASSERT_EQ(SetClipboardData(CF_BITMAP, picture), picture);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP own = CreateCompatibleBitmap(dc, 2, 2);
    HBITMAP systemBitmap = SelectObject(dc, own);
    ASSERT_NE(systemBitmap, nullptr);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, systemBitmap), nullptr);
    CloseClipboard();
    CLIPBOARD_IMAGE image;
    ASSERT_TRUE(ReadClipboardImage(&image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    PIXEL_PLANE pixels;
    EXPECT_TRUE(BitmapPixels(picture, &pixels)) << "the clipboard still holds its bitmap";
    SelectObject(dc, systemBitmap);
    DeleteObject(own);
    DeleteDC(dc);
    ASSERT_TRUE(OpenClipboard(hDlg));
    EmptyClipboard();
    CloseClipboard();
}

}  // namespace
