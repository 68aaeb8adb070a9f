// Start and end of the program: WinMain prepares the dialog font and the
// three data blocks behind the sample buffers and the trace points, runs the
// main dialog modally and releases everything when it ends. Also the small
// routines both dialogs share.
#include "app/karvo.h"

#include "app/maindlg.h"
#include "app/portfault.h"
#include "export/errorbox.h"
#include "link/scope.h"
#include "platform/port/port_fault.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

HINSTANCE hAppInstance = nullptr;
HFONT hDialogFont = nullptr;

namespace {

constexpr LPCSTR MAIN_DIALOG = "KARVO";        // template of the main dialog

// Each data block is fixed, never compacted and zero-filled, 4128 bytes: a
// little more than the 2048 bytes of a channel or the 4096 of the points.
constexpr UINT DATA_BLOCK_FLAGS = GMEM_FIXED | GMEM_NOCOMPACT | GMEM_ZEROINIT;  // 0x50
constexpr DWORD DATA_BLOCK_BYTES = 4128;

static_assert(DATA_BLOCK_FLAGS == 0x50);
static_assert(DATA_BLOCK_BYTES >= SAMPLE_COUNT * sizeof(POINT));

// "helv" at 12 pixels high and 7 wide, every other attribute the default.
HFONT CreateDialogFont() { return CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv"); }

// The hourglass while the instrument keeps the user waiting, the pointer of
// before once the wait is over.
void ShowWaitSign(BOOL waiting) {
    static HCURSOR hCursorBefore = nullptr;
    if (waiting) {
        hCursorBefore = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    } else {
        SetCursor(hCursorBefore);
    }
}

void ReleaseBlock(HGLOBAL hBlock, bool locked) {
    if (hBlock) {
        if (locked) {
            GlobalUnlock(hBlock);
        }
        GlobalFree(hBlock);
    }
}

}  // namespace

void SetChildFonts(HWND hDlg) {
    for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        if ((GetWindowLong(hChild, GWL_STYLE) & LONG(WS_CHILD)) == 0) {
            break;
        }
        SendMessage(hChild, WM_SETFONT, reinterpret_cast<WPARAM>(hDialogFont), 0);
    }
}

int RunDialog(HWND owner, DLGPROC dialogProc, LPCSTR templateName) {
    DLGPROC instance = MakeProcInstance(dialogProc, hAppInstance);
    int result = DialogBox(hAppInstance, templateName, owner, instance);
    FreeProcInstance(instance);
    return result;
}

int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    hAppInstance = hInstance;

    // The 3-D look is cosmetic: without it the controls are plain.
    if (Ctl3dRegister(hInstance)) {
        Ctl3dAutoSubclass(hInstance);
    }
    hDialogFont = CreateDialogFont();

    // All three are asked for before any is tested.
    HGLOBAL hCh1Block = GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES);
    HGLOBAL hCh2Block = GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES);
    HGLOBAL hPointBlock = GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES);

    bool locked = false;
    if (hCh1Block && hCh2Block && hPointBlock) {
        locked = true;
        Ch1Samples = static_cast<uint16_t*>(GlobalLock(hCh1Block));
        Ch2Samples = static_cast<uint16_t*>(GlobalLock(hCh2Block));
        TracePoints = static_cast<POINT*>(GlobalLock(hPointBlock));

        // A failing port file or trace is told in a box while the dialog runs.
        SetPortFaultHandler(ShowPortFault);
        SetWaitSign(ShowWaitSign);
        RunDialog(nullptr, MainDlgProc, MAIN_DIALOG);
        SetWaitSign(nullptr);
        SetPortFaultHandler(nullptr);
        ForgetPortFaults();

        TracePoints = nullptr;
        Ch2Samples = nullptr;
        Ch1Samples = nullptr;
    } else {
        ShowErrorBox("No Memory");
    }
    // Blocks that were had are given back also when another one failed.
    ReleaseBlock(hPointBlock, locked);
    ReleaseBlock(hCh2Block, locked);
    ReleaseBlock(hCh1Block, locked);

    Ctl3dUnregister(hInstance);
    DeleteObject(hDialogFont);
    hDialogFont = nullptr;
    return 0;
}
