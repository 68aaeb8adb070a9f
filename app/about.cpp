// The about box "OVER", run over the main dialog by "Info über...": it
// closes by OK, by Escape and by the system menu's Close. Its address line
// names the card the program actually reaches.
#include "app/about.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/karvo.h"
#include "link/ppi.h"
#include "platform/port/port_card.h"
#include "platform/win/winapi.h"

namespace {

// The template's address line, written for the card at its factory address.
constexpr LPCSTR TEMPLATE_ADDRESS_LINE = "Das Programm erwartet eine 8255-Karte an der Adresse 300 (hex).";
constexpr int LINE_BYTES = 256;  // far beyond any line of the box

}  // namespace

std::string AboutAddressLine() {
    switch (PortCard.kind) {
    case PORT_CARD_SIMULATED:
        return "Die 8255-Karte wird nur simuliert: die Daten kommen nicht vom HM 305.";
    case PORT_CARD_COMEDI:
        return "Das Programm erwartet eine 8255-Karte an " + PortCard.device + ", Subdevice " +
               std::to_string(PortCard.subdevice) + ".";
    case PORT_CARD_IO_PORTS:
        break;
    }
    char line[LINE_BYTES];
    std::snprintf(line, sizeof line, "Das Programm erwartet eine 8255-Karte an der Adresse %X (hex).", PpiBase);
    return line;
}

namespace {

void ShowAddressLine(HWND hDlg) {
    const std::string line = AboutAddressLine();
    for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        char text[LINE_BYTES];
        GetWindowText(hChild, text, sizeof text);
        if (std::strcmp(text, TEMPLATE_ADDRESS_LINE) == 0) {
            SetWindowText(hChild, line.c_str());
        }
    }
}

}  // namespace

BOOL AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetChildFonts(hDlg);
        ShowAddressLine(hDlg);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            SendMessage(hDlg, WM_CLOSE, wParam, lParam);
        }
        return FALSE;
    case WM_CLOSE:
    case WM_DESTROY:
        EndDialog(hDlg, int(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}
