// The Windows-like operations the program calls: dialogs, controls, timer,
// clipboard, message box and help (USER), pens, brushes, device contexts and
// bitmaps (GDI), global memory (KERNEL) and the 3-D control library. Each
// behaves as the 16-bit system did for the calls the program makes. Every
// handle argument is checked: an unknown or deleted handle makes the call
// fail as the original would (0, FALSE or nullptr), it is never dereferenced.
#pragma once

#include "platform/win/wintypes.h"

// ---- KERNEL: global memory and procedure instances ------------------------

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);  // nullptr on failure
void* GlobalLock(HGLOBAL hMem);                // nullptr for a bad handle
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);              // nullptr on success, hMem on failure
DWORD GlobalSize(HGLOBAL hMem);                // bytes asked for; 0 for a bad handle

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE hInstance);
void FreeProcInstance(DLGPROC procInstance);

// ---- 3-D controls ---------------------------------------------------------

BOOL Ctl3dRegister(HINSTANCE hInstance);
BOOL Ctl3dAutoSubclass(HINSTANCE hInstance);
BOOL Ctl3dUnregister(HINSTANCE hInstance);

// ---- USER: dialogs and windows ---------------------------------------------

// Runs a modal dialog built from a template of hInstance; returns the value
// given to EndDialog, or -1 when the template is missing.
int DialogBox(HINSTANCE hInstance, LPCSTR templateName, HWND hWndOwner, DLGPROC dialogProc);
BOOL EndDialog(HWND hDlg, int result);

// Modeless form: the dialog is made, gets WM_INITDIALOG and is shown; it
// lives until DestroyWindow (which sends WM_DESTROY).
HWND CreateDialog(HINSTANCE hInstance, LPCSTR templateName, HWND hWndOwner, DLGPROC dialogProc);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

HWND GetDlgItem(HWND hDlg, int id);
int GetDlgCtrlID(HWND hwnd);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int bufferSize);  // UTF-8, NUL-terminated
int GetWindowTextLength(HWND hwnd);                            // in bytes of UTF-8
HWND GetWindow(HWND hwnd, UINT relation);
LONG GetWindowLong(HWND hwnd, int index);
HWND GetParent(HWND hwnd);
HWND GetActiveWindow();

BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates of the frame's client part
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

UINT SetTimer(HWND hwnd, UINT idEvent, UINT elapseMs, TIMERPROC timerProc);
BOOL KillTimer(HWND hwnd, UINT idEvent);

// The system's pointers, named by number as LoadCursor(nullptr, ...) takes them.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(uintptr_t{32512});
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(uintptr_t{32514});  // the hourglass
// A system pointer (nullptr for another instance or an unknown name).
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR name);
// The pointer over every window of the program from now on, shown at once
// even while the program keeps the user waiting; nullptr hides it. Returns
// the one before (the arrow at first). The arrow lets each control show
// its own pointer again.
HCURSOR SetCursor(HCURSOR hCursor);

int MessageBox(HWND hWndOwner, LPCSTR text, LPCSTR caption, UINT type);
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);

BOOL OpenClipboard(HWND hwnd);
BOOL EmptyClipboard();
HBITMAP SetClipboardData(UINT format, HBITMAP hBitmap);  // CF_BITMAP; the clipboard owns it
BOOL CloseClipboard();
// A format beyond the predefined ones, by name (compared without regard
// to case): the same number for the same name, from 0xC000 up; 0 for an
// empty name. Other programs get "HTML Format" as text/html, any other
// name as a type of that name.
UINT RegisterClipboardFormat(LPCSTR name);
// Adds the text of a registered format (the block's bytes up to its first
// NUL) to the copy on the clipboard, beside the formats the program put
// there since it last emptied it, and returns hMem. The clipboard then
// owns the block: the handle stays valid until EmptyClipboard, or until
// new data of the same format replaces it, and the program never frees it.
// The "HTML Format" block holds the HTML document itself, without the
// description header of offsets that Windows programs put before it.
// nullptr (and the block still the caller's) when the clipboard is not
// open, the format unknown, or the clipboard holds another program's copy.
HGLOBAL SetClipboardData(UINT format, HGLOBAL hMem);

// ---- GDI ---------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int object);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                 BYTE outputPrecision, BYTE clipPrecision, BYTE quality,
                 BYTE pitchAndFamily, LPCSTR faceName);

// SelectObject returns the object of the same kind that was selected before
// (nullptr on failure).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HPEN SelectObject(HDC hdc, HPEN pen);
HBRUSH SelectObject(HDC hdc, HBRUSH brush);
HBITMAP SelectObject(HDC hdc, HBITMAP bitmap);
HFONT SelectObject(HDC hdc, HFONT font);

// Refused (FALSE) for objects selected into a DC, bitmaps the clipboard owns
// and bad handles; a stock object is left alone (TRUE), as deleting one is harmless.
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteObject(HPEN pen);
BOOL DeleteObject(HBRUSH brush);
BOOL DeleteObject(HBITMAP bitmap);
BOOL DeleteObject(HFONT font);

HDC CreateCompatibleDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);  // nullptr on failure
BOOL DeleteDC(HDC hdc);

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC hdcDest, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
            DWORD rop);
COLORREF GetPixel(HDC hdc, int x, int y);  // 0xFFFFFFFF outside the surface
