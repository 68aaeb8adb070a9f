// Logical fonts: CreateFont turns the program's request (cell height in
// pixels, face "helv") into a Qt font of the same metrics, and
// FontOfHandle hands it to the controls that get it through WM_SETFONT.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win/gdi_surface.h"
#include "platform/win/gdi_table.h"
#include "platform/win/winapi.h"

namespace {

constexpr BYTE DEVICE_FONT_FACE_LIMIT = 32;  // LF_FACESIZE of the original, with the NUL

// The original's screen sans face "Helv" is Helvetica-metric; the free
// clones of Helvetica stand in where Helvetica itself is missing.
QString FamilyOfFace(LPCSTR faceName) {
    QString face = faceName ? QString::fromUtf8(faceName).left(DEVICE_FONT_FACE_LIMIT - 1) : QString();
    if (face.isEmpty() || face.compare(QStringLiteral("helv"), Qt::CaseInsensitive) == 0) {
        static const bool substituted = [] {
            QFont::insertSubstitutions(QStringLiteral("Helvetica"),
                                       {QStringLiteral("Nimbus Sans"),
                                        QStringLiteral("Nimbus Sans L"),
                                        QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
            return true;
        }();
        (void)substituted;
        return QStringLiteral("Helvetica");
    }
    return face;
}

// A positive height is the character cell (ascent plus descent), as the
// original font mapper reads it; a negative one is the em. The cell can be
// measured only once the application object exists; before that the em is
// taken for the cell.
int PixelSizeForHeight(QFont font, int height) {
    const int cellPx = std::abs(height);
    if (height < 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return cellPx;
    }
    for (int px = cellPx; px > 1; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).height() <= cellPx) {
            return px;
        }
    }
    return 1;
}

}  // namespace

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                 BYTE outputPrecision, BYTE clipPrecision, BYTE quality,
                 BYTE pitchAndFamily, LPCSTR faceName) {
    // Rotation, character set, precision and pitch do not change how the
    // controls show text; the layer draws no rotated text.
    (void)escapement;
    (void)orientation;
    (void)charSet;
    (void)outputPrecision;
    (void)clipPrecision;
    (void)quality;
    (void)pitchAndFamily;

    QFont font(FamilyOfFace(faceName));
    font.setStyleHint(QFont::SansSerif);
    if (height != 0) {
        font.setPixelSize(PixelSizeForHeight(font, height));
    }
    if (weight > 0) {
        font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));  // same 100..900 scale
    }
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    font.setStrikeOut(strikeOut != 0);
    // The average width is a request the original mapper met only as far as
    // its screen face came in that size: the face "helv" stood for was a
    // raster font of fixed widths, and the dialog's texts were laid out for
    // its natural width. Stretching the face to the width asked for would
    // cut them off ("Time/Div", "AutoScan"), so the face keeps its own width.
    (void)width;

    GDI_OBJECT object;
    object.kind = GDI_FONT;
    object.font = font;
    return HandleOf<HFONT>(AddGdiObject(std::move(object)));
}

bool FontOfHandle(HFONT hFont, QFont* font) {
    const GDI_OBJECT* object = FindGdiObject(HandleValue(hFont), GDI_FONT);
    if (!object || !font) {
        return false;
    }
    *font = object->font;
    return true;
}
