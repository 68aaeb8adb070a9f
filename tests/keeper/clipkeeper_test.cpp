// The records in which the program hands its last copy to the clipboard
// keeper: text and picture come back with the same formats and bytes, and
// records that are cut short or malformed are refused whole.
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include "keeper/clipkeeper.h"

namespace {

TEST(ClipKeeperRecords, TextComesBackUnderEveryFormatByteForByte) {
    const QByteArray table = "0\t-9,96078\r\n0,100098\t\xC3\xBC\r\n";
    QMimeData sent;
    sent.setText(QString::fromUtf8(table));
    sent.setData("text/plain;charset=utf-8", table);
    const QByteArray records = PackClipboard(sent);
    QMimeData kept;
    ASSERT_TRUE(UnpackClipboard(records, &kept));
    EXPECT_EQ(kept.formats(), sent.formats());
    for (const QString& format : sent.formats()) EXPECT_EQ(kept.data(format), sent.data(format)) << format.toStdString();
    EXPECT_EQ(kept.text(), sent.text());
}

TEST(ClipKeeperRecords, APictureComesBackPixelForPixel) {
    QImage picture(534, 344, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 0));
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, x * 344 / 534, qRgb(0, 255, 0));
    picture.setPixel(0, 343, qRgb(255, 0, 0));
    QMimeData sent;
    sent.setImageData(picture);
    QMimeData kept;
    ASSERT_TRUE(UnpackClipboard(PackClipboard(sent), &kept));
    ASSERT_TRUE(kept.hasImage());
    const QImage back = qvariant_cast<QImage>(kept.imageData()).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, picture);
}

TEST(ClipKeeperRecords, AFormatNameTooLongForTheKeeperStaysBehindAlone) {
    QMimeData sent;
    sent.setText("abc");
    const QString longName = "application/x-" + QString(600, 'a');
    sent.setData(longName, "def");
    QMimeData kept;
    ASSERT_TRUE(UnpackClipboard(PackClipboard(sent), &kept));
    EXPECT_EQ(kept.formats(), QStringList{"text/plain"});
    EXPECT_EQ(kept.text(), "abc");
}

TEST(ClipKeeperRecords, NothingToKeepGivesNoRecords) {
    const QMimeData empty;
    EXPECT_TRUE(PackClipboard(empty).isEmpty());
}

TEST(ClipKeeperRecords, MalformedRecordsAreRefusedWhole) {
    QMimeData sent;
    sent.setText("abc");
    const QByteArray good = PackClipboard(sent);
    const QByteArray cases[] = {
        good.left(good.size() - 1),          // cut short
        "data 3 text/plain",                 // no end of header
        "data x text/plain\nabc",            // no length
        "data -1 text/plain\nabc",           // a negative length
        "data 3\nabc",                       // no format
        "image 3\nabc",                      // not a PNG
        "text 3 text/plain\nabc",            // an unknown kind
        good + "data 99 text/html\n<b>",     // a good record, then a cut one
    };
    for (const QByteArray& records : cases) {
        QMimeData kept;
        EXPECT_FALSE(UnpackClipboard(records, &kept)) << records.toStdString();
        EXPECT_TRUE(kept.formats().isEmpty()) << records.toStdString();
    }
}

}  // namespace
