// Types, message numbers and style bits of the Windows-like surface that the
// program is written against. Pure declarations: including this header pulls
// in no GUI code, so the instrument link and the arithmetic link without Qt.
// Numbers are those of the 16-bit system the program was first written for.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uintptr_t WPARAM;  // 16 bits on the original system; wide enough for a handle here
typedef intptr_t LPARAM;   // carries pointers (CB_ADDSTRING, WM_DRAWITEM)
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;  // UTF-8 text

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

// Handles are opaque small values looked up in the platform's tables on every
// use; they are never dereferenced. Distinct types keep a pen from being
// passed where a window is expected.
#define KARVO_DECLARE_HANDLE(name) \
    struct name##__;               \
    typedef name##__* name
KARVO_DECLARE_HANDLE(HWND);
KARVO_DECLARE_HANDLE(HDC);
KARVO_DECLARE_HANDLE(HGDIOBJ);
KARVO_DECLARE_HANDLE(HPEN);
KARVO_DECLARE_HANDLE(HBRUSH);
KARVO_DECLARE_HANDLE(HBITMAP);
KARVO_DECLARE_HANDLE(HFONT);
KARVO_DECLARE_HANDLE(HINSTANCE);
KARVO_DECLARE_HANDLE(HGLOBAL);
KARVO_DECLARE_HANDLE(HCURSOR);
#undef KARVO_DECLARE_HANDLE

typedef uint32_t COLORREF;  // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

// Device coordinates are signed 16-bit pixels; right and bottom lie outside.
struct RECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};
struct POINT {
    int16_t x;
    int16_t y;
};

constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD low, WORD high) { return LONG(DWORD(low) | (DWORD(high) << 16)); }

typedef BOOL (*DLGPROC)(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND hwnd, UINT message, UINT idTimer, DWORD time);

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_USER = 0x0400;

// Control messages (the 16-bit numbers: they overlap between classes).
constexpr UINT BM_GETCHECK = WM_USER + 0;
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr WORD SELECTION_TO_END = 0xFFFF;  // EM_SETSEL's end as -1 in 16 bits: the whole rest of the text
constexpr UINT CB_ADDSTRING = WM_USER + 3;
constexpr UINT CB_GETCURSEL = WM_USER + 7;
constexpr UINT CB_SETCURSEL = WM_USER + 14;
constexpr UINT CB_GETCOUNT = WM_USER + 6;
constexpr UINT CB_GETLBTEXT = WM_USER + 8;  // wParam = index, lParam = char buffer
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD BN_CLICKED = 0;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

// Dialog styles.
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

// Button styles (low four bits select the kind).
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;

// Static styles.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;

// Edit styles.
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;

// Combo box styles.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;

// Dialog command identifiers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// GetWindow / GetWindowLong.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;
constexpr int GWL_STYLE = -16;

// Owner drawing.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    DWORD itemData;
};

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONHAND = 0x0010;

// Clipboard formats.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;

// Help engine.
constexpr UINT HELP_CONTENTS = 3;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

constexpr int PS_SOLID = 0;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;

// Global memory flags.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// ShowWindow commands (WinMain's nCmdShow).
constexpr int SW_SHOWNORMAL = 1;

// TOOLHELP's timer record: dwSize must be set before TimerCount fills it.
struct TIMERINFO {
    DWORD dwSize;
    DWORD dwmsSinceStart;
    DWORD dwmsThisVM;
};
