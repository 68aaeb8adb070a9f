// The owner-drawn button and painting support: the button keeps a backing
// image that its dialog draws into through WM_DRAWITEM, at once on
// InvalidateRect plus UpdateWindow, and at every exposure. GetDC hands out
// DCs on that image, or on an off-screen image for other windows.
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <map>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

constexpr QRgb FRESH_BUTTON_FACE = 0xFFC0C0C0;  // before the owner's first drawing

class OwnerDrawnButton : public QWidget {
public:
    // The backing covers the whole button: Qt neither fills a background
    // under it nor paints the dialog behind it.
    OwnerDrawnButton(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    }

    QImage& Backing() {
        if (backing_.size() != size()) {
            backing_ = QImage(size(), QImage::Format_RGB32);
            backing_.fill(FRESH_BUTTON_FACE);
        }
        return backing_;
    }
    UINT State() const { return (pressed_ ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0); }
    void SetPressed(bool pressed) { pressed_ = pressed; }

    bool invalid = false;  // InvalidateRect was called and nothing has drawn the whole since
    bool fresh = false;    // the backing holds a drawing the next paint may show as it is

protected:
    // Every exposure asks the owner for the picture, except the one that
    // shows what the owner has just drawn; a paint that asks validates.
    void paintEvent(QPaintEvent*) override {
        if (!fresh || invalid) {
            invalid = false;
            SendDrawItem(hwnd_, ODA_DRAWENTIRE);
        }
        fresh = false;
        QPainter painter(this);
        painter.drawImage(0, 0, Backing());
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        SendDrawItem(hwnd_, ODA_FOCUS);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        SendDrawItem(hwnd_, ODA_FOCUS);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = true;
        SendDrawItem(hwnd_, ODA_SELECT);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        SendDrawItem(hwnd_, ODA_SELECT);
        if (rect().contains(event->position().toPoint())) {
            DISPATCH_SCOPE scope;
            const WINDOW* button = FindWindowRecord(hwnd_, WK_OWNERDRAW);
            if (button) SendCommand(button->parent, button->id, BN_CLICKED, hwnd_);
        }
    }

private:
    HWND hwnd_;
    QImage backing_;
    bool pressed_ = false;
};

OwnerDrawnButton* ButtonOf(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd, WK_OWNERDRAW);
    return window ? dynamic_cast<OwnerDrawnButton*>(window->widget.data()) : nullptr;
}

// DCs handed out by GetDC, with the image they draw on when it is not a
// button's own.
struct WINDOW_DC {
    HWND hwnd;
    std::unique_ptr<QImage> offscreen;
};
std::map<uintptr_t, WINDOW_DC>& WindowDCs() {
    static auto* dcs = new std::map<uintptr_t, WINDOW_DC>;
    return *dcs;
}

// Puts the backing on the screen as it is. A hidden button shows nothing
// now; its next showing asks the owner, as an exposure does.
void ShowBacking(OwnerDrawnButton* button) {
    button->fresh = button->isVisible();
    button->update();
}

QSize ClientSize(HWND hwnd) {
    RECT rect{};
    if (!GetClientRect(hwnd, &rect)) return QSize(1, 1);
    return QSize(std::max(1, int(rect.right)), std::max(1, int(rect.bottom)));
}

}  // namespace

QWidget* CreateOwnerDrawnWidget(HWND hwnd, QWidget* parent) {
    return new OwnerDrawnButton(hwnd, parent);
}

void SendDrawItem(HWND hwnd, UINT action) {
    OwnerDrawnButton* button = ButtonOf(hwnd);
    const WINDOW* window = FindWindowRecord(hwnd, WK_OWNERDRAW);
    if (!button || !window) return;
    QImage& backing = button->Backing();
    HDC hdc = CreateSurfaceDC(PlaneOfImage(&backing));
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = UINT(window->id);
    item.itemID = 0;
    item.itemAction = action;
    item.itemState = button->State();
    item.hwndItem = hwnd;
    item.hDC = hdc;
    item.rcItem = RECT{0, 0, int16_t(backing.width()), int16_t(backing.height())};
    // The widget outlives the call even if the owner destroys the dialog
    // meanwhile: widgets of destroyed windows go only after the handler.
    CallDialogProc(window->parent, WM_DRAWITEM, WPARAM(window->id), reinterpret_cast<LPARAM>(&item));
    if (hdc) DeleteSurfaceDC(hdc);
    // A focus or press change shows what the owner drew for it; it is no
    // exposure, so the owner is not asked for the whole picture again.
    if (action != ODA_DRAWENTIRE) ShowBacking(button);
}

void ClickOwnerDrawn(HWND hwnd) {
    OwnerDrawnButton* button = ButtonOf(hwnd);
    if (!button) return;
    DISPATCH_SCOPE scope;
    button->SetPressed(true);
    SendDrawItem(hwnd, ODA_SELECT);
    button->SetPressed(false);
    SendDrawItem(hwnd, ODA_SELECT);
    const WINDOW* window = FindWindowRecord(hwnd, WK_OWNERDRAW);
    if (window) SendCommand(window->parent, window->id, BN_CLICKED, hwnd);
}

PIXEL_PLANE PlaneOfImage(QImage* image) {
    PIXEL_PLANE plane;
    if (image && !image->isNull() && image->format() == QImage::Format_RGB32) {
        plane.bits = reinterpret_cast<uint32_t*>(image->bits());
        plane.stridePx = int(image->bytesPerLine() / qsizetype(sizeof(uint32_t)));
        plane.widthPx = image->width();
        plane.heightPx = image->height();
    }
    return plane;
}

QImage ImageOfPlane(const PIXEL_PLANE& plane) {
    if (!plane.bits) return QImage();
    return QImage(reinterpret_cast<const uchar*>(plane.bits), plane.widthPx, plane.heightPx,
                  qsizetype(plane.stridePx) * qsizetype(sizeof(uint32_t)), QImage::Format_RGB32);
}

const QImage* OwnerDrawnPicture(HWND hwnd) {
    OwnerDrawnButton* button = ButtonOf(hwnd);
    return button ? &button->Backing() : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return FALSE;
    if (OwnerDrawnButton* button = ButtonOf(hwnd)) {
        button->invalid = true;
        // Painted when the program does not call UpdateWindow first, as a
        // pending paint would be.
        QTimer::singleShot(0, button, [button] {
            if (button->invalid) button->update();
        });
    } else if (window->widget) {
        window->widget->update();
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return FALSE;
    OwnerDrawnButton* button = ButtonOf(hwnd);
    if (!button) {
        if (window->widget) window->widget->repaint();
        return TRUE;
    }
    if (!button->invalid) return TRUE;
    button->invalid = false;
    SendDrawItem(hwnd, ODA_DRAWENTIRE);
    if ((button = ButtonOf(hwnd)) != nullptr) {
        button->fresh = button->isVisible();
        button->repaint();
    }
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    WINDOW_DC record{hwnd, nullptr};
    QImage* surface = nullptr;
    if (OwnerDrawnButton* button = ButtonOf(hwnd)) {
        surface = &button->Backing();
    } else {
        record.offscreen = std::make_unique<QImage>(ClientSize(hwnd), QImage::Format_RGB32);
        record.offscreen->fill(Qt::white);
        surface = record.offscreen.get();
    }
    HDC hdc = CreateSurfaceDC(PlaneOfImage(surface));
    if (hdc) WindowDCs()[reinterpret_cast<uintptr_t>(hdc)] = std::move(record);
    return hdc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    auto found = WindowDCs().find(reinterpret_cast<uintptr_t>(hdc));
    if (found == WindowDCs().end() || found->second.hwnd != hwnd) return 0;
    DeleteSurfaceDC(hdc);
    WindowDCs().erase(found);
    if (OwnerDrawnButton* button = ButtonOf(hwnd)) ShowBacking(button);  // as drawn, not asked again
    return 1;
}

// A window that goes takes its DCs with it: their images must not outlive it.
void ReleaseWindowDCs(HWND hwnd) {
    for (auto at = WindowDCs().begin(); at != WindowDCs().end();) {
        if (at->second.hwnd == hwnd) {
            DeleteSurfaceDC(reinterpret_cast<HDC>(at->first));
            at = WindowDCs().erase(at);
        } else {
            ++at;
        }
    }
}
