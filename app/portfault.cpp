// Port faults on the screen. A fault arrives inside a port access; it is
// queued and a window-less timer shows it once the message loop runs again.
// While a box is up (its modal loop lets AutoScan go on) a further access
// fault is not shown: the user is reading about the port file already. A
// trace that ended is always told, once, after the box in front of it.
#include "app/portfault.h"

#include <cstdio>
#include <deque>
#include <string>

#include "app/karvo.h"
#include "platform/win/winapi.h"

namespace {

constexpr UINT SHOW_AT_ONCE_MS = 0;  // the next timer tick, as soon as the loop runs

std::deque<std::string> Waiting;
bool BoxUp = false;
bool TimerSet = false;

// The system's reason, or what the port layer found: the file ends early.
std::string ReasonText(int error) {
    return error == PORT_FAULT_END_OF_FILE ? "Die Datei endet vor dieser Adresse." : PortFaultReason(error);
}

void ShowWaiting(HWND, UINT, UINT idTimer, DWORD) {
    KillTimer(nullptr, idTimer);
    TimerSet = false;
    if (BoxUp) {
        return;  // the box that is up shows the rest when it closes
    }
    BoxUp = true;
    while (!Waiting.empty()) {
        const std::string text = Waiting.front();
        Waiting.pop_front();
        ShowErrorBox(text.c_str());
    }
    BoxUp = false;
}

}  // namespace

std::string PortFaultText(const PORT_FAULT& fault) {
    const std::string name = fault.name != nullptr ? fault.name : "";
    if (fault.kind == PORT_FAULT_TRACE) {
        return "Portprotokoll beendet\nSchreiben in " + name + " fehlgeschlagen:\n" + ReasonText(fault.error) +
               "\nDas Programm l\xC3\xA4uft ohne Protokoll weiter.";
    }
    char port[8];
    std::snprintf(port, sizeof port, "0x%x", fault.port);
    const std::string access = fault.kind == PORT_FAULT_READ ? std::string("Lesen von Port ") + port
                                                              : std::string("Schreiben auf Port ") + port;
    return "Portzugriff fehlgeschlagen\n" + access + " \xC3\xBC" "ber " + name + ":\n" + ReasonText(fault.error);
}

void ShowPortFault(const PORT_FAULT& fault) {
    if (fault.kind != PORT_FAULT_TRACE && (BoxUp || !Waiting.empty())) {
        return;
    }
    Waiting.push_back(PortFaultText(fault));
    if (!BoxUp && !TimerSet) {
        TimerSet = SetTimer(nullptr, 0, SHOW_AT_ONCE_MS, ShowWaiting) != 0;
    }
}

void ForgetPortFaults() { Waiting.clear(); }
