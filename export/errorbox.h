// The program's error box, shown by the copies and by the dialogs above
// them.
#pragma once

#include "platform/win/wintypes.h"

// Message box over the active window with the title "KARVO-Scan" and a stop
// icon. Returns 1.
int ShowErrorBox(LPCSTR text);
