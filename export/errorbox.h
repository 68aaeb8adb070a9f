// The program's error box, shown by the copies and by the dialogs above
// them. One box at a time for the whole program: a box asked for while one
// is up comes after it, never on top of it.
#pragma once

#include "platform/win/wintypes.h"

// Message box over the active window with the title "KARVO-Scan" and a stop
// icon. While another box of the program is up (a timer's message reaches
// the program through that box's modal loop) the text waits and is shown
// once that box is closed, by the call that showed it. Returns 1.
int ShowErrorBox(LPCSTR text);

// Whether a box of the program is up now.
BOOL IsErrorBoxUp();
