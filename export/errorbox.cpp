// The program's error box: the one message box every part of the program
// shows, over whatever window is active.
#include "export/errorbox.h"

#include "platform/win/winapi.h"

namespace {

constexpr LPCSTR PROGRAM_TITLE = "KARVO-Scan";  // title of every message box

}  // namespace

int ShowErrorBox(LPCSTR text) {
    MessageBox(GetActiveWindow(), text, PROGRAM_TITLE, MB_ICONHAND);
    return 1;
}
