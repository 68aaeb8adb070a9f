// The owner-drawn scope panel: black screen, grey graticule, the traces of
// the chosen channel mode, and the mean and RMS labels above it.
#pragma once

#include "platform/win/wintypes.h"

// Trace and graticule pens; the main dialog makes them at start, remakes the
// trace pens when the focus changes, and deletes them when it closes.
extern HPEN hPenCh1;   // green
extern HPEN hPenCh2;   // red
extern HPEN hPenGrid;  // grey
// Client rectangle of the panel taken once when the dialog starts.
extern RECT PanelRect;

void PaintPanel(HWND hDlg, const DRAWITEMSTRUCT* drawItem);
