// Logical fonts: CreateFont turns the program's request (cell height in
// pixels, face "helv") into a crisp Qt font of the same metrics, and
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

// The original's screen sans faces ("Helv", and "MS Sans Serif" of the
// templates) were hinted raster fonts of Helvetica's metrics. Liberation
// Sans (Arial's metrics, which are Helvetica's) carries hinting that draws
// it crisply without smoothing at dialog sizes; its clones follow.
const QStringList& ScreenSansFamilies() {
    static const QStringList families = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                         QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                                         QStringLiteral("Helvetica")};
    return families;
}

bool IsScreenSans(const QString& face) {
    for (const char* name : {"helv", "ms sans serif", "ms shell dlg"}) {
        if (face.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    }
    return face.isEmpty();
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

    QFont font = ScreenFont(faceName);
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

QFont ScreenFont(LPCSTR faceName) {
    const QString face =
        faceName ? QString::fromUtf8(faceName).left(DEVICE_FONT_FACE_LIMIT - 1) : QString();
    QFont font;
    if (IsScreenSans(face)) {
        font.setFamilies(ScreenSansFamilies());
    } else {
        font.setFamily(face);
    }
    font.setStyleHint(QFont::SansSerif);
    // The screen fonts were bitmaps: every pixel black or not, no grey.
    font.setStyleStrategy(QFont::NoAntialias);
    // Full hinting fits the glyphs to the pixels they were drawn for at 1x;
    // on a scaled screen it would round each advance to whole unscaled
    // pixels ("Mittelw ert"), so there only the vertical metrics are hinted
    // and glyphs sit at the screen's own resolution.
    const bool scaled = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    font.setHintingPreference(scaled ? QFont::PreferVerticalHinting : QFont::PreferFullHinting);
    return font;
}

bool FontOfHandle(HFONT hFont, QFont* font) {
    const GDI_OBJECT* object = FindGdiObject(HandleValue(hFont), GDI_FONT);
    if (!object || !font) {
        return false;
    }
    *font = object->font;
    return true;
}
