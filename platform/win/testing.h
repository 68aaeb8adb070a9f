// Hooks of the platform layer for tests and tools: act as the user would
// (click, choose, press Escape, close), watch what the layer did (message
// boxes, help calls, live GDI objects) and read the desktop clipboard.
// The program itself never calls these; tests start and end the platform
// as the program does, through program.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/program.h"
#include "platform/win/wintypes.h"

// Runs the platform's event loop for about ms milliseconds (timers fire,
// queued messages are delivered).
void PumpMessages(int ms);

// User actions, delivered as the real ones are: the dialog procedure gets
// the messages a click, a list choice, a menu choice, Escape or the close box
// would give.
void ClickControl(HWND hwndControl);
void ChooseListItem(HWND hwndCombo, int index);
void ChooseMenuItem(HWND hDlg, int id);
void PressEscape(HWND hDlg);
void PressCloseBox(HWND hDlg);

// Message boxes and help calls are recorded once a test turns recording on
// (the test main does, before any test); the program keeps no record.
void SetCallRecording(bool on);

// Message boxes: every call is recorded. With auto-close on, a box closes
// itself once it is shown (after ms milliseconds of its own modal loop).
struct MESSAGE_BOX_RECORD {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int othersUp = 0;  // boxes already up when this one was asked for
};
const std::vector<MESSAGE_BOX_RECORD>& MessageBoxLog();
void ClearMessageBoxLog();
void SetMessageBoxAutoClose(bool on, int ms = 0);

// Help calls, in order.
struct WIN_HELP_RECORD {
    HWND hwnd;
    std::string helpFile;
    UINT command;
    DWORD data;
};
const std::vector<WIN_HELP_RECORD>& WinHelpLog();
void ClearWinHelpLog();

// Where WinHelp finds the document for a help file name: a directory holding
// an HTML page per help file ("KARVO.HLP" -> "karvo.html"). Empty: beside
// the executable, then the installed data directory.
void SetHelpDirectory(const std::string& directory);
// The help window as the user sees it; false when there is none.
struct HELP_WINDOW_STATE {
    bool shown = false;
    std::string caption;
    std::string page;  // the file shown; empty when the page was not found
    std::string text;  // what the window says, as plain text
};
bool GetHelpWindow(HELP_WINDOW_STATE* state);

// GDI objects now alive (pens, brushes, bitmaps, fonts and DCs made by the
// program; stock objects not counted).
int LiveGdiObjectCount();

// Whether a bitmap is selected into a DC now.
BOOL IsBitmapSelected(HBITMAP hBitmap);

// Whether a DC on a window's pixels (a surface DC) shows its twin bitmap's
// drawing instead of its own picture: the twin drew and was not copied back
// whole. Asked before the DC goes.
bool SurfaceSpoilt(HDC hdc);

// Global memory blocks now allocated and not yet freed.
int LiveGlobalBlockCount();

// The next n GlobalAlloc calls fail (0: none). For the "No Memory" paths.
void FailGlobalAllocs(int n);
// The next n CreateCompatibleBitmap calls fail (0: none).
void FailBitmapCreations(int n);
// The next n SetTimer calls fail (0: none), as when the system has no
// timer left.
void FailTimerCreations(int n);

// Desktop clipboard, as another program would read it.
std::string ReadClipboardText();
// The bytes offered under a MIME type ("text/html"); empty when none.
std::string ReadClipboardData(const std::string& type);
struct CLIPBOARD_IMAGE {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row by row, width * height
};
bool ReadClipboardImage(CLIPBOARD_IMAGE* image);

// Font of a window as set by WM_SETFONT (nullptr when none was set).
HFONT GetWindowFont(HWND hwnd);
// Check state of a button as shown (1 checked, 0 not).
int GetButtonCheck(HWND hwnd);
// The items of a drop-down list, in list order.
std::vector<std::string> GetListItems(HWND hwndCombo);
// The picture the owner-drawn button now shows, pixel by pixel (RGB as COLORREF).
bool GetWindowPicture(HWND hwnd, CLIPBOARD_IMAGE* picture);
