// Fonts as the controls show them: a font handle's description (cell
// height in pixels, face "helv") resolved into a crisp Qt font of the same
// metrics, and the dialogs' screen faces.
#include "platform/win/user/user_font.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "platform/win/gdi/gdi_surface.h"

namespace {

constexpr int DEVICE_FONT_FACE_LIMIT = 32;  // LF_FACESIZE of the original, with the NUL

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
    FONT_DESCRIPTION description;
    if (!font || !FontDescriptionOf(hFont, &description)) {
        return false;
    }
    QFont resolved = ScreenFont(description.face.c_str());
    if (description.height != 0) {
        resolved.setPixelSize(PixelSizeForHeight(resolved, description.height));
    }
    if (description.weight > 0) {
        resolved.setWeight(QFont::Weight(description.weight));
    }
    resolved.setItalic(description.italic);
    resolved.setUnderline(description.underline);
    resolved.setStrikeOut(description.strikeOut);
    *font = resolved;
    return true;
}
