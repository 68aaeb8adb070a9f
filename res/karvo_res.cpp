// Dialog templates and menu of the KARVO module, as data. Positions and sizes
// are dialog units (6 x 13 pixel base units), texts are UTF-8, and the order
// of the controls is their creation and tab order: the radio group of the
// focus buttons runs from the "Focus:" label to the next WS_GROUP control.
#include "res/resources.h"

#include <iterator>

#include "app/ids.h"

namespace {

constexpr int ID_UNUSED = -1;  // labels and frames the program never addresses

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;

// The kinds of control the two templates use, with their full styles.
constexpr DWORD PUSH_BUTTON = CHILD | WS_TABSTOP | BS_PUSHBUTTON;          // 0x50010000
constexpr DWORD DEFAULT_BUTTON = CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON;    // 0x50010001
constexpr DWORD CHECK_BOX = CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;          // 0x50010003
constexpr DWORD RADIO_BUTTON = CHILD | BS_AUTORADIOBUTTON;                 // 0x50000009
constexpr DWORD OWNER_DRAWN = CHILD | BS_OWNERDRAW;                        // 0x5000000B
constexpr DWORD GROUP_BOX = CHILD | BS_GROUPBOX;                           // 0x50000007
constexpr DWORD LABEL = CHILD | WS_GROUP | SS_LEFT;                        // 0x50020000
constexpr DWORD FRAMED_LABEL = CHILD | WS_BORDER | WS_GROUP | SS_LEFT;     // 0x50820000
constexpr DWORD CENTRED_TEXT = CHILD | SS_CENTER;                          // 0x50000001
// The hidden carrier of the text export: multi-line, scrolling both ways.
constexpr DWORD EXPORT_EDIT = CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                              ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;  // 0x50B100C4
// Unsorted drop-down lists: the selection index is the table row.
constexpr DWORD DROP_LIST = CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DISABLENOSCROLL |
                            CBS_DROPDOWNLIST;  // 0x50210803

static_assert(EXPORT_EDIT == 0x50B100C4);
static_assert(DROP_LIST == 0x50210803);

constexpr DWORD MAIN_DIALOG_STYLE =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT | DS_CENTER | DS_3DLOOK;  // 0x00CA0844
constexpr DWORD ABOUT_DIALOG_STYLE =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;  // 0x90C800C0

static_assert(MAIN_DIALOG_STYLE == 0x00CA0844);
static_assert(ABOUT_DIALOG_STYLE == 0x90C800C0);

const CONTROL_TEMPLATE MainControls[] = {
    {IDC_SINGLESCAN, "BUTTON", PUSH_BUTTON, "&SingleScan", 272, 233, 87, 20},
    {IDC_EXPORT_EDIT, "EDIT", EXPORT_EDIT, "", 416, 8, 132, 248},
    {ID_UNUSED, "STATIC", LABEL, "Time/Div", 4, 232, 32, 8},
    {ID_UNUSED, "STATIC", LABEL, "Channel", 44, 232, 28, 8},
    {IDC_TIMEDIV, "COMBOBOX", DROP_LIST, "", 4, 240, 36, 64},
    {IDC_CHANNEL, "COMBOBOX", DROP_LIST, "", 44, 240, 36, 64},
    {ID_UNUSED, "STATIC", LABEL, "1: V/Div", 86, 232, 30, 8},
    {ID_UNUSED, "STATIC", LABEL, "2: V/Div", 125, 232, 30, 8},
    {IDC_CH1_VDIV, "COMBOBOX", DROP_LIST, "", 84, 240, 36, 64},
    {IDC_CH2_VDIV, "COMBOBOX", DROP_LIST, "", 124, 240, 36, 64},
    {IDC_AUTOSCAN, "BUTTON", CHECK_BOX, "&AutoScan", 180, 236, 48, 20},
    {IDC_RMS_LABEL, "STATIC", LABEL, "", 4, 4, 88, 12},
    {IDC_MEAN_LABEL, "STATIC", LABEL, "", 92, 4, 88, 12},
    {ID_UNUSED, "STATIC", LABEL, "Focus:", 284, 4, 24, 12},
    {IDC_FOCUS1, "BUTTON", RADIO_BUTTON, "&1", 311, 3, 16, 12},
    {IDC_FOCUS2, "BUTTON", RADIO_BUTTON, "&2", 327, 3, 16, 12},
    {IDC_FOCUS3, "BUTTON", RADIO_BUTTON, "&3", 343, 3, 16, 12},
    {IDC_HIDDEN_FRAME, "STATIC", FRAMED_LABEL, "", 236, 304, 212, 8},
    {IDC_RESET, "BUTTON", PUSH_BUTTON, "&Reset", 236, 233, 32, 20},
    {IDC_PANEL, "BUTTON", OWNER_DRAWN, "Button", 4, 16, 356, 212},
    {IDC_BITBLT, "BUTTON", CHECK_BOX, "&BitBlit", 232, 4, 40, 8},
};

const CONTROL_TEMPLATE AboutControls[] = {
    {IDOK, "BUTTON", DEFAULT_BUTTON, "OK", 72, 112, 50, 14},
    {ID_UNUSED, "BUTTON", GROUP_BOX, "", 4, 0, 187, 108},
    {ID_UNUSED, "STATIC", CENTRED_TEXT, "KARVO-Scan V 1.00.", 9, 8, 177, 12},
    {ID_UNUSED, "STATIC", CENTRED_TEXT,
     "Ein einfaches Programm zum Auslesen des Speicherinhaltes vom HAMEG SCOPE HM 305.", 9, 20,
     177, 20},
    {ID_UNUSED, "STATIC", CENTRED_TEXT,
     "Das Programm erwartet eine 8255-Karte an der Adresse 300 (hex).", 9, 40, 177, 20},
    {ID_UNUSED, "STATIC", CENTRED_TEXT,
     "Das HM 305 wird mit einem Spezialkabel mit dem PC verbunden.", 9, 60, 177, 20},
    {ID_UNUSED, "STATIC", CENTRED_TEXT, "Die Entwickler von KARVO-Scan", 8, 92, 177, 12},
};

// The panel is named as the help page calls it.
const CONTROL_NAME MainControlNames[] = {
    {IDC_PANEL, "Bildschirm"},
};

const DIALOG_TEMPLATE MainDialog = {
    "KARVO", MAIN_DIALOG_STYLE, 37, 35, 364, 258, "KARVO-Scan", "MENU_1",
    8, "MS Sans Serif", MainControls, int(std::size(MainControls)),
    MainControlNames, int(std::size(MainControlNames)),
};

const DIALOG_TEMPLATE AboutDialog = {
    "OVER", ABOUT_DIALOG_STYLE, 6, 15, 194, 130, "Info \xC3\xBC" "ber", nullptr,
    8, "MS Sans Serif", AboutControls, int(std::size(AboutControls)),
};

const MENU_ITEM_TEMPLATE FileItems[] = {
    {IDM_EXIT, "&Beenden"},
};
const MENU_ITEM_TEMPLATE EditItems[] = {
    {IDM_COPY_TEXT, "Kopieren als &Text"},
    {IDM_COPY_BITMAP, "Kopieren als &Bitmap"},
    {IDM_COPY_BITMAP_BW, "Kopieren als &Bitmap BW"},
};
const MENU_ITEM_TEMPLATE HelpItems[] = {
    {IDM_HELP_CONTENTS, "&Inhalt"},
    {0, nullptr},  // separator
    {IDM_ABOUT, "&Info \xC3\xBC" "ber..."},
};

const MENU_POPUP_TEMPLATE MainMenuPopups[] = {
    {"&Datei", FileItems, int(std::size(FileItems))},
    {"&Bearbeiten", EditItems, int(std::size(EditItems))},
    {"&Hilfe", HelpItems, int(std::size(HelpItems))},
};

const MENU_TEMPLATE MainMenu = {"MENU_1", MainMenuPopups, int(std::size(MainMenuPopups))};

const DIALOG_TEMPLATE* const Dialogs[] = {&MainDialog, &AboutDialog};
const MENU_TEMPLATE* const Menus[] = {&MainMenu};

}  // namespace

// constinit: the table is complete before any code runs, whatever the link order.
constinit const MODULE_RESOURCES KarvoResources = {
    "KARVO", Dialogs, int(std::size(Dialogs)), Menus, int(std::size(Menus)),
};
