// The window table and the operations every kind of window shares: handle
// checks, the child list that GetWindow walks, styles, texts, rectangles and
// message delivery to a dialog's procedure.
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

// Allocated once and never deleted, so the table stays usable while other statics are destroyed at
// exit. Each record is owned here; a WINDOW* stays valid while other handles come and go, but dies
// when its own entry is erased.
std::map<uintptr_t, std::unique_ptr<WINDOW>>& Windows() {
    static auto* windows = new std::map<uintptr_t, std::unique_ptr<WINDOW>>;
    return *windows;
}

// The table's records by the low bits of their handle, for the look-ups
// that every message makes: handles are handed out in turn, so a program's
// windows fall into slots of their own, and a look-up reads one slot
// where the tree would read a node on each of its levels. A slot holds a
// live record or nothing.
struct RECORD_SLOT {
    uintptr_t value = 0;
    WINDOW* window = nullptr;
};
constexpr uintptr_t RECORD_SLOTS = 256;
RECORD_SLOT RecordSlots[RECORD_SLOTS];

RECORD_SLOT& SlotOf(uintptr_t value) { return RecordSlots[value % RECORD_SLOTS]; }

uintptr_t NextWindowValue = HWND_FIRST;  // handles go round the range before one comes back
int DispatchDepth = 0;                   // handlers of ours now on the stack
std::vector<QPointer<QWidget>> DisposedWidgets;
bool FlushPosted = false;

HWND AsHwnd(uintptr_t value) { return reinterpret_cast<HWND>(value); }
uintptr_t ValueOf(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// The zero-delay timer runs from the event loop, after the current call stack has unwound that
// far. The flag keeps it to one pending flush, and is cleared before flushing so that widgets
// disposed meanwhile can post again.
void PostFlush() {
    if (FlushPosted || DisposedWidgets.empty()) return;
    FlushPosted = true;
    QTimer::singleShot(0, [] {
        FlushPosted = false;
        FlushDisposedWidgets();
    });
}

// Right and bottom are exclusive and come from the width and height, because QRect::right() is one
// less: a 100 x 50 rectangle at (10, 20) gives 10, 20, 110, 70. Coordinates are narrowed to 16
// bits.
RECT RectOf(const QRect& r) {
    return RECT{int16_t(r.left()), int16_t(r.top()), int16_t(r.left() + r.width()),
                int16_t(r.top() + r.height())};
}

// The widget whose area is the window's client area.
QWidget* ClientWidget(const WINDOW* window) {
    return window->kind == WK_DIALOG ? window->client.data() : window->widget.data();
}

}  // namespace

WINDOW* FindWindowRecord(HWND hwnd) {
    const uintptr_t value = ValueOf(hwnd);
    RECORD_SLOT& slot = SlotOf(value);
    if (slot.window && slot.value == value) return slot.window;
    auto found = Windows().find(value);
    if (found == Windows().end()) return nullptr;
    slot = RECORD_SLOT{value, found->second.get()};
    return slot.window;
}

// A handle of another kind is treated like an unknown one, so callers need only one null check.
WINDOW* FindWindowRecord(HWND hwnd, WINDOW_KIND kind) {
    WINDOW* window = FindWindowRecord(hwnd);
    return window && window->kind == kind ? window : nullptr;
}

// Takes ownership in either case: when no value is free, the record is destroyed on return. The
// search starts at the value after the last one given and tries each value at most once.
HWND AddWindowRecord(std::unique_ptr<WINDOW> record) {
    constexpr uintptr_t RANGE = HWND_LAST - HWND_FIRST + 1;
    for (uintptr_t tried = 0; tried < RANGE; ++tried) {
        const uintptr_t value = NextWindowValue;
        NextWindowValue = value == HWND_LAST ? HWND_FIRST : value + 1;
        if (Windows().count(value) == 0) {
            Windows()[value] = std::move(record);
            return AsHwnd(value);
        }
    }
    return nullptr;
}

void RemoveWindowRecord(HWND hwnd) {
    const uintptr_t value = ValueOf(hwnd);
    if (SlotOf(value).value == value) SlotOf(value) = RECORD_SLOT{};
    Windows().erase(value);
}

std::vector<HWND> LiveDialogs() {
    std::vector<std::pair<uintptr_t, HWND>> dialogs;
    for (const auto& [value, window] : Windows()) {
        if (window->kind == WK_DIALOG) dialogs.push_back({value, AsHwnd(value)});
    }
    // Values wrap round; creation order is the order after the last given value.
    std::sort(dialogs.begin(), dialogs.end(), [](const auto& a, const auto& b) {
        // With the next value at 0x10005, a dialog at 0x10004 counts as 0x30004 and sorts after
        // one at 0x1FFF0, which was given before the wrap.
        const auto age = [](uintptr_t v) {
            return v < NextWindowValue ? v + (HWND_LAST + 1) : v;
        };
        return age(a.first) < age(b.first);
    });
    std::vector<HWND> result;
    for (const auto& entry : dialogs) result.push_back(entry.second);
    return result;
}

HWND WindowOfWidget(const QWidget* widget) {
    // Needed because a QPointer whose widget is gone compares equal to null and would match.
    if (!widget) return nullptr;
    for (const auto& [value, window] : Windows()) {
        if (window->widget == widget || (window->kind == WK_DIALOG && window->client == widget)) {
            return AsHwnd(value);
        }
    }
    return nullptr;
}

void DisposeWidget(QWidget* widget) {
    if (!widget) return;
    // Hidden at once, since deletion may have to wait for a handler to end.
    widget->hide();
    DisposedWidgets.emplace_back(widget);
    // With no handler running, the widget is deleted before this returns, so the caller must not
    // use it afterwards.
    if (DispatchDepth == 0) {
        FlushDisposedWidgets();
    } else {
        PostFlush();
    }
}

void FlushDisposedWidgets() {
    // Inside a handler the widgets wait for the outermost one to end, whose
    // scope posts the flush; posting again from here would spin every
    // modal loop the handler runs.
    if (DispatchDepth > 0) return;
    std::vector<QPointer<QWidget>> widgets;
    // Deleting a widget may dispose of others; they go to the emptied shared list, not the one
    // being walked.
    widgets.swap(DisposedWidgets);
    for (QPointer<QWidget>& widget : widgets) {
        delete widget.data();  // a child already gone with its frame is null here
    }
}

DISPATCH_SCOPE::DISPATCH_SCOPE() { ++DispatchDepth; }
DISPATCH_SCOPE::~DISPATCH_SCOPE() {
    // Only the outermost scope posts. It does not delete directly, because the widget whose signal
    // led here may still be on the stack below.
    if (--DispatchDepth == 0) PostFlush();
}

LRESULT CallDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    const WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
    if (!dialog || !dialog->proc) return 0;
    // Copied first: the handler may destroy its own dialog, so the record must not be read once
    // the call has begun.
    const DLGPROC proc = dialog->proc;
    DISPATCH_SCOPE scope;
    return proc(hDlg, message, wParam, lParam);
}

void SendCommand(HWND hDlg, int id, WORD notification, HWND hwndControl) {
    // Low word the handle's low 16 bits, high word the notification: handle 0x10005 with
    // notification 3 gives 0x00030005.
    const LPARAM lParam = hwndControl ? MAKELONG(LOWORD(ValueOf(hwndControl)), notification)
                                      : MAKELONG(0, notification);
    CallDialogProc(hDlg, WM_COMMAND, WPARAM(WORD(id)), lParam);
}

BOOL IsWindow(HWND hwnd) { return FindWindowRecord(hwnd) != nullptr; }

HWND GetDlgItem(HWND hDlg, int id) {
    const WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
    if (!dialog) return nullptr;
    // With duplicate ids the child created first wins; children whose record is gone are skipped.
    for (HWND child : dialog->children) {
        const WINDOW* control = FindWindowRecord(child);
        if (control && control->id == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd);
    return window && window->kind != WK_DIALOG ? window->id : 0;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return nullptr;
    if (relation == GW_CHILD) {
        return window->kind == WK_DIALOG && !window->children.empty() ? window->children.front()
                                                                      : nullptr;
    }
    if (relation == GW_HWNDNEXT && window->kind != WK_DIALOG) {
        const WINDOW* dialog = FindWindowRecord(window->parent, WK_DIALOG);
        if (!dialog) return nullptr;
        auto at = std::find(dialog->children.begin(), dialog->children.end(), hwnd);
        // The end test comes before the increment, and the last child has no successor, so a walk
        // ends with nullptr.
        if (at != dialog->children.end() && ++at != dialog->children.end()) return *at;
    }
    return nullptr;
}

LONG GetWindowLong(HWND hwnd, int index) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window || index != GWL_STYLE) return 0;
    return LONG(window->style);
}

HWND GetParent(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd);
    // An owner destroyed earlier is reported as none, not as a stale handle.
    return window && IsWindow(window->parent) ? window->parent : nullptr;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    const WINDOW* window = FindWindowRecord(hwnd);
    QWidget* client = window ? ClientWidget(window) : nullptr;
    if (!client || !rect) return FALSE;
    *rect = RectOf(QRect(QPoint(0, 0), client->size()));
    return TRUE;
}

// A dialog is measured by its client widget, in screen coordinates, so its frame and menu do not
// count.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    const WINDOW* window = FindWindowRecord(hwnd);
    QWidget* client = window ? ClientWidget(window) : nullptr;
    if (!client || !rect) return FALSE;
    *rect = RectOf(QRect(client->mapToGlobal(QPoint(0, 0)), client->size()));
    return TRUE;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return FALSE;
    window->text = text ? text : "";
    // The old offsets could lie beyond the end of the new text.
    window->selectionStart = window->selectionEnd = 0;
    ShowWindowText(hwnd);
    return TRUE;
}

BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text) {
    HWND control = GetDlgItem(hDlg, id);
    return control ? SetWindowText(control, text) : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int bufferSize) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window || !buffer || bufferSize <= 0) return 0;
    // One byte is kept for the terminator. For "aé" (3 bytes) and a buffer of 3, length starts at
    // 2, which would split the é, so the loop steps back to 1 and only "a" is copied.
    size_t length = std::min(window->text.size(), size_t(bufferSize - 1));
    // Never cut a UTF-8 sequence in half: step back over continuation bytes.
    while (length > 0 && length < window->text.size() &&
           (static_cast<unsigned char>(window->text[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(buffer, window->text.data(), length);
    buffer[length] = '\0';
    return int(length);
}

// Counts UTF-8 bytes without the terminator, so a buffer for the whole text needs one more.
int GetWindowTextLength(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd);
    return window ? int(window->text.size()) : 0;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return 0;
    if (window->kind == WK_DIALOG) return CallDialogProc(hwnd, message, wParam, lParam);
    return SendControlMessage(hwnd, message, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(hDlg, id);
    return control ? SendMessage(control, message, wParam, lParam) : 0;
}
