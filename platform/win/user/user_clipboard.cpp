// The clipboard: the program's open/empty/set/close protocol over the
// desktop clipboard, which other programs read (a bitmap as an image, text
// byte for byte with its CR LF line ends, registered formats as MIME
// types), and the readers tests use.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <map>
#include <string>
#include <vector>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

constexpr UINT FIRST_REGISTERED_FORMAT = 0xC000;  // where Windows numbers registered formats
constexpr UINT LAST_REGISTERED_FORMAT = 0xFFFF;
constexpr const char* QT_IMAGE_TYPE = "application/x-qt-image";  // Qt's own name of a picture
// The registered format other programs get as text/html: its blocks hold
// the HTML document itself, without the header of offsets that Windows
// programs put before it under this name.
constexpr const char* HTML_DOCUMENT_FORMAT_NAME = "HTML Format";

bool ClipboardOpen = false;
HBITMAP OwnedBitmap = nullptr;  // the bitmap the clipboard took last; freed when emptied
std::map<UINT, HGLOBAL> OwnedBlocks;  // the block the clipboard took last per format; freed likewise
std::vector<std::string> RegisteredFormats;  // format FIRST_REGISTERED_FORMAT + i is named [i]

// What the program put on the clipboard, while it is still there: a copy
// of a registered format joins it. Another program's copy ends it; so does
// emptying, after which the contents are the program's and empty.
const QMimeData* OwnContents = nullptr;
bool EmptiedByProgram = false;
bool ProgramChangesClipboard = false;  // set around the program's own changes
QClipboard* WatchedClipboard = nullptr;

// The program's changes reach the desktop once the message that made them
// has been handled, all of them as one: a compositor that keeps a copy of
// the clipboard (weston does) loses it when a copy is replaced by the next
// at once, as a text copy is by the same text with its table as HTML.
QMimeData* PendingContents = nullptr;  // nullptr with PublishPending: emptied
bool PublishPending = false;

QClipboard* Desktop() {
    if (!QGuiApplication::instance()) return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard != WatchedClipboard) {
        WatchedClipboard = clipboard;
        OwnContents = nullptr;
        EmptiedByProgram = false;
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !ProgramChangesClipboard) {
                OwnContents = nullptr;
                EmptiedByProgram = false;
            }
        });
    }
    return clipboard;
}

// The clipboard's contents as the program last made them, published or not.
const QMimeData* ContentsNow() {
    return PublishPending ? PendingContents : Desktop()->mimeData();
}

// Every change the program makes, so that its own do not count as another
// program's. A null mime empties the clipboard.
void PublishContents(QMimeData* mime) {
    delete PendingContents;  // never published: replaced within the same message
    PendingContents = mime;
    OwnContents = mime;
    EmptiedByProgram = mime == nullptr;
    if (!PublishPending) {
        PublishPending = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { FlushClipboard(); },
                                  Qt::QueuedConnection);
    }
}

void FreeOwnedBitmap() {
    if (OwnedBitmap) FreeClipboardBitmap(OwnedBitmap);
    OwnedBitmap = nullptr;
}

void FreeOwnedBlocks() {
    for (const auto& [format, hMem] : OwnedBlocks) GlobalFree(hMem);
    OwnedBlocks.clear();
}

// The clipboard keeps hMem as the data of format until it is emptied, as
// Windows does; new data of a format frees the old.
void OwnBlock(UINT format, HGLOBAL hMem) {
    HGLOBAL& owned = OwnedBlocks[format];
    if (owned && owned != hMem) GlobalFree(owned);
    owned = hMem;
}

bool SameName(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The MIME type under which other programs see a registered format; empty
// for a number that names none.
QString RegisteredType(UINT format) {
    if (format < FIRST_REGISTERED_FORMAT || format - FIRST_REGISTERED_FORMAT >= RegisteredFormats.size()) {
        return {};
    }
    const std::string& name = RegisteredFormats[format - FIRST_REGISTERED_FORMAT];
    return SameName(name, HTML_DOCUMENT_FORMAT_NAME) ? QStringLiteral("text/html") : QString::fromStdString(name);
}

// A new copy of the program's contents that another format can join;
// nullptr when the clipboard holds another program's copy.
QMimeData* ContentsToExtend() {
    const QMimeData* now = ContentsNow();
    if (OwnContents && now == OwnContents) {
        auto* mime = new QMimeData;
        if (now->hasImage()) mime->setImageData(now->imageData());
        for (const QString& type : now->formats()) {
            if (type != QLatin1String(QT_IMAGE_TYPE)) mime->setData(type, now->data(type));
        }
        return mime;
    }
    return EmptiedByProgram ? new QMimeData : nullptr;
}

}  // namespace

void FlushClipboard() {
    if (!PublishPending || !Desktop()) return;
    PublishPending = false;
    QMimeData* mime = PendingContents;
    PendingContents = nullptr;
    ProgramChangesClipboard = true;
    if (mime) {
        Desktop()->setMimeData(mime);  // the clipboard's now
    } else {
        Desktop()->clear();
    }
    ProgramChangesClipboard = false;
}

BOOL OpenClipboard(HWND hwnd) {
    if (ClipboardOpen || (hwnd && !IsWindow(hwnd)) || !Desktop()) return FALSE;
    ClipboardOpen = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!ClipboardOpen) return FALSE;
    FreeOwnedBitmap();
    FreeOwnedBlocks();
    PublishContents(nullptr);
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
    auto* mime = new QMimeData;
    mime->setImageData(ImageOfPlane(pixels).copy());  // the clipboard's own, as it outlives the bitmap
    PublishContents(mime);
    OwnedBitmap = hBitmap;
    return hBitmap;
}

UINT RegisterClipboardFormat(LPCSTR name) {
    if (!name || !*name) return 0;
    for (size_t i = 0; i < RegisteredFormats.size(); ++i) {
        if (SameName(RegisteredFormats[i], name)) return FIRST_REGISTERED_FORMAT + UINT(i);
    }
    if (RegisteredFormats.size() > LAST_REGISTERED_FORMAT - FIRST_REGISTERED_FORMAT) return 0;
    RegisteredFormats.emplace_back(name);
    return FIRST_REGISTERED_FORMAT + UINT(RegisteredFormats.size() - 1);
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL hMem) {
    const QString type = RegisteredType(format);
    if (!ClipboardOpen || type.isEmpty()) return nullptr;
    const auto* bytes = static_cast<const char*>(GlobalLock(hMem));
    if (!bytes) return nullptr;
    const QByteArray text(bytes, qsizetype(qstrnlen(bytes, GlobalSize(hMem))));
    GlobalUnlock(hMem);
    QMimeData* mime = ContentsToExtend();
    if (!mime) return nullptr;
    mime->setData(type, text);
    PublishContents(mime);
    OwnBlock(format, hMem);
    return hMem;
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
    PublishContents(mime);
    CloseClipboard();
    return TRUE;
}

std::string ReadClipboardText() {
    FlushClipboard();
    return Desktop() ? Desktop()->text().toStdString() : std::string();
}

std::string ReadClipboardData(const std::string& type) {
    FlushClipboard();
    const QMimeData* mime = Desktop() ? Desktop()->mimeData() : nullptr;
    return mime ? mime->data(QString::fromStdString(type)).toStdString() : std::string();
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
    FlushClipboard();
    return Desktop() && CopyImagePixels(Desktop()->image(), image);
}
