// The Qt fonts behind the layer's fonts. Internal to platform/win/user/ and
// its tests.
#pragma once

#include <QFont>

#include "platform/win/wintypes.h"

// A screen face as the dialogs show it, drawn without grey smoothing; the
// system's sans faces ("helv", "MS Sans Serif") become a crisp
// Helvetica-metric sans.
QFont ScreenFont(LPCSTR faceName);

// The font behind a font handle, its description resolved for the screen;
// false for a bad handle.
bool FontOfHandle(HFONT hFont, QFont* font);
