// CTL3D's registration calls: a task registers, asks for every dialog to
// get the 3-D look, and unregisters. The look itself is USER's.
#include "platform/win/kernel/kernel_ctl3d.h"

#include "platform/win/winapi.h"

namespace {

int Ctl3dRegistrations = 0;
CLASSIC_LOOK ClassicLook = nullptr;  // set by SetClassicLook

}  // namespace

void SetClassicLook(CLASSIC_LOOK look) { ClassicLook = look; }

BOOL Ctl3dRegister(HINSTANCE) {
    if (!ClassicLook || !ClassicLook(false)) return FALSE;
    ++Ctl3dRegistrations;
    return TRUE;
}

// Every dialog of the task from now on gets the classic raised grey look.
BOOL Ctl3dAutoSubclass(HINSTANCE) {
    if (Ctl3dRegistrations == 0 || !ClassicLook) return FALSE;
    return ClassicLook(true) ? TRUE : FALSE;
}

BOOL Ctl3dUnregister(HINSTANCE) {
    if (Ctl3dRegistrations == 0) return FALSE;
    --Ctl3dRegistrations;
    return TRUE;
}
