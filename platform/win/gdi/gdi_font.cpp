// Logical fonts: CreateFont keeps the program's request (cell height in
// pixels, face "helv", weight, italic, ...) as the font's description; USER
// resolves it into a face of the same metrics for the controls that get it
// through WM_SETFONT (user_font.cpp).
#include <algorithm>
#include <cstring>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/gdi/gdi_table.h"
#include "platform/win/winapi.h"

namespace {

constexpr size_t FONT_FACE_LIMIT = 32;  // LF_FACESIZE of the original, with the NUL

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
    // The average width is a request the original mapper met only as far as
    // its screen face came in that size: the face "helv" stood for was a
    // raster font of fixed widths, and the dialog's texts were laid out for
    // its natural width. Stretching the face to the width asked for would
    // cut them off ("Time/Div", "AutoScan"), so the face keeps its own width.
    (void)width;

    GDI_OBJECT object;
    object.kind = GDI_FONT;
    if (faceName) {
        object.font.face.assign(faceName, strnlen(faceName, FONT_FACE_LIMIT - 1));
    }
    object.font.height = height;
    object.font.weight = weight > 0 ? std::clamp(weight, 1, 1000) : 0;  // the same 100..900 scale
    object.font.italic = italic != 0;
    object.font.underline = underline != 0;
    object.font.strikeOut = strikeOut != 0;
    return HandleOf<HFONT>(AddGdiObject(std::move(object)));
}

bool FontDescriptionOf(HFONT hFont, FONT_DESCRIPTION* font) {
    const GDI_OBJECT* object = FindGdiObject(HandleValue(hFont), GDI_FONT);
    if (!object || !font) {
        return false;
    }
    *font = object->font;
    return true;
}
