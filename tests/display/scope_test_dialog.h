// A small dialog for the display and export tests: the scope panel, the
// channel and V/div lists, the two labels, the focus buttons and the hidden
// export edit, run by a dialog procedure that paints with PaintPanel as the
// main dialog does, without the rest of the program.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

// Buffers behind Ch1Samples, Ch2Samples and TracePoints while the dialog lives.
extern uint16_t ScopeTestCh1[1024];
extern uint16_t ScopeTestCh2[1024];

// Makes the dialog with every list filled and at its start selection
// ("CH 1", 2 V/div, 10 ms/div), focus 1, BitBltOn 1 and both buffers at 127.
HWND CreateScopeTestDialog();
void DestroyScopeTestDialog(HWND hDlg);

// Repaints the panel at once through WM_DRAWITEM, as the main dialog does.
void RepaintScopePanel(HWND hDlg);
// Chooses a row of a list as the user would (CBN_SELCHANGE repaints).
void ChooseScopeList(HWND hDlg, int id, int row);
// Clicks focus button 1, 2 or 3 (the trace pens get that width, repaint).
void ChooseScopeFocus(HWND hDlg, int width);

void FillSamples(uint16_t* samples, uint16_t raw);
