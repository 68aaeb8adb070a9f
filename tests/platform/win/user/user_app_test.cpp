// What the platform's start fixes (the C number format, the program's icon)
// and the fonts the controls show, resolved from GDI's descriptions.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "platform/win/testing.h"
#include "platform/win/user/user_font.h"
#include "platform/win/winapi.h"

namespace {

// The init tests look at state the whole process shares: the C locale and the application's icon.
// The locale test changes that state before it calls PlatformInit, so the order of its calls
// matters. The font tests create a GDI font, have FontOfHandle fill a QFont from the handle and
// judge that QFont; they own the handle and delete it at the end.
TEST(PlatformInitTest, NumbersFormatWithAPointUnderAGermanLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    char text[32];
    std::snprintf(text, sizeof text, "%3.2lf", 4.98);
    ASSERT_STREQ(text, "4,98");  // the German locale is really in force
    // Called with the comma already in force, so the point in the next result can only come from
    // this call.
    PlatformInit(nullptr, nullptr);
    std::snprintf(text, sizeof text, "%3.2lf", 4.98);
    EXPECT_STREQ(text, "4.98");
    // The locale belongs to the process, so tests that run later need one with a point again.
    std::setlocale(LC_ALL, "C.UTF-8");
}

// The icon of every window: a scope screen in the program's colours, drawn
// at the small sizes window managers show.
TEST(PlatformInitTest, EveryWindowShowsTheScopeScreenIcon) {
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    }
    const QImage picture = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    int black = 0, green = 0, red = 0, face = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The mask drops the alpha byte, so a pixel counts by its exact colour; blended edge
            // pixels match none of the four.
            const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
            black += pixel == 0x000000;
            green += pixel == 0x00FF00;
            red += pixel == 0xFF0000;
            face += pixel == 0xC0C0C0;
        }
    }
    EXPECT_GT(black, 48 * 48 / 5) << "the screen";
    EXPECT_GT(green, 20) << "channel 1";
    EXPECT_GT(red, 20) << "channel 2";
    EXPECT_GT(face, 48 * 4) << "the grey face around it";
}

TEST(UserFont, HelvBecomesACrispHelveticaMetricSansWithATwelvePixelCell) {
    const int live = LiveGdiObjectCount();
    const HFONT hFont = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    ASSERT_NE(hFont, nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), live + 1);
    QFont font;
    ASSERT_TRUE(FontOfHandle(hFont, &font));
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans") << "installed with the set-up";
    EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias) << "no grey smoothing";
    EXPECT_GE(font.pixelSize(), 11) << "capitals of eight pixels, not six";
    const QFontMetrics metrics(font);
    EXPECT_LE(metrics.height(), 12) << "ascent plus descent fit the cell";
    // The height fits at the chosen size and no longer fits one pixel above it: the two checks
    // together pin the size down.
    QFont larger = font;
    larger.setPixelSize(font.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(larger).height(), 12) << "the largest size that fits";
    EXPECT_EQ(font.stretch(), 0) << "the face keeps its natural width";
    // 32 dialog units are 32 * 6 / 4 = 48 pixels.
    EXPECT_LT(metrics.horizontalAdvance("Time/Div"), 48) << "fits its 32-unit static";
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(DeleteObject(hFont));
    // Back to the count at the start, so the conversion to a QFont left no GDI object behind.
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

TEST(UserFont, StyleFieldsAreKept) {
    // The 700 is the weight; the three ones after it ask for italic, underline and strike-out.
    const HFONT hFont = CreateFont(-20, 0, 0, 0, 700, 1, 1, 1, 0, 0, 0, 0, 0, "Liberation Serif");
    QFont font;
    ASSERT_TRUE(FontOfHandle(hFont, &font));
    EXPECT_EQ(font.family(), "Liberation Serif");
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_EQ(font.pixelSize(), 20) << "a negative height is the em";
    EXPECT_EQ(font.stretch(), 0) << "the face's own width";
    DeleteObject(hFont);
}

}  // namespace
