// The owner-drawn button and painting support: the button keeps a backing
// image that its dialog draws into through WM_DRAWITEM, at once on
// InvalidateRect plus UpdateWindow, and at every exposure. Its whole
// pictures are recorded (CreateSurfaceDC), so each is drawn only where it
// differs from the last, and UpdateWindow shows only that part: put
// straight into the window's image, or on X onto the screen by the
// program's own connection. GetDC hands out DCs on the backing, or on an
// off-screen image for other windows.
#include <QAbstractNativeEventFilter>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "platform/win/gdi/gdi_enlarge.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/user/user_window.h"
#include "platform/win/user/user_xupload.h"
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

// KARVO_PAINT_GENERAL set (not empty): every picture goes the general way,
// the owner's bitmaps their own, into the backing, and from there through
// the window system's painter, so that a test can hold the shortcuts'
// screens against it.
bool GeneralPathOnly() {
    static const bool general = !qEnvironmentVariableIsEmpty("KARVO_PAINT_GENERAL");
    return general;
}

void WatchExposures();

class OwnerDrawnButton : public QWidget {
public:
    // The backing covers the whole button: Qt neither fills a background
    // under it nor paints the dialog behind it.
    OwnerDrawnButton(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd), record_(NewFrameRecord()) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        paintLater_.setSingleShot(true);
        paintLater_.setInterval(0);
        QObject::connect(&paintLater_, &QTimer::timeout, this, [this] {
            if (invalid) update();
        });
    }
    ~OwnerDrawnButton() override {
        WindowImagesBehind().erase(this);
        DropUpload();
        FreeFrameRecord(record_);
    }
    OwnerDrawnButton(const OwnerDrawnButton&) = delete;
    OwnerDrawnButton& operator=(const OwnerDrawnButton&) = delete;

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

    // The picture, fitted to the button's size, for drawing or reading.
    // Where the backing is the upload's pixels, the server is done reading
    // the last put from them first.
    QImage& TakePictureIntoBacking() {
        if (BackingInUpload()) SettleXUpload(upload_);
        FitBacking();
        return backing_;
    }

    // The owner's whole picture, drawn into the backing and recorded there:
    // only what differs from the last picture is drawn, and the damage
    // says where that is.
    void DrawRecorded(const WINDOW* window);

    // Something else drew on the backing: every place that shows it takes
    // the next picture whole.
    void PictureChangedOtherwise() {
        ForgetFrame(record_);
        ++picture_;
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

    // The damage of the picture just drawn, for a place that shows the
    // picture before it (shownThere); the whole picture elsewhere.
    const PLANE_DAMAGE& DamageFor(uint64_t shownThere) const {
        static const PLANE_DAMAGE whole;
        const PLANE_DAMAGE* damage = FrameDamage(record_);
        return damage && shownThere != 0 && shownThere + 1 == picture_ ? *damage : whole;
    }

    // The part of the backing that damage says changed.
    QRect ChangedArea(const PLANE_DAMAGE& damage) const {
        int left, top, right, bottom;
        DamageBounds(damage, backing_.width(), backing_.height(), &left, &top, &right, &bottom);
        return QRect(left, top, right - left, bottom - top);
    }

    // The picture, enlarged to scale, into the window's image at plane.
    // Only what changed is written where the image still holds the last
    // picture put there (a backing store clears the painted region of an
    // image with alpha where the window has alpha, Wayland's always); the
    // region written is left in *written, in the button's pixels.
    void PutIntoWindow(const PIXEL_PLANE& plane, const QRect& area, int scale, QRect* written) {
        const bool kept = windowPicture_ != 0 && windowArea_ == area && windowScale_ == scale &&
                          windowPlane_.bits == plane.bits && windowPlane_.stridePx == plane.stridePx &&
                          WindowKeptPicture(plane);
        const PLANE_DAMAGE& damage = DamageFor(kept ? windowPicture_ : 0);
        EnlargeDamaged(PlaneOfImage(&backing_), plane, scale, damage);
        *written = ChangedArea(damage);
        if (!CornersOf(plane, windowCorners_)) std::fill_n(windowCorners_, 4, 0);
        windowPicture_ = picture_;
        windowPlane_ = plane;
        windowArea_ = area;
        windowScale_ = scale;
    }

    // On X, the picture put on the screen by the program's own connection
    // (user_xupload.h) rather than through the window's image and the
    // backing store's flush, the server enlarging it to scale. The owner
    // draws straight into the pixels put (the backing is them once they
    // hold its picture), so a picture is written once, where the server
    // reads it, and only what changed goes. The window's image is left
    // behind meanwhile; an exposure, the one flush Qt makes of the area
    // without painting it, has it painted first (WindowImagesBehind).
    // False where that is not to be had.
    bool Upload(const QRect& area, int scale) {
        if (!OpenUpload()) return false;
        PIXEL_PLANE pixels;
        bool kept = false;
        if (!XUploadPlane(upload_, backing_.width(), backing_.height(), &pixels, &kept)) {
            DropUpload();
            return false;
        }
        // The window shows the last put only where it went to the same
        // place at the same scale.
        const bool shown = kept && uploadArea_ == area && uploadScale_ == scale;
        const PLANE_DAMAGE& damage = DamageFor(shown ? uploadPicture_ : 0);
        if (!BackingInUpload()) {
            CopyDamaged(PlaneOfImage(&backing_), pixels, DamageFor(kept ? uploadPicture_ : 0));
            backing_ = QImage(reinterpret_cast<uchar*>(pixels.bits), pixels.widthPx, pixels.heightPx,
                              qsizetype(pixels.stridePx) * qsizetype(sizeof(uint32_t)), QImage::Format_RGB32);
            PictureChangedOtherwise();  // the same picture, on another plane
            backingUpload_ = pixels.bits;
        }
        const QRect changed = ChangedArea(damage);
        const QPoint at = (area.topLeft() + changed.topLeft()) * scale;
        if (!XUploadPut(upload_, changed.left(), changed.top(), changed.right() + 1, changed.bottom() + 1, at.x(),
                        at.y(), scale)) {
            DropUpload();
            return false;
        }
        uploadPicture_ = picture_;
        uploadArea_ = area;
        uploadScale_ = scale;
        windowPicture_ = 0;
        WindowImagesBehind().insert(this);
        return true;
    }

    // The buttons whose window's image does not hold their picture; an
    // exposure of their window paints them.
    static std::set<OwnerDrawnButton*>& WindowImagesBehind() {
        static auto* behind = new std::set<OwnerDrawnButton*>;
        return *behind;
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
        if (!ask && windowPicture_ == picture_ && WindowStillHolds() && WindowKeptPicture(windowPlane_)) {
            return;  // the window's image holds the picture already
        }
        if (ask) {
            Validate();
            SendDrawItem(hwnd_, ODA_DRAWENTIRE);
        }
        // The backing store's flush after this paint must not be overtaken
        // by a put of an earlier picture.
        SettleXUpload(upload_);
        WindowImagesBehind().erase(this);
        windowPicture_ = 0;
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

    // The upload for the window the button is in now, on X.
    bool OpenUpload() {
        if (GeneralPathOnly() || uploadRefused_) return false;
        QWindow* handle = window()->windowHandle();
        if (!handle || !QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) return false;
        const auto id = uint32_t(handle->winId());
        if (upload_ && uploadWindow_ == id) return true;
        DropUpload();
        upload_ = OpenXUpload(id);
        uploadWindow_ = id;
        if (upload_) WatchExposures();
        uploadRefused_ = upload_ == nullptr;
        return upload_ != nullptr;
    }
    void DropUpload() {
        OwnBacking();
        CloseXUpload(upload_);
        upload_ = nullptr;
        uploadPicture_ = 0;
        uploadRefused_ = true;  // the backing store's flush from now on
    }

    // The backing is the upload's pixels (at scale 1, see Upload), and
    // not a copy that took pixels of its own since.
    bool BackingInUpload() const {
        return backingUpload_ && upload_ && backing_.constBits() == reinterpret_cast<const uchar*>(backingUpload_);
    }
    // The backing takes pixels of its own, with its picture, before the
    // upload's go.
    void OwnBacking() {
        if (BackingInUpload()) {
            SettleXUpload(upload_);
            backing_ = backing_.copy();
        }
        backingUpload_ = nullptr;
    }

    // A new backing, of the button's size and the face's colour, where the
    // button's size has changed.
    void FitBacking() {
        if (backing_.size() != size()) {
            backing_ = QImage(size(), QImage::Format_RGB32);
            backing_.fill(FRESH_BUTTON_FACE);
            PictureChangedOtherwise();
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
    FRAME_RECORD* record_;          // the owner's whole pictures in the backing
    uint64_t picture_ = 1;          // counts the backing's pictures
    bool pressed_ = false;
    uint32_t windowCorners_[4] = {};  // the corners of the picture last put in the window's image
    uint64_t windowPicture_ = 0;  // the picture the window's image shows (0: none known)
    PIXEL_PLANE windowPlane_;     // where it is there
    QRect windowArea_;            // the button's area in the window when it was put there
    int windowScale_ = 1;         // the window's pixels to one of the button's then
    X_UPLOAD* upload_ = nullptr;  // on X: the program's own puts of the picture
    uint32_t uploadWindow_ = 0;   // the X window it puts into
    bool uploadRefused_ = false;  // not to be had for that window
    uint64_t uploadPicture_ = 0;  // the picture its pixels hold (0: none known)
    QRect uploadArea_;            // where in the window, and at what scale, it last put them
    int uploadScale_ = 0;
    uint32_t* backingUpload_ = nullptr;  // the upload's pixels where the backing draws on them
};

// Exposures of windows whose image is behind a button's picture: the
// button is painted, as it is, before Qt flushes the exposed area from the
// image.
class ExposureWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_EXPOSE) return false;
        const xcb_window_t exposed = reinterpret_cast<const xcb_expose_event_t*>(event)->window;
        for (OwnerDrawnButton* button : OwnerDrawnButton::WindowImagesBehind()) {
            const QWindow* handle = button->window()->windowHandle();
            if (handle && xcb_window_t(handle->winId()) == exposed) {
                button->fresh = true;
                button->update();
            }
        }
        return false;
    }
};

void WatchExposures() {
    static ExposureWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance()) return;
    watch = new ExposureWatch;
    QCoreApplication::instance()->installNativeEventFilter(watch);
}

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

// WM_DRAWITEM to the owner, drawing on plane. For the whole picture a
// bitmap of the whole item that the owner composes it in draws on the plane
// itself, and its BitBlt back is no copy (see CreateSurfaceDC): the picture
// is written once, in the backing; with a record, only where it changed.
void SendDrawItemOn(OwnerDrawnButton* button, const WINDOW* window, HWND hwnd, UINT action,
                    const PIXEL_PLANE& plane, FRAME_RECORD* record = nullptr) {
    HDC hdc = CreateSurfaceDC(plane, action == ODA_DRAWENTIRE && !GeneralPathOnly(), record);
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

// The picture just drawn into the backing, put straight into the window's
// image and onto the screen, rather than painted there by the window
// system's general painter: enlarged block by block at a whole larger
// scale, and only the groups that changed where the image still shows the
// last picture. The image is prepared for painting as Qt prepares it (the
// window system is done reading the last picture; the image drawn into may
// then be another one). On X the changed pixels then go to the screen by
// the program's own connection, so that neither the backing store's wait
// for the server nor its reader's wake-up comes with every picture; the
// window's image keeps the picture for Qt's own flushes (an exposure).
// Elsewhere the backing store flushes what changed. False where the
// window's image cannot take it: a paint then shows the backing.
bool ShowIntoWindow(OwnerDrawnButton* button) {
    PIXEL_PLANE plane;
    QRect area;
    int scale = 1;
    if (GeneralPathOnly() || !button->isVisible() || !button->WindowPlane(&plane, &area, &scale)) return false;
    button->TakePictureIntoBacking();  // fitted to the button's size, as the window system's painter would take it
    if (button->Upload(area, scale)) return true;
    QBackingStore* store = button->window()->backingStore();
    store->beginPaint(QRegion(area));
    PIXEL_PLANE now;
    QRect areaNow;
    int scaleNow = 1;
    if (!button->WindowPlane(&now, &areaNow, &scaleNow) || areaNow != area || scaleNow != scale) {
        // The paint may have cleared the area: the window system's painter
        // puts the picture there.
        store->endPaint();
        return false;
    }
    QRect written;
    button->PutIntoWindow(now, area, scale, &written);
    store->endPaint();
    QWindow* handle = button->window()->windowHandle();
    if (!handle) return false;
    if (!written.isEmpty()) store->flush(QRegion(written.translated(area.topLeft())), handle);
    return true;
}

}  // namespace

void OwnerDrawnButton::DrawRecorded(const WINDOW* window) {
    SendDrawItemOn(this, window, hwnd_, ODA_DRAWENTIRE, PlaneOfImage(&TakePictureIntoBacking()),
                   GeneralPathOnly() ? nullptr : record_);
    ++picture_;
}

void SendDrawItem(HWND hwnd, UINT action) {
    OwnerDrawnButton* button = ButtonOf(hwnd);
    const WINDOW* window = FindWindowRecord(hwnd, WK_OWNERDRAW);
    if (!button || !window) return;
    if (action == ODA_DRAWENTIRE) {
        button->DrawRecorded(window);
        return;
    }
    button->PictureChangedOtherwise();
    SendDrawItemOn(button, window, hwnd, action, PlaneOfImage(&button->TakePictureIntoBacking()));
    // A focus or press change shows what the owner drew for it; it is no
    // exposure, so the owner is not asked for the whole picture again.
    ShowBacking(button);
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
    SendDrawItem(hwnd, ODA_DRAWENTIRE);
    // The owner may have changed or ended the window meanwhile.
    if ((button = ButtonOf(hwnd)) == nullptr || ShowIntoWindow(button)) return TRUE;
    button->fresh = button->isVisible();
    button->repaint();
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    WINDOW_DC record{hwnd, nullptr};
    PIXEL_PLANE surface;
    if (OwnerDrawnButton* button = ButtonOf(hwnd)) {
        button->PictureChangedOtherwise();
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
