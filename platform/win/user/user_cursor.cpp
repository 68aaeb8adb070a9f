// The mouse pointer: the system's arrow and hourglass, set by the program
// for all its windows. A change goes to the display at once, as the program
// sets the hourglass just before it keeps the user waiting, without
// returning to its message loop, which would send it.
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include "platform/win/winapi.h"

namespace {

struct SYSTEM_CURSOR {
    uintptr_t number;  // its name for LoadCursor, and its handle
    Qt::CursorShape shape;
};
constexpr SYSTEM_CURSOR SYSTEM_CURSORS[] = {{32512, Qt::ArrowCursor}, {32514, Qt::WaitCursor}};
const HCURSOR ARROW = reinterpret_cast<HCURSOR>(SYSTEM_CURSORS[0].number);

HCURSOR Current = ARROW;
bool Overriding = false;  // one cursor of ours is on Qt's override stack

const SYSTEM_CURSOR* SystemCursor(uintptr_t number) {
    for (const SYSTEM_CURSOR& cursor : SYSTEM_CURSORS) {
        if (cursor.number == number) return &cursor;
    }
    return nullptr;
}

// Qt sends the change from its event loop; here it goes out now, on X as
// on Wayland.
void SendToDisplay() {
    // Qt's off-screen platform answers as X does, with no connection.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
        return;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    if (auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))) {
        wl_display_flush(display);
    }
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR name) {
    const SYSTEM_CURSOR* cursor = hInstance ? nullptr : SystemCursor(reinterpret_cast<uintptr_t>(name));
    return cursor ? reinterpret_cast<HCURSOR>(cursor->number) : nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    const HCURSOR before = Current;
    const SYSTEM_CURSOR* cursor = SystemCursor(reinterpret_cast<uintptr_t>(hCursor));
    if ((hCursor && !cursor) || hCursor == before || !qGuiApp) return before;
    Current = hCursor;
    if (Overriding) QGuiApplication::restoreOverrideCursor();
    Overriding = !cursor || cursor->shape != Qt::ArrowCursor;
    if (Overriding) QGuiApplication::setOverrideCursor(QCursor(cursor ? cursor->shape : Qt::BlankCursor));
    SendToDisplay();
    return before;
}
