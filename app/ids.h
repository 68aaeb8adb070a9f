// Control and menu identifiers of the main dialog "KARVO" and its menu.
// Those the panel's painting and the copies use are defined with them, one
// layer down.
#pragma once

#include "display/dialog_controls.h"  // IDC_PANEL, IDC_EXPORT_EDIT, the labels, lists and focus buttons

// Controls of "KARVO".
constexpr int IDC_AUTOSCAN = 102;
constexpr int IDC_BITBLT = 104;
constexpr int IDC_SINGLESCAN = 500;
constexpr int IDC_TIMEDIV = 600;
constexpr int IDC_RESET = 998;
constexpr int IDC_HIDDEN_FRAME = 1001;  // below the dialog's bottom edge; never written

// Commands of "MENU_1".
constexpr int IDM_ABOUT = 888;
constexpr int IDM_HELP_CONTENTS = 999;
constexpr int IDM_EXIT = 1108;
constexpr int IDM_COPY_TEXT = 1201;
constexpr int IDM_COPY_BITMAP = 1202;
constexpr int IDM_COPY_BITMAP_BW = 1203;
