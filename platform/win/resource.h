// Resource data as the program's module carries it: dialog templates and
// menus, found by name. A module is registered once and its HINSTANCE is what
// DialogBox and CreateDialog look templates up in.
#pragma once

#include "platform/win/wintypes.h"

// One control of a dialog template; coordinates and sizes in dialog units.
struct CONTROL_TEMPLATE {
    int id;             // -1 for controls that are never addressed
    LPCSTR className;   // "BUTTON", "EDIT", "STATIC" or "COMBOBOX"
    DWORD style;        // full window style, WS_CHILD and WS_VISIBLE included
    LPCSTR text;        // UTF-8
    int16_t x, y;       // dialog units
    int16_t cx, cy;     // dialog units
};

// The name a screen reader gives a control that has neither a text nor a
// label before it to be named by (the scope panel).
struct CONTROL_NAME {
    int id;
    LPCSTR name;        // UTF-8
};

struct DIALOG_TEMPLATE {
    LPCSTR name;        // "KARVO", "OVER"
    DWORD style;
    int16_t x, y;       // dialog units
    int16_t cx, cy;     // dialog units
    LPCSTR caption;     // UTF-8
    LPCSTR menuName;    // nullptr for none
    int16_t fontPointSize;
    LPCSTR fontName;
    const CONTROL_TEMPLATE* controls;
    int controlCount;   // controls in template order = creation and tab order
    const CONTROL_NAME* controlNames = nullptr;
    int controlNameCount = 0;
};

// A menu is a list of popups, each a list of items. An item with id 0 and
// text nullptr is a separator.
struct MENU_ITEM_TEMPLATE {
    int id;
    LPCSTR text;        // UTF-8, with its '&' mnemonic
};
struct MENU_POPUP_TEMPLATE {
    LPCSTR title;       // UTF-8, with its '&' mnemonic
    const MENU_ITEM_TEMPLATE* items;
    int itemCount;
};
struct MENU_TEMPLATE {
    LPCSTR name;        // "MENU_1"
    const MENU_POPUP_TEMPLATE* popups;
    int popupCount;
};

struct MODULE_RESOURCES {
    LPCSTR moduleName;  // "KARVO"
    const DIALOG_TEMPLATE* const* dialogs;
    int dialogCount;
    const MENU_TEMPLATE* const* menus;
    int menuCount;
};

// Registers a module's resources and returns its instance handle; the table
// must outlive every dialog made from it. Registering the same table twice
// returns the same handle.
HINSTANCE RegisterModule(const MODULE_RESOURCES* resources);

// The templates of a registered module, or nullptr for an unknown instance
// or name.
const DIALOG_TEMPLATE* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name);
const MENU_TEMPLATE* FindMenuTemplate(HINSTANCE hInstance, LPCSTR name);
