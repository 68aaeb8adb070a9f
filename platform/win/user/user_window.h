// The window side's own records: what stands behind an HWND, the table that
// checks every handle, and the helpers the dialog, control, owner-drawn and
// timer sources share. Handles are table keys, never addresses. Internal to
// the USER sources, platform/win/user/.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi/gdi_line.h"
#include "platform/win/resource.h"
#include "platform/win/wintypes.h"

class QEventLoop;
class QIcon;
struct CLIPBOARD_IMAGE;

enum WINDOW_KIND {
    WK_DIALOG,
    WK_PUSHBUTTON,
    WK_CHECKBOX,
    WK_RADIOBUTTON,
    WK_GROUPBOX,
    WK_OWNERDRAW,
    WK_STATIC,
    WK_EDIT,
    WK_COMBOBOX,
};

// What DialogBox waits on: EndDialog fills it and ends the loop.
struct MODAL_STATE {
    QEventLoop* loop = nullptr;
    bool ended = false;
    int result = -1;
};

struct WINDOW {
    WINDOW_KIND kind = WK_STATIC;
    int id = 0;
    DWORD style = 0;           // as the template gave it
    HWND parent = nullptr;     // controls: their dialog; dialogs: the owner
    QPointer<QWidget> widget;  // the control, or the dialog's top-level frame
    std::string text;          // as the program set it: UTF-8, CR LF kept
    HFONT font = nullptr;      // set by WM_SETFONT

    // Dialogs.
    QPointer<QWidget> client;    // the area below the menu that holds the controls
    DLGPROC proc = nullptr;
    std::vector<HWND> children;  // creation order = tab order = GetWindow order
    MODAL_STATE* modal = nullptr;
    bool ended = false;          // EndDialog was called
    bool destroying = false;     // WM_DESTROY is being delivered
    QString menuMnemonics;       // Alt+letter keys the menu bar takes first

    // Edit controls: the selection, in characters of text (CR LF is two).
    int selectionStart = 0;
    int selectionEnd = 0;
};

// Handle values, apart from the drawing side's (0x20000+) and global
// memory's (0x40000+).
constexpr uintptr_t HWND_FIRST = 0x10000;
constexpr uintptr_t HWND_LAST = 0x1FFFF;

// Lookups: nullptr for an unknown or destroyed handle (or the wrong kind).
WINDOW* FindWindowRecord(HWND hwnd);
WINDOW* FindWindowRecord(HWND hwnd, WINDOW_KIND kind);
// Makes a record and gives its handle (nullptr when every value is taken).
// A handle is not given again until every other value has been used.
HWND AddWindowRecord(std::unique_ptr<WINDOW> record);
void RemoveWindowRecord(HWND hwnd);
// Dialogs alive now, oldest first.
std::vector<HWND> LiveDialogs();
// The window a widget stands for, nullptr when none.
HWND WindowOfWidget(const QWidget* widget);

// A widget of a destroyed window goes once no handler of ours is on the
// stack: the program may destroy a dialog from inside its own click.
void DisposeWidget(QWidget* widget);
void FlushDisposedWidgets();
struct DISPATCH_SCOPE {
    DISPATCH_SCOPE();
    ~DISPATCH_SCOPE();
    DISPATCH_SCOPE(const DISPATCH_SCOPE&) = delete;
    DISPATCH_SCOPE& operator=(const DISPATCH_SCOPE&) = delete;
};

// Delivers a message to a dialog's procedure (0 for a bad handle).
LRESULT CallDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COMMAND as a control or menu gives it.
void SendCommand(HWND hDlg, int id, WORD notification, HWND hwndControl);

// Controls (user_controls.cpp).
HWND CreateControl(HWND hDlg, QWidget* client, const CONTROL_TEMPLATE& control);
LRESULT SendControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void ShowWindowText(HWND hwnd);  // puts the record's text on the widget
void ChooseListRow(HWND hwndCombo, int index);
void ClickButton(HWND hwndButton);

// What screen readers are told of controls (user_access.cpp): the
// interfaces are installed before the first control is made, the names a
// template gives once its controls are. A list or edit control is named by
// the static this gives (nullptr when none).
void InstallControlInterfaces();
void NameControlsOfTemplate(HWND hDlg, const DIALOG_TEMPLATE& dialog);
HWND LabelOfControl(HWND hwnd);

// Owner-drawn buttons (user_ownerdraw.cpp).
QWidget* CreateOwnerDrawnWidget(HWND hwnd, QWidget* parent);
// A widget of the same window lies above part of widget, or widget or one
// of its parents is a native window with pixels of its own: what widget
// paints is then not all that its area of the window's image shows.
bool SharesItsPixels(const QWidget* widget);
// RGB32, ARGB32 or premultiplied ARGB32: the formats of a window's image
// whose pixels GDI's opaque 0xFFRRGGBB pixels are, bit for bit, with alpha
// 0xFF. Any other format is painted by the window system's painter.
bool IsWindowPixelFormat(const QImage& image);
// The area of a window's image as a plane that GDI draws on and the
// enlargement writes to; false for a format not above or an area outside.
bool WindowImagePlane(const QImage& image, const QRect& area, PIXEL_PLANE* plane);
void SendDrawItem(HWND hwnd, UINT action);
const QImage* OwnerDrawnPicture(HWND hwnd);
void ReleaseWindowDCs(HWND hwnd);
void ClickOwnerDrawn(HWND hwnd);

// The program's icon (user_icon.cpp), set on every window of the program.
QIcon ProgramIcon();
void SetProgramIcon();

// Help (user_help.cpp): the help window goes with the dialog it was opened
// for, and with the application.
void CloseHelpOf(HWND hDlg);
void CloseHelp();

// Timers (user_timer.cpp): a destroyed window's timers stop with it.
void KillWindowTimers(HWND hwnd);

// Clipboard (user_clipboard.cpp): what an edit control's WM_COPY does;
// FALSE while the program holds the clipboard open.
BOOL PutTextOnClipboard(const QString& text);
// The program's clipboard changes go out together once the message that
// made them is handled; this sends them at once (before the program ends).
void FlushClipboard();

// Whether message boxes and help calls are recorded for the tests.
bool RecordingCalls();
// An image as tests read pictures: RGB as COLORREF, row by row.
bool CopyImagePixels(const QImage& source, CLIPBOARD_IMAGE* image);

// GDI's pixels and Qt's images, one the view of the other without a copy:
// the plane of an RGB32 image (nothing for another format), and an RGB32
// image on a plane's pixels, valid as long as they are.
PIXEL_PLANE PlaneOfImage(QImage* image);
QImage ImageOfPlane(const PIXEL_PLANE& plane);

// The Alt+letter of a text with '&' mnemonics (lower case), null when none.
QChar MnemonicOf(const QString& text);

// Dialog units to pixels with the fixed base units of 6 x 13 pixels,
// truncated: positions and sizes are converted separately.
constexpr int DIALOG_BASE_X_PX = 6;
constexpr int DIALOG_BASE_Y_PX = 13;
constexpr int DialogUnitsToPixelsX(int xDu) { return xDu * DIALOG_BASE_X_PX / 4; }
constexpr int DialogUnitsToPixelsY(int yDu) { return yDu * DIALOG_BASE_Y_PX / 8; }

// Texts cross into Qt as UTF-8.
inline QString ToQString(LPCSTR text) { return QString::fromUtf8(text ? text : ""); }
