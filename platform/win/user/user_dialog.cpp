// Dialogs from templates: the top-level frame with its menu bar and fixed
// client area, the controls in template order, the modal loop of DialogBox,
// the modeless form, and destruction with WM_DESTROY. The close box and
// Escape become messages; only EndDialog or DestroyWindow end a dialog.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/win/user/user_font.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

std::vector<HWND> ModalDialogs;  // innermost last

// A control Tab can land on, as the dialog manager sees it: a tab stop that
// is enabled and can be seen, shown and at least partly inside the client
// area (the export edit of the main dialog lies wholly to its right).
bool TakesTabFocus(const WINDOW* control, const QWidget* client) {
    const QWidget* widget = control ? control->widget.data() : nullptr;
    return widget && client && (control->style & WS_TABSTOP) && widget->isEnabled() &&
           widget->isVisibleTo(client) && widget->geometry().intersects(client->rect());
}

// The control after (or before) the one with the focus in template order,
// round at the ends; the first one when no control has the focus.
HWND NextTabStop(HWND hDlg, const QWidget* focus, bool forward) {
    const WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
    if (!dialog || dialog->children.empty()) return nullptr;
    HWND current = nullptr;
    for (const QWidget* w = focus; w && !current; w = w->parentWidget()) current = WindowOfWidget(w);
    const std::vector<HWND>& order = dialog->children;
    const size_t count = order.size();
    size_t at = size_t(std::find(order.begin(), order.end(), current) - order.begin());
    if (at == count) at = forward ? count - 1 : 0;
    for (size_t step = 1; step <= count; ++step) {
        const HWND candidate = order[forward ? (at + step) % count : (at + count - step) % count];
        if (TakesTabFocus(FindWindowRecord(candidate), dialog->client.data())) return candidate;
    }
    return nullptr;
}

class DialogFrame : public QWidget {
public:
    DialogFrame(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}
    HWND hwnd = nullptr;

protected:
    // Tab and Shift+Tab walk the dialog's tab stops by its own rule, not by
    // Qt's focus chain, which would stop at controls nobody can see.
    bool focusNextPrevChild(bool next) override {
        const WINDOW* target = FindWindowRecord(NextTabStop(hwnd, focusWidget(), next));
        if (target && target->widget) {
            target->widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
        return true;
    }
    // The close box asks the procedure; the frame never closes by itself.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (IsWindow(hwnd)) CallDialogProc(hwnd, WM_CLOSE, 0, 0);
    }
    // A dialog is never maximised or made full-screen, even where a title
    // bar offers it whatever the hints say (Qt's own on Wayland does).
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        static constexpr Qt::WindowStates REFUSED = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (event->type() != QEvent::WindowStateChange || !(windowState() & REFUSED)) return;
        QMetaObject::invokeMethod(this, [this] { setWindowState(windowState() & ~REFUSED); },
                                  Qt::QueuedConnection);
    }
    // A dialog keeps its size even where no window manager holds the window
    // to its fixed-size hints: a resize from outside is undone.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const QSize fixed = minimumSize();
        if (fixed.isEmpty() || fixed != maximumSize() || event->size() == fixed) return;
        QMetaObject::invokeMethod(this, [this] {
            if (minimumSize() == maximumSize() && size() != minimumSize()) resize(minimumSize());
        }, Qt::QueuedConnection);
    }
};

QWidget* FrameOf(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd, WK_DIALOG);
    return window ? window->widget.data() : nullptr;
}

// Enter presses the focused push button, else the default one, else IDOK.
void PressEnter(HWND hDlg) {
    const WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
    if (!dialog) return;
    int id = IDOK;
    HWND control = nullptr;
    for (HWND child : dialog->children) {
        const WINDOW* window = FindWindowRecord(child, WK_PUSHBUTTON);
        if (!window || !window->widget) continue;
        if (window->widget->hasFocus()) {
            id = window->id;
            control = child;
            break;
        }
        if ((window->style & 0x0F) == BS_DEFPUSHBUTTON && !control) {
            id = window->id;
            control = child;
        }
    }
    DISPATCH_SCOPE scope;
    SendCommand(hDlg, id, BN_CLICKED, control);
}

// While a popup is up (an open drop-down list, a menu), Escape is its own:
// it closes the popup and is not the Cancel command of the dialog behind.
class PopupEscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride || !QApplication::activePopupWidget()) {
            return false;
        }
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        event->accept();  // no shortcut: the key goes to the popup
        return true;
    }
};

void KeepEscapeForPopups() {
    static QPointer<PopupEscapeFilter> filter;
    if (filter || !qApp) return;
    filter = new PopupEscapeFilter(qApp);
    qApp->installEventFilter(filter);
}

// A dialog's window destroyed by another program of the display (its
// XDestroyWindow) leaves the frame with nothing on the screen: the dialog
// hears WM_CLOSE, as from its close box, so the program can end as when the
// user closes it.
class ForeignDestroyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (destroyed->window != destroyed->event) return false;  // a child's, reported to its parent
        for (HWND hDlg : LiveDialogs()) {
            const WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
            QWidget* frame = dialog ? dialog->widget.data() : nullptr;
            if (!frame || !frame->testAttribute(Qt::WA_WState_Created) ||
                frame->internalWinId() != WId(destroyed->window)) {
                continue;
            }
            QMetaObject::invokeMethod(frame, [hDlg] {
                if (IsWindow(hDlg)) CallDialogProc(hDlg, WM_CLOSE, 0, 0);
            }, Qt::QueuedConnection);
        }
        return false;
    }
};

void WatchForeignDestroy() {
    static ForeignDestroyFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new ForeignDestroyFilter;
    qApp->installNativeEventFilter(filter);
}

QMenuBar* MakeMenuBar(HWND hDlg, const MENU_TEMPLATE& menu, QWidget* frame, QString* mnemonics) {
    auto* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);  // the menu belongs to the dialog's own frame
    for (int p = 0; p < menu.popupCount; ++p) {
        const MENU_POPUP_TEMPLATE& popup = menu.popups[p];
        QMenu* qmenu = bar->addMenu(ToQString(popup.title));
        const QChar letter = MnemonicOf(ToQString(popup.title));
        if (!letter.isNull()) mnemonics->append(letter);
        for (int i = 0; i < popup.itemCount; ++i) {
            const MENU_ITEM_TEMPLATE& item = popup.items[i];
            if (!item.text) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(ToQString(item.text));
            action->setData(item.id);
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, action, [hDlg, id] {
                DISPATCH_SCOPE scope;
                CallDialogProc(hDlg, WM_COMMAND, WPARAM(WORD(id)), 0);
            });
        }
    }
    return bar;
}

QPoint DialogPosition(const DIALOG_TEMPLATE& dialog, HWND hWndOwner, QWidget* frame) {
    if (dialog.style & DS_CENTER) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        return area.center() - QPoint(frame->width() / 2, frame->height() / 2);
    }
    const QPoint offset(DialogUnitsToPixelsX(dialog.x), DialogUnitsToPixelsY(dialog.y));
    const WINDOW* owner = FindWindowRecord(hWndOwner, WK_DIALOG);
    if (owner && owner->client) return owner->client->mapToGlobal(offset);
    return offset;
}

// Builds the frame and the controls; no message has reached the procedure yet.
HWND BuildDialog(HINSTANCE hInstance, LPCSTR templateName, HWND hWndOwner, DLGPROC proc) {
    const DIALOG_TEMPLATE* dialog = FindDialogTemplate(hInstance, templateName);
    if (!dialog || (hWndOwner && !IsWindow(hWndOwner))) return nullptr;
    if (!QCoreApplication::instance()) PlatformInit(nullptr, nullptr);

    auto record = std::make_unique<WINDOW>();
    record->kind = WK_DIALOG;
    record->style = dialog->style;
    record->parent = FindWindowRecord(hWndOwner, WK_DIALOG) ? hWndOwner : nullptr;
    record->text = dialog->caption ? dialog->caption : "";
    record->proc = proc;
    WINDOW* window = record.get();
    HWND hDlg = AddWindowRecord(std::move(record));
    if (!hDlg) return nullptr;

    // A dialog without an owner is the program's main window, a normal
    // top-level window on the task bar; an owned one is a dialog of its owner.
    Qt::WindowFlags flags = (window->parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (dialog->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    auto* frame = new DialogFrame(FrameOf(window->parent), flags);
    frame->hwnd = hDlg;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // dialogs are never resized
    auto* client = new QWidget(frame);
    client->setFixedSize(DialogUnitsToPixelsX(dialog->cx), DialogUnitsToPixelsY(dialog->cy));
    layout->addWidget(client);
    window->widget = frame;
    window->client = client;

    if ((dialog->style & DS_SETFONT) && dialog->fontName) {
        QFont font = ScreenFont(dialog->fontName);
        if (dialog->fontPointSize > 0) font.setPointSize(dialog->fontPointSize);
        frame->setFont(font);  // the menu bar's too
        frame->setAttribute(Qt::WA_WindowPropagation);  // and its menus' and boxes'
    }
    if (dialog->menuName) {
        if (const MENU_TEMPLATE* menu = FindMenuTemplate(hInstance, dialog->menuName)) {
            layout->setMenuBar(MakeMenuBar(hDlg, *menu, frame, &window->menuMnemonics));
        }
    }
    ShowWindowText(hDlg);

    InstallControlInterfaces();
    for (int i = 0; i < dialog->controlCount; ++i) {
        HWND control = CreateControl(hDlg, client, dialog->controls[i]);
        if (control) FindWindowRecord(hDlg)->children.push_back(control);
    }
    NameControlsOfTemplate(hDlg, *dialog);

    // Escape is the Cancel command and Enter the default button's, wherever
    // the focus is inside the dialog.
    KeepEscapeForPopups();
    WatchForeignDestroy();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame);
    QObject::connect(escape, &QShortcut::activated, frame, [hDlg] { PressEscape(hDlg); });
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* enter = new QShortcut(QKeySequence(key), frame);
        QObject::connect(enter, &QShortcut::activated, frame, [hDlg] { PressEnter(hDlg); });
    }

    layout->activate();
    frame->adjustSize();
    frame->move(DialogPosition(*dialog, window->parent, frame));
    return hDlg;
}

HWND FirstTabStop(HWND hDlg) { return NextTabStop(hDlg, nullptr, true); }

// WM_INITDIALOG, then the frame is shown; TRUE leaves the focus to us.
void InitAndShow(HWND hDlg) {
    HWND first = FirstTabStop(hDlg);
    const LRESULT setFocus =
        CallDialogProc(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    const WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
    if (!dialog || dialog->ended || !dialog->widget) return;
    dialog->widget->show();
    dialog->widget->activateWindow();
    const WINDOW* control = FindWindowRecord(first);
    if (setFocus && control && control->widget) control->widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace

int DialogBox(HINSTANCE hInstance, LPCSTR templateName, HWND hWndOwner, DLGPROC dialogProc) {
    HWND hDlg = BuildDialog(hInstance, templateName, hWndOwner, dialogProc);
    if (!hDlg) return -1;
    QEventLoop loop;
    MODAL_STATE state;
    state.loop = &loop;
    WINDOW* dialog = FindWindowRecord(hDlg);
    dialog->modal = &state;
    if (dialog->parent) dialog->widget->setWindowModality(Qt::WindowModal);
    ModalDialogs.push_back(hDlg);
    InitAndShow(hDlg);
    if (!state.ended && IsWindow(hDlg)) loop.exec();
    ModalDialogs.erase(std::remove(ModalDialogs.begin(), ModalDialogs.end(), hDlg),
                       ModalDialogs.end());
    if ((dialog = FindWindowRecord(hDlg)) != nullptr) {
        dialog->modal = nullptr;
        DestroyWindow(hDlg);
    }
    // The owner gets the keyboard back, as when the system ends a dialog box.
    QWidget* owner = FrameOf(hWndOwner);
    if (owner && owner->isVisible()) owner->activateWindow();
    return state.result;
}

BOOL EndDialog(HWND hDlg, int result) {
    WINDOW* dialog = FindWindowRecord(hDlg, WK_DIALOG);
    if (!dialog) return FALSE;
    dialog->ended = true;
    if (dialog->modal) {
        dialog->modal->ended = true;
        dialog->modal->result = result;
        dialog->modal->loop->quit();
    } else if (dialog->widget && !dialog->destroying) {
        dialog->widget->hide();  // a modeless dialog stays until DestroyWindow
    }
    return TRUE;
}

HWND CreateDialog(HINSTANCE hInstance, LPCSTR templateName, HWND hWndOwner, DLGPROC dialogProc) {
    HWND hDlg = BuildDialog(hInstance, templateName, hWndOwner, dialogProc);
    if (hDlg) InitAndShow(hDlg);
    return IsWindow(hDlg) ? hDlg : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return FALSE;
    if (window->destroying) return TRUE;
    if (window->kind != WK_DIALOG) {
        if (WINDOW* dialog = FindWindowRecord(window->parent, WK_DIALOG)) {
            auto& children = dialog->children;
            children.erase(std::remove(children.begin(), children.end(), hwnd), children.end());
        }
        ReleaseWindowDCs(hwnd);
        QWidget* widget = window->widget.data();
        RemoveWindowRecord(hwnd);
        DisposeWidget(widget);
        return TRUE;
    }
    window->destroying = true;
    // Owned dialogs go first, as their frames are children of this one.
    for (HWND owned : LiveDialogs()) {
        const WINDOW* other = FindWindowRecord(owned);
        if (other && other->parent == hwnd) DestroyWindow(owned);
    }
    CallDialogProc(hwnd, WM_DESTROY, 0, 0);
    CloseHelpOf(hwnd);
    KillWindowTimers(hwnd);
    ReleaseWindowDCs(hwnd);  // DCs the program got for the dialog itself go with it
    window = FindWindowRecord(hwnd);
    if (!window) return TRUE;
    if (window->modal) {
        window->modal->loop->quit();
        window->modal = nullptr;
    }
    for (HWND child : window->children) {
        ReleaseWindowDCs(child);
        RemoveWindowRecord(child);
    }
    QWidget* frame = window->widget.data();
    RemoveWindowRecord(hwnd);
    DisposeWidget(frame);
    return TRUE;
}

HWND GetActiveWindow() {
    for (auto at = ModalDialogs.rbegin(); at != ModalDialogs.rend(); ++at) {
        if (IsWindow(*at)) return *at;
    }
    if (HWND active = WindowOfWidget(QApplication::activeWindow())) return active;
    const std::vector<HWND> dialogs = LiveDialogs();
    for (auto at = dialogs.rbegin(); at != dialogs.rend(); ++at) {
        const WINDOW* dialog = FindWindowRecord(*at);
        if (dialog->widget && dialog->widget->isVisible()) return *at;
    }
    return nullptr;
}

void PressEscape(HWND hDlg) {
    if (!FindWindowRecord(hDlg, WK_DIALOG)) return;
    DISPATCH_SCOPE scope;
    SendCommand(hDlg, IDCANCEL, BN_CLICKED, nullptr);
}

void PressCloseBox(HWND hDlg) {
    QWidget* frame = FrameOf(hDlg);
    if (frame) frame->close();  // the frame refuses and asks the procedure instead
}

void ChooseMenuItem(HWND hDlg, int id) {
    QWidget* frame = FrameOf(hDlg);
    if (!frame) return;
    for (QAction* action : frame->findChildren<QAction*>()) {
        if (action->data().isValid() && action->data().toInt() == id && action->isEnabled()) {
            action->trigger();
            return;
        }
    }
}
