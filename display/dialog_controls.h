// The controls of the main dialog "KARVO" that the scope panel's painting
// and the clipboard copies read and write: the panel, its labels, the lists
// and focus buttons whose settings they show, and the hidden carrier of the
// text copy. app/ids.h, the table of all the dialog's identifiers, takes
// them from here, so the layers above the dialog need nothing of it.
#pragma once

constexpr int IDC_PANEL = 101;
constexpr int IDC_EXPORT_EDIT = 103;
constexpr int IDC_RMS_LABEL = 110;
constexpr int IDC_MEAN_LABEL = 111;
constexpr int IDC_FOCUS1 = 115;
constexpr int IDC_FOCUS2 = 116;
constexpr int IDC_FOCUS3 = 117;
constexpr int IDC_CH1_VDIV = 200;
constexpr int IDC_CH2_VDIV = 300;
constexpr int IDC_CHANNEL = 800;
