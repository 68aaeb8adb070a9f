// Port faults on the screen. A fault arrives inside a port access; it is
// queued and a window-less timer shows it once the message loop runs again,
// after any box that is up (ShowErrorBox keeps them one at a time). While
// a box is up or one waits a further access fault is not shown: the user
// is about to read of the port file already. A trace that ended is always
// told, once, after the box in front of it.
#include "app/portfault.h"

#include <cstdio>
#include <deque>
#include <string>

#include "app/karvo.h"
#include "platform/win/winapi.h"

namespace {

constexpr UINT SHOW_AT_ONCE_MS = 0;  // the next timer tick, as soon as the loop runs

std::deque<std::string> Waiting;
bool TimerSet = false;

// The system's or the transport's reason, or what the port layer found:
// the file ends early.
std::string ReasonText(const PORT_FAULT& fault) {
    return fault.reason == nullptr && fault.error == PORT_FAULT_END_OF_FILE ? "Die Datei endet vor dieser Adresse."
                                                                             : PortFaultReason(fault);
}

void ShowWaiting(HWND, UINT, UINT idTimer, DWORD) {
    KillTimer(nullptr, idTimer);
    TimerSet = false;
    while (!Waiting.empty()) {
        const std::string text = Waiting.front();
        Waiting.pop_front();
        ShowErrorBox(text.c_str());
    }
}

}  // namespace

std::string PortFaultText(const PORT_FAULT& fault) {
    const std::string name = fault.name != nullptr ? fault.name : "";
    if (fault.kind == PORT_FAULT_TRACE) {
        return "Portprotokoll beendet\nSchreiben in " + name + " fehlgeschlagen:\n" + ReasonText(fault) +
               "\nDas Programm l\xC3\xA4uft ohne Protokoll weiter.";
    }
    char port[8];
    std::snprintf(port, sizeof port, "0x%x", fault.port);
    const std::string access = fault.kind == PORT_FAULT_READ ? std::string("Lesen von Port ") + port
                                                              : std::string("Schreiben auf Port ") + port;
    return "Portzugriff fehlgeschlagen\n" + access + " \xC3\xBC" "ber " + name + ":\n" + ReasonText(fault);
}

void ShowPortFault(const PORT_FAULT& fault) {
    if (fault.kind != PORT_FAULT_TRACE && (IsErrorBoxUp() || !Waiting.empty())) {
        return;
    }
    Waiting.push_back(PortFaultText(fault));
    if (!TimerSet) {
        TimerSet = SetTimer(nullptr, 0, SHOW_AT_ONCE_MS, ShowWaiting) != 0;
        if (!TimerSet) {
            // Nothing would ever show it, and it would hold back every
            // later fault: it stays told on standard error and in the trace.
            Waiting.clear();
        }
    }
}

void ForgetPortFaults() { Waiting.clear(); }
