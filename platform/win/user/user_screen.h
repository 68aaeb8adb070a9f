// The screen before the application object exists: whether a display can be
// opened at all (Qt would abort without one), and the whole-number scale a
// high-resolution screen gets. Internal to platform/win/user/ and its tests.
#pragma once

#include <string>
#include <string_view>

// What the X server says of its first screen: Xft.dpi from the resource
// database (0 when it names none) and the physical resolution.
struct SCREEN_RESOLUTION {
    int xftDpi = 0;
    int physicalDpi = 0;
};

// The whole-number scale for a resolution in dots per inch: 1 below 144,
// 2 from 144 to 239, 3 from 240.
int ScaleForDpi(int dpi);
// The resolution that decides: Xft.dpi when set, else the physical one.
int DecidingDpi(const SCREEN_RESOLUTION& resolution);
// Xft.dpi from the text of the RESOURCE_MANAGER property, 0 when absent.
int XftDpiOfResources(std::string_view resources);

// Checks that the platform Qt is about to use can open its display. False
// with one line in *message (what went wrong and what to set) when it
// cannot; *resolution is filled when an X display was opened.
bool ProbeDisplay(std::string* message, SCREEN_RESOLUTION* resolution);
// The X connection a successful probe holds goes, once Qt has its own.
void ReleaseDisplayProbe();

// PreparePlatform (program.h) is the program's way in: the probe above and
// the scale of the screen it found.
