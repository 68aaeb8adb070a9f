// The test canvas: a memory DC and a bitmap made compatible with it, the way
// PaintPanel composes its picture, read back with GetPixel.
#include "tests/display/canvas.h"

#include "platform/win/winapi.h"

// Makes, fills, scans and frees the off-screen surface the drawing tests look at. MakeCanvas has
// to succeed first, since the fill and the scans use the DC and the size it stores. FreeCanvas
// resets the struct, so a second call, or one after a failed MakeCanvas, returns at once.
bool MakeCanvas(TEST_CANVAS* canvas, int width, int height) {
    canvas->dc = CreateCompatibleDC(nullptr);
    if (!canvas->dc) {
        return false;
    }
    canvas->bitmap = CreateCompatibleBitmap(canvas->dc, width, height);
    if (!canvas->bitmap) {
        DeleteDC(canvas->dc);
        canvas->dc = nullptr;
        return false;
    }
    canvas->previousBitmap = SelectObject(canvas->dc, reinterpret_cast<HGDIOBJ>(canvas->bitmap));
    canvas->width = width;
    canvas->height = height;
    FillCanvas(*canvas, BLACK_BRUSH);
    return true;
}

void FreeCanvas(TEST_CANVAS* canvas) {
    if (!canvas->dc) {
        return;
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the DC's first bitmap goes
    // back in before the DC and the canvas bitmap are deleted.
    SelectObject(canvas->dc, canvas->previousBitmap);
    DeleteDC(canvas->dc);
    DeleteObject(canvas->bitmap);
    *canvas = TEST_CANVAS{};
}

void FillCanvas(const TEST_CANVAS& canvas, int stockBrush) {
    const HGDIOBJ previous = SelectObject(canvas.dc, GetStockObject(stockBrush));
    PatBlt(canvas.dc, 0, 0, canvas.width, canvas.height, PATCOPY);
    // The DC gets its former brush back, so fills leave no trace in its state.
    SelectObject(canvas.dc, previous);
}

std::vector<int> ColumnsOfColour(const TEST_CANVAS& canvas, int y, COLORREF colour) {
    std::vector<int> columns;
    for (int x = 0; x < canvas.width; ++x) {
        if (GetPixel(canvas.dc, x, y) == colour) {
            columns.push_back(x);
        }
    }
    return columns;
}

std::vector<int> RowsOfColour(const TEST_CANVAS& canvas, int x, COLORREF colour) {
    std::vector<int> rows;
    for (int y = 0; y < canvas.height; ++y) {
        if (GetPixel(canvas.dc, x, y) == colour) {
            rows.push_back(y);
        }
    }
    return rows;
}
