// QT_QPA_PLATFORM read as Qt reads it: the names in turn, without case
// and without their arguments, and the value with its names in lower case.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/startup.h"

namespace {

TEST(PlatformNames, AreReadAsQtReadsThem) {
    const struct {
        const char* chosen;     // nullptr: unset
        bool wayland;           // WAYLAND_DISPLAY is set
        std::vector<std::string> tried;
        const char* withoutCase;  // the value as every judgement of it sees it
    } cases[] = {
        {nullptr, false, {"xcb"}, ""},
        {nullptr, true, {"wayland", "xcb"}, ""},
        {"", true, {"wayland", "xcb"}, ""},
        {"Offscreen", false, {"offscreen"}, "offscreen"},
        {"OFFSCREEN", false, {"offscreen"}, "offscreen"},
        {"Xcb", true, {"xcb"}, "xcb"},
        {"xcb;offscreen", false, {"xcb", "offscreen"}, "xcb;offscreen"},
        {"Wayland;OffScreen", false, {"wayland", "offscreen"}, "wayland;offscreen"},
        {"VNC:size=800x600;XCB", false, {"vnc", "xcb"}, "vnc:size=800x600;xcb"},
        {"offscreen:configfile=/Tmp/Screens.json", false, {"offscreen"}, "offscreen:configfile=/Tmp/Screens.json"},
        {";xcb;", false, {"xcb"}, ";xcb;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen != nullptr ? c.chosen : "(unset)");
        EXPECT_EQ(PlatformsQtTries(c.chosen, c.wayland), c.tried);
        if (c.chosen != nullptr) {
            EXPECT_EQ(PlatformNamesWithoutCase(c.chosen), c.withoutCase);
        }
    }
}

}  // namespace
