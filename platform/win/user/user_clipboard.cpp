// The clipboard: the program's open/empty/set/close protocol over the
// desktop clipboard, which other programs read (a bitmap as an image, text
// byte for byte with its CR LF line ends), and the readers tests use.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

bool ClipboardOpen = false;
HBITMAP OwnedBitmap = nullptr;  // the bitmap the clipboard took last; freed when emptied

QClipboard* Desktop() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

void FreeOwnedBitmap() {
    if (OwnedBitmap) FreeClipboardBitmap(OwnedBitmap);
    OwnedBitmap = nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND hwnd) {
    if (ClipboardOpen || (hwnd && !IsWindow(hwnd)) || !Desktop()) return FALSE;
    ClipboardOpen = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!ClipboardOpen) return FALSE;
    FreeOwnedBitmap();
    Desktop()->clear();
    return TRUE;
}

HBITMAP SetClipboardData(UINT format, HBITMAP hBitmap) {
    if (!ClipboardOpen || format != CF_BITMAP) return nullptr;
    PIXEL_PLANE pixels;
    if (!BitmapPixels(hBitmap, &pixels) || hBitmap == OwnedBitmap) {
        return pixels.bits ? hBitmap : nullptr;
    }
    // A bitmap the clipboard cannot own (a stock one) is refused before the
    // old data goes, so a failed call leaves the clipboard as it was.
    if (!GiveBitmapToClipboard(hBitmap)) return nullptr;
    FreeOwnedBitmap();  // new data of a format replaces the old
    Desktop()->setImage(ImageOfPlane(pixels).copy());  // the clipboard's own, as it outlives the bitmap
    OwnedBitmap = hBitmap;
    return hBitmap;
}

BOOL CloseClipboard() {
    if (!ClipboardOpen) return FALSE;
    ClipboardOpen = false;
    return TRUE;
}

// An edit control copies as the system's does: it opens, empties and fills
// the clipboard itself, so it fails while the program holds it open.
BOOL PutTextOnClipboard(const QString& text) {
    if (!OpenClipboard(nullptr)) return FALSE;
    EmptyClipboard();
    // Offered as plain text (and so as UTF8_STRING and STRING) and under
    // the name with its character set that some programs ask for.
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    Desktop()->setMimeData(mime);
    CloseClipboard();
    return TRUE;
}

std::string ReadClipboardText() {
    return Desktop() ? Desktop()->text().toStdString() : std::string();
}

bool CopyImagePixels(const QImage& source, CLIPBOARD_IMAGE* image) {
    const QImage shown = source.convertToFormat(QImage::Format_RGB32);
    if (!image || shown.isNull()) return false;
    image->width = shown.width();
    image->height = shown.height();
    image->pixels.clear();
    image->pixels.reserve(size_t(shown.width()) * size_t(shown.height()));
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            image->pixels.push_back(RGB(BYTE(qRed(row[x])), BYTE(qGreen(row[x])), BYTE(qBlue(row[x]))));
        }
    }
    return true;
}

bool ReadClipboardImage(CLIPBOARD_IMAGE* image) {
    return Desktop() && CopyImagePixels(Desktop()->image(), image);
}
