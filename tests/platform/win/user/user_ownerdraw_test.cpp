// The short way of the owner-drawn button into a window's image (its
// backing enlarged into it block by block, a copy at one to one), held
// against the general way (the picture drawn into a backing of its own and
// painted there by Qt's painter) on every format of image that a window
// system hands out: where the short way takes a format, every pixel of the
// image must come out as the general way leaves it; any other format it
// leaves to the general way. Formats with alpha start cleared to
// transparent, as a paint begun on them leaves them.
#include <QImage>
#include <QPainter>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_enlarge.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

constexpr int PICTURE_W = 21;  // not a whole number of the enlargement's groups
constexpr int PICTURE_H = 9;
const QPoint AT(3, 2);  // the button's place in its window, in the window's coordinates

struct FORMAT_CASE {
    const char* name;
    QImage::Format format;
    bool taken;  // the short way draws into it
};

std::ostream& operator<<(std::ostream& out, const FORMAT_CASE& c) { return out << c.name; }

// A picture as the scope panel draws one: a filled rectangle, a grey frame
// and a green line, in GDI's pixels.
void DrawPicture(HDC dc) {
    const HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    const HPEN frame = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    const HPEN trace = CreatePen(PS_SOLID, 2, RGB(0x00, 0xFF, 0x00));
    const HBRUSH previousBrush = SelectObject(dc, brush);
    const HPEN previousPen = SelectObject(dc, frame);
    Rectangle(dc, 0, 0, PICTURE_W, PICTURE_H);
    SelectObject(dc, trace);
    const POINT line[] = {{1, 7}, {8, 1}, {14, 6}, {20, 2}};
    Polyline(dc, line, 4);
    SelectObject(dc, previousPen);
    SelectObject(dc, previousBrush);
    DeleteObject(trace);
    DeleteObject(frame);
    DeleteObject(brush);
}

QImage Backing() {
    QImage backing(PICTURE_W, PICTURE_H, QImage::Format_RGB32);
    backing.fill(0xFFC0C0C0);
    HDC dc = CreateSurfaceDC(PlaneOfImage(&backing));
    DrawPicture(dc);
    DeleteSurfaceDC(dc);
    return backing;
}

// A window's image as a paint finds it: larger than the button, at scale
// window pixels to one of the button's.
QImage WindowImage(QImage::Format format, int scale) {
    QImage image((PICTURE_W + 7) * scale, (PICTURE_H + 5) * scale, format);
    image.fill(image.hasAlphaChannel() ? QColor(Qt::transparent) : QColor(0x33, 0x66, 0x99));
    image.setDevicePixelRatio(scale);
    return image;
}

class WindowImageTest : public testing::TestWithParam<FORMAT_CASE> {};

TEST_P(WindowImageTest, ShortWayLeavesWhatTheGeneralWayLeaves) {
    const FORMAT_CASE& c = GetParam();
    const QImage backing = Backing();
    for (int scale = 1; scale <= 3; ++scale) {
        SCOPED_TRACE(scale);
        QImage general = WindowImage(c.format, scale);
        {
            QPainter painter(&general);
            painter.drawImage(AT, backing);
        }
        QImage direct = WindowImage(c.format, scale);
        PIXEL_PLANE plane;
        const QRect area(AT * scale, backing.size() * scale);
        ASSERT_EQ(WindowImagePlane(direct, area, &plane), c.taken);
        if (!c.taken) continue;
        QImage source = backing;
        EnlargeWhole(PlaneOfImage(&source), plane, scale);
        int wrong = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                if (direct.pixel(x, y) != general.pixel(x, y) && wrong++ < 4) {
                    ADD_FAILURE() << "at " << x << "," << y << ": 0x" << std::hex << direct.pixel(x, y)
                                  << ", the general way 0x" << general.pixel(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WindowImageTest,
    testing::Values(FORMAT_CASE{"RGB32", QImage::Format_RGB32, true},
                    FORMAT_CASE{"ARGB32", QImage::Format_ARGB32, true},
                    FORMAT_CASE{"ARGB32_Premultiplied", QImage::Format_ARGB32_Premultiplied, true},
                    FORMAT_CASE{"RGBX8888", QImage::Format_RGBX8888, false},
                    FORMAT_CASE{"RGBA8888_Premultiplied", QImage::Format_RGBA8888_Premultiplied, false},
                    FORMAT_CASE{"BGR30", QImage::Format_BGR30, false},
                    FORMAT_CASE{"A2RGB30_Premultiplied", QImage::Format_A2RGB30_Premultiplied, false},
                    FORMAT_CASE{"RGB16", QImage::Format_RGB16, false},
                    FORMAT_CASE{"RGB888", QImage::Format_RGB888, false}),
    [](const testing::TestParamInfo<FORMAT_CASE>& info) { return std::string(info.param.name); });

// The area must lie inside the image.
TEST(WindowImageTest, AreaOutsideIsRefused) {
    const QImage image(10, 10, QImage::Format_RGB32);
    PIXEL_PLANE plane;
    EXPECT_FALSE(WindowImagePlane(image, QRect(5, 5, 6, 2), &plane));
    EXPECT_TRUE(WindowImagePlane(image, QRect(4, 8, 6, 2), &plane));
    EXPECT_EQ(plane.widthPx, 6);
    EXPECT_EQ(plane.heightPx, 2);
}

}  // namespace
