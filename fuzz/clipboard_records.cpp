// What the clipboard keeper takes in on its standard input: the records
// of the program's last copy ("image N" and PNG, "data N FORMAT" and the
// bytes). Input: the records.
#include <QByteArray>
#include <QMimeData>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "keeper/clipkeeper.h"

namespace {

constexpr qsizetype MIME_TYPE_MAX_BYTES = 255;  // RFC 6838: 127 for the type, '/', 127 for the subtype

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray records(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QMimeData mime;
    if (!UnpackClipboard(records, &mime)) {
        if (!mime.formats().isEmpty()) {
            Finding("malformed records that changed the copy");
        }
        return 0;
    }
    // What the program would hand over of that copy, the keeper reads back
    // with the same bytes of every format that a MIME type can name (type
    // and subtype of up to 127 characters each).
    QMimeData again;
    if (!UnpackClipboard(PackClipboard(mime), &again)) {
        Finding("a copy whose own records the keeper refuses");
    }
    for (const QString& format : mime.formats()) {
        const bool named = format.toUtf8().size() <= MIME_TYPE_MAX_BYTES || again.hasFormat(format);
        if (format != QLatin1String("application/x-qt-image") && named && again.data(format) != mime.data(format)) {
            Finding("a format whose bytes change on the way to the keeper");
        }
    }
    return 0;
}
