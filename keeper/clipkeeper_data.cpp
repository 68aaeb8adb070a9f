// The records in which the program hands its clipboard copy to the keeper:
// the picture as PNG, every other format as its bytes, each with its
// length, so no byte of the data needs escaping.
#include <QBuffer>
#include <QImage>
#include <QMimeData>

#include "keeper/clipkeeper.h"

namespace {

constexpr qsizetype RECORD_HEADER_MAX = 512;  // "data N FORMAT\n" of any real MIME type

}  // namespace

QByteArray PackClipboard(const QMimeData& mime) {
    QByteArray records;
    if (mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG")) {
            records += "image " + QByteArray::number(png.size()) + "\n" + png;
        }
    }
    for (const QString& format : mime.formats()) {
        if (format == QLatin1String("application/x-qt-image") || format.contains('\n')) continue;
        const QByteArray bytes = mime.data(format);
        const QByteArray header = "data " + QByteArray::number(bytes.size()) + " " + format.toUtf8();
        // A header the keeper refuses would lose the whole copy: such a
        // format alone stays behind.
        if (header.size() > RECORD_HEADER_MAX) continue;
        records += header + "\n" + bytes;
    }
    return records;
}

bool UnpackClipboard(const QByteArray& records, QMimeData* mime) {
    QImage image;
    std::vector<std::pair<QString, QByteArray>> formats;
    qsizetype at = 0;
    while (at < records.size()) {
        const qsizetype end = records.indexOf('\n', at);
        if (end < 0 || end - at > RECORD_HEADER_MAX) return false;
        const QList<QByteArray> header = records.mid(at, end - at).split(' ');
        bool number = false;
        const qsizetype length = header.size() >= 2 ? header[1].toLongLong(&number) : -1;
        if (!number || length < 0 || length > records.size() - end - 1) return false;
        const QByteArray body = records.mid(end + 1, length);
        if (header[0] == "image" && header.size() == 2) {
            if (!image.loadFromData(body, "PNG")) return false;
        } else if (header[0] == "data" && header.size() >= 3) {
            const qsizetype nameAt = header[0].size() + header[1].size() + 2;
            formats.emplace_back(QString::fromUtf8(records.mid(at + nameAt, end - at - nameAt)), body);
        } else {
            return false;
        }
        at = end + 1 + length;
    }
    if (!image.isNull()) mime->setImageData(image);
    for (const auto& [format, bytes] : formats) mime->setData(format, bytes);
    return true;
}
