// The program's error box: the one message box every part of the program
// shows, over whatever window is active. The rule that no box opens over
// another lives here, so every box follows it.
#include "export/errorbox.h"

#include <deque>
#include <string>

#include "platform/win/winapi.h"

namespace {

constexpr LPCSTR PROGRAM_TITLE = "KARVO-Scan";  // title of every message box

bool BoxUp = false;
std::deque<std::string> Waiting;  // asked for while a box was up, in order

}  // namespace

int ShowErrorBox(LPCSTR text) {
    if (BoxUp) {
        Waiting.emplace_back(text);
        return 1;
    }
    BoxUp = true;
    const HWND owner = GetActiveWindow();
    MessageBox(owner, text, PROGRAM_TITLE, MB_ICONHAND);
    // A window that went away with its box (the program is ending) takes
    // the boxes that waited behind it along.
    while (!Waiting.empty() && (owner == nullptr || IsWindow(owner))) {
        const std::string next = Waiting.front();
        Waiting.pop_front();
        MessageBox(GetActiveWindow(), next.c_str(), PROGRAM_TITLE, MB_ICONHAND);
    }
    Waiting.clear();
    BoxUp = false;
    return 1;
}

BOOL IsErrorBoxUp() { return BoxUp ? TRUE : FALSE; }
