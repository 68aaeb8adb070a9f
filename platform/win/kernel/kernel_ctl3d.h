// The CTL3D stand-in's seam to USER: the classic raised grey look is USER's
// to apply. Internal to platform/win/.
#pragma once

// USER's look: with apply false, whether there is an application to style;
// with apply true, every dialog from now on gets the classic look (false
// when it cannot). Installed by PlatformInit; none before it.
using CLASSIC_LOOK = bool (*)(bool apply);
void SetClassicLook(CLASSIC_LOOK look);
