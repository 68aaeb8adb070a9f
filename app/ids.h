// Control and menu identifiers of the main dialog "KARVO" and its menu.
#pragma once

// Controls of "KARVO".
constexpr int IDC_AUTOSCAN = 102;
constexpr int IDC_BITBLT = 104;
constexpr int IDC_PANEL = 101;
constexpr int IDC_EXPORT_EDIT = 103;
constexpr int IDC_RMS_LABEL = 110;
constexpr int IDC_MEAN_LABEL = 111;
constexpr int IDC_FOCUS1 = 115;
constexpr int IDC_FOCUS2 = 116;
constexpr int IDC_FOCUS3 = 117;
constexpr int IDC_CH1_VDIV = 200;
constexpr int IDC_CH2_VDIV = 300;
constexpr int IDC_SINGLESCAN = 500;
constexpr int IDC_TIMEDIV = 600;
constexpr int IDC_CHANNEL = 800;
constexpr int IDC_RESET = 998;
constexpr int IDC_HIDDEN_FRAME = 1001;  // below the dialog's bottom edge; never written

// Commands of "MENU_1".
constexpr int IDM_ABOUT = 888;
constexpr int IDM_HELP_CONTENTS = 999;
constexpr int IDM_EXIT = 1108;
constexpr int IDM_COPY_TEXT = 1201;
constexpr int IDM_COPY_BITMAP = 1202;
constexpr int IDM_COPY_BITMAP_BW = 1203;
