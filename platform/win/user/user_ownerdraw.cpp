// The owner-drawn button and painting support: the button keeps a backing
// image that its dialog draws into through WM_DRAWITEM, at once on
// InvalidateRect plus UpdateWindow, and at every exposure. UpdateWindow's
// drawing lands straight in the window's own image where it can, and the
// backing takes it back only when something needs it. GetDC hands out DCs
// on that image, or on an off-screen image for other windows.
#include <QBackingStore>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/win/gdi/gdi_enlarge.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

bool WindowImagePlane(const QImage& image, const QRect& area, PIXEL_PLANE* plane) {
    if (!IsWindowPixelFormat(image) || !image.rect().contains(area)) return false;
    // constBits: the window's image must stay where the window system
    // reads it, never be detached into a copy.
    auto* bits = const_cast<uchar*>(image.constBits());
    plane->bits = reinterpret_cast<uint32_t*>(bits + qsizetype(area.y()) * image.bytesPerLine()) + area.x();
    plane->stridePx = int(image.bytesPerLine() / qsizetype(sizeof(uint32_t)));
    plane->widthPx = area.width();
    plane->heightPx = area.height();
    return true;
}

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
        paintLater_.setSingleShot(true);
        paintLater_.setInterval(0);
        QObject::connect(&paintLater_, &QTimer::timeout, this, [this] {
            if (invalid) update();
        });
    }

    // InvalidateRect's picture is painted when the program does not call
    // UpdateWindow first, as a pending paint would be. A timer that
    // UpdateWindow stops again costs nothing outside the program; a posted
    // call would wake the event loop once more every AutoScan tick.
    void Invalidate() {
        invalid = true;
        if (!paintLater_.isActive()) paintLater_.start();
    }
    void Validate() {
        invalid = false;
        paintLater_.stop();
    }

    // The picture, for drawing or reading: from here on the window's image
    // is no longer taken to show it.
    QImage& TakePictureIntoBacking() {
        if (inWindow_) {
            TakeBackFromWindow();
        }
        shownInWindow_ = false;
        FitBacking();
        return backing_;
    }

    // The button's pixels inside its window's own image, the one the window
    // system is shown: an image whose pixels GDI's are (IsWindowPixelFormat)
    // at a whole number of its pixels to one of the button's (*scale), with
    // nothing of another widget above the button and no painting under way.
    // False where any of that does not hold. The window system may hand out
    // another image at each beginPaint (Wayland's buffers take turns), so
    // what is drawn into is asked for after it.
    bool WindowPlane(PIXEL_PLANE* plane, QRect* inWindow, int* scale) {
        QWidget* top = window();
        QBackingStore* store = top->backingStore();
        QWindow* handle = top->windowHandle();
        const int wholeScale = WholeScale();
        if (!store || !handle || !handle->isExposed() || store->size() != top->size() || wholeScale == 0) {
            return false;
        }
        QPaintDevice* device = store->paintDevice();
        if (!device || device->devType() != QInternal::Image || device->paintingActive()) return false;
        const auto* image = static_cast<const QImage*>(device);
        const QRect area = AreaInWindow();
        if (image->devicePixelRatio() != qreal(wholeScale) ||
            !WindowImagePlane(*image, ScaledArea(area, wholeScale), plane) || SharesItsPixels(this)) {
            return false;
        }
        *inWindow = area;
        *scale = wholeScale;
        return true;
    }

    // Whether the window's image still holds, at plane, what was last put
    // there. A backing store clears the painted region of an image with
    // alpha to transparent where the window itself has alpha (Wayland's
    // always, X's for a translucent visual) and not elsewhere, though X's
    // image of an opaque window has an alpha channel too: so the image is
    // asked. Every pixel put there is opaque, so a clear shows at each
    // corner of the area.
    bool WindowKeptPicture(const PIXEL_PLANE& plane) const {
        uint32_t corners[4];
        return CornersOf(plane, corners) && std::equal(corners, corners + 4, windowCorners_);
    }

    // After the owner drew straight into the window's image (scale 1): the
    // picture is there, and the backing takes it back only when something
    // needs it. After the backing was enlarged into it (scale 2, 3, ...):
    // the window's image shows the backing as it is.
    void HeldInWindow(const PIXEL_PLANE& plane, const QRect& area, int scale) {
        if (!CornersOf(plane, windowCorners_)) std::fill_n(windowCorners_, 4, 0);
        inWindow_ = scale == 1;
        enlarged_ = scale != 1;
        shownInWindow_ = true;
        windowPlane_ = plane;
        windowArea_ = area;
        windowScale_ = scale;
    }
    // The window's image at plane, area and scale shows the backing's last
    // picture, pixel block by pixel block, as the last enlargement left it.
    bool WindowShowsLast(const PIXEL_PLANE& plane, const QRect& area, int scale) {
        return enlarged_ && windowScale_ == scale && windowArea_ == area &&
               windowPlane_.bits == plane.bits && windowPlane_.stridePx == plane.stridePx &&
               shownSize_ == backing_.size() && WindowStillHolds() && WindowKeptPicture(plane);
    }

    // Each pixel of the backing as a scale x scale block of the window's
    // image at to. Where the window shows the last picture already
    // (changesOnly), only the groups of pixels that changed are written.
    void EnlargeIntoWindow(const PIXEL_PLANE& to, int scale, bool changesOnly) {
        if (shownSize_ != backing_.size()) {
            shown_.assign(size_t(backing_.width()) * size_t(backing_.height()), 0);
            shownSize_ = backing_.size();
            changesOnly = false;
        }
        // Read only: constBits, so that a copy that shares the backing
        // does not make it detach.
        const PIXEL_PLANE from{const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(backing_.constBits())),
                               int(backing_.bytesPerLine() / qsizetype(sizeof(uint32_t))), backing_.width(),
                               backing_.height()};
        const PIXEL_PLANE was{shown_.data(), backing_.width(), backing_.width(), backing_.height()};
        if (changesOnly) {
            EnlargeChanges(from, to, scale, was);
        } else {
            EnlargeWhole(from, to, scale, was);
        }
    }

    UINT State() const { return (pressed_ ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0); }
    void SetPressed(bool pressed) { pressed_ = pressed; }

    bool invalid = false;  // InvalidateRect was called and nothing has drawn the whole since (Invalidate, Validate)
    bool fresh = false;    // the backing holds a drawing the next paint may show as it is

protected:
    // Every exposure asks the owner for the picture, except the one that
    // shows what the owner has just drawn; a paint that asks validates.
    void paintEvent(QPaintEvent*) override {
        const bool ask = !fresh || invalid;
        fresh = false;
        if (!ask && shownInWindow_ && WindowStillHolds() && WindowKeptPicture(windowPlane_)) {
            return;  // the window's image holds the picture already
        }
        if (ask) {
            Validate();
            SendDrawItem(hwnd_, ODA_DRAWENTIRE);
        }
        enlarged_ = false;
        QPainter painter(this);
        painter.drawImage(0, 0, TakePictureIntoBacking());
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
    QTimer paintLater_;  // runs from Invalidate to the paint or to Validate

    // The button's area in its window, in the window's own coordinates.
    QRect AreaInWindow() const { return QRect(mapTo(window(), QPoint(0, 0)), size()); }
    static QRect ScaledArea(const QRect& area, int scale) {
        return QRect(area.topLeft() * scale, area.size() * scale);
    }

    // The window's pixels to one of the button's when that is a whole
    // number, 0 otherwise.
    int WholeScale() const {
        const qreal ratio = devicePixelRatio();
        const int whole = int(ratio);
        return whole >= 1 && qreal(whole) == ratio ? whole : 0;
    }

    // The window's image is still the one drawn into, at the same place and
    // scale; painting may be under way (a paint of the window itself).
    bool WindowStillHolds() {
        QBackingStore* store = window()->backingStore();
        QPaintDevice* device = store ? store->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image || windowArea_ != AreaInWindow()) return false;
        const auto* image = static_cast<const QImage*>(device);
        PIXEL_PLANE plane;
        return image->devicePixelRatio() == qreal(windowScale_) &&
               WindowImagePlane(*image, ScaledArea(windowArea_, windowScale_), &plane) &&
               plane.bits == windowPlane_.bits && plane.stridePx == windowPlane_.stridePx;
    }

    // A new backing, of the button's size and the face's colour, where the
    // button's size has changed.
    void FitBacking() {
        if (backing_.size() != size()) {
            backing_ = QImage(size(), QImage::Format_RGB32);
            backing_.fill(FRESH_BUTTON_FACE);
        }
    }

    // The picture comes back from the window's image into the backing; if
    // the window's image has changed meanwhile (the window was made anew),
    // the owner is asked for the picture again, as an exposure would.
    void TakeBackFromWindow() {
        const bool held = WindowStillHolds();
        inWindow_ = false;
        FitBacking();
        if (held) {
            for (int y = 0; y < windowPlane_.heightPx; ++y) {
                std::memcpy(backing_.scanLine(y), windowPlane_.bits + qsizetype(y) * windowPlane_.stridePx,
                            size_t(windowPlane_.widthPx) * sizeof(uint32_t));
            }
        } else {
            SendDrawItem(hwnd_, ODA_DRAWENTIRE);
        }
    }

    // The four corner pixels of plane; false for an empty one.
    static bool CornersOf(const PIXEL_PLANE& plane, uint32_t corners[4]) {
        if (!plane.bits || plane.widthPx <= 0 || plane.heightPx <= 0) return false;
        const qsizetype last = qsizetype(plane.heightPx - 1) * plane.stridePx;
        corners[0] = plane.bits[0];
        corners[1] = plane.bits[plane.widthPx - 1];
        corners[2] = plane.bits[last];
        corners[3] = plane.bits[last + plane.widthPx - 1];
        return true;
    }

    HWND hwnd_;
    QImage backing_;
    uint32_t windowCorners_[4] = {};  // the corners of the picture last put in the window's image
    bool pressed_ = false;
    bool inWindow_ = false;       // the last picture is in the window's image, not in backing_
    bool shownInWindow_ = false;  // the window's image shows the last picture
    PIXEL_PLANE windowPlane_;     // where it is there
    QRect windowArea_;            // the button's area in the window when it was drawn
    int windowScale_ = 1;         // the window's pixels to one of the button's then
    bool enlarged_ = false;        // the window's image holds shown_, enlarged, there and so
    std::vector<uint32_t> shown_;  // at a larger scale: the picture the window was last given
    QSize shownSize_;              // its size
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

bool SharesItsPixels(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (w->internalWinId() || !parent || !parent->rect().contains(w->geometry())) return true;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
            if (sibling && !sibling->isWindow() && sibling->isVisible() &&
                sibling->geometry().intersects(w->geometry())) {
                return true;
            }
        }
    }
    return false;
}

bool IsWindowPixelFormat(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

QWidget* CreateOwnerDrawnWidget(HWND hwnd, QWidget* parent) {
    return new OwnerDrawnButton(hwnd, parent);
}

namespace {

// KARVO_PAINT_GENERAL set (not empty): every picture goes the general way,
// the owner's bitmaps their own, into the backing, and from there through
// the window system's painter, so that a test can hold the shortcuts'
// screens against it.
bool GeneralPathOnly() {
    static const bool general = !qEnvironmentVariableIsEmpty("KARVO_PAINT_GENERAL");
    return general;
}

// WM_DRAWITEM to the owner, drawing on plane. For the whole picture a
// bitmap of the whole item that the owner composes it in draws on the plane
// itself, and its BitBlt back is no copy (see CreateSurfaceDC): the picture
// is written once, where it is shown.
void SendDrawItemOn(OwnerDrawnButton* button, const WINDOW* window, HWND hwnd, UINT action,
                    const PIXEL_PLANE& plane) {
    HDC hdc = CreateSurfaceDC(plane, action == ODA_DRAWENTIRE && !GeneralPathOnly());
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = UINT(window->id);
    item.itemID = 0;
    item.itemAction = action;
    item.itemState = button->State();
    item.hwndItem = hwnd;
    item.hDC = hdc;
    item.rcItem = RECT{0, 0, int16_t(plane.widthPx), int16_t(plane.heightPx)};
    // The widget outlives the call even if the owner destroys the dialog
    // meanwhile: widgets of destroyed windows go only after the handler.
    CallDialogProc(window->parent, WM_DRAWITEM, WPARAM(window->id), reinterpret_cast<LPARAM>(&item));
    if (hdc) DeleteSurfaceDC(hdc);
}

// The whole picture asked for and put straight into the window's image,
// where the window system reads it, rather than into the backing and then
// painted there by the window system's general painter. At one pixel per
// pixel the owner draws into the window's image itself: one full copy of
// the picture less per repaint. At a whole larger scale the owner draws
// into the backing, at one pixel per pixel as ever, and the backing is
// enlarged into the window's image block by block. The image is prepared
// for painting as Qt prepares it (the window system is done reading the
// last picture; the image drawn into may then be another one), and flushed
// to the screen as a paint would. NOT_DRAWN, with nothing sent, where the
// window's image cannot take it.
enum DIRECT_DRAWING { NOT_DRAWN, DRAWN_TO_PAINT, SHOWN };
DIRECT_DRAWING DrawEntireIntoWindow(OwnerDrawnButton* button, const WINDOW* window, HWND hwnd) {
    PIXEL_PLANE plane;
    QRect area;
    int scale = 1;
    if (GeneralPathOnly() || !button->isVisible() || !button->WindowPlane(&plane, &area, &scale)) {
        return NOT_DRAWN;
    }
    // Whether the window's image at the paint is the one at plane, showing
    // the last picture there.
    const bool shownBefore = scale != 1 && button->WindowShowsLast(plane, area, scale);
    if (scale != 1) {
        SendDrawItemOn(button, window, hwnd, ODA_DRAWENTIRE, PlaneOfImage(&button->TakePictureIntoBacking()));
        // The owner may have changed or ended the window meanwhile.
        if ((button = ButtonOf(hwnd)) == nullptr || !button->isVisible()) return DRAWN_TO_PAINT;
    }
    QBackingStore* store = button->window()->backingStore();
    store->beginPaint(QRegion(area));
    PIXEL_PLANE now;
    QRect areaNow;
    int scaleNow = 1;
    if (!button->WindowPlane(&now, &areaNow, &scaleNow) || areaNow != area || scaleNow != scale) {
        // The paint may have cleared the area: the window system's painter
        // puts the picture there.
        store->endPaint();
        return scale == 1 ? NOT_DRAWN : DRAWN_TO_PAINT;
    }
    if (scale == 1) {
        SendDrawItemOn(button, window, hwnd, ODA_DRAWENTIRE, now);
    } else {
        const bool changesOnly = shownBefore && now.bits == plane.bits && now.stridePx == plane.stridePx &&
                                 button->WindowKeptPicture(now);
        button->TakePictureIntoBacking();  // fitted to the button's size, as the window system's painter would take it
        button->EnlargeIntoWindow(now, scale, changesOnly);
    }
    store->endPaint();
    if ((button = ButtonOf(hwnd)) == nullptr) return DRAWN_TO_PAINT;
    button->HeldInWindow(now, area, scale);
    // On the screen now, without a paint of the button that would only
    // find the picture there.
    QWindow* handle = button->window()->windowHandle();
    if (!handle || button->window()->backingStore() != store) return DRAWN_TO_PAINT;
    store->flush(QRegion(area), handle);
    return SHOWN;
}

}  // namespace

void SendDrawItem(HWND hwnd, UINT action) {
    OwnerDrawnButton* button = ButtonOf(hwnd);
    const WINDOW* window = FindWindowRecord(hwnd, WK_OWNERDRAW);
    if (!button || !window) return;
    SendDrawItemOn(button, window, hwnd, action, PlaneOfImage(&button->TakePictureIntoBacking()));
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
    return button ? &button->TakePictureIntoBacking() : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    const WINDOW* window = FindWindowRecord(hwnd);
    if (!window) return FALSE;
    if (OwnerDrawnButton* button = ButtonOf(hwnd)) {
        button->Invalidate();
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
    button->Validate();
    const WINDOW* record = FindWindowRecord(hwnd, WK_OWNERDRAW);
    const DIRECT_DRAWING drawn = record ? DrawEntireIntoWindow(button, record, hwnd) : NOT_DRAWN;
    if (drawn == NOT_DRAWN) SendDrawItem(hwnd, ODA_DRAWENTIRE);
    if (drawn != SHOWN && (button = ButtonOf(hwnd)) != nullptr) {
        button->fresh = button->isVisible();
        button->repaint();
    }
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    WINDOW_DC record{hwnd, nullptr};
    PIXEL_PLANE surface;
    if (OwnerDrawnButton* button = ButtonOf(hwnd)) {
        surface = PlaneOfImage(&button->TakePictureIntoBacking());
    } else {
        record.offscreen = std::make_unique<QImage>(ClientSize(hwnd), QImage::Format_RGB32);
        record.offscreen->fill(Qt::white);
        surface = PlaneOfImage(record.offscreen.get());
    }
    HDC hdc = CreateSurfaceDC(surface);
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
