// What a privileged start keeps once the port is open. The program goes on
// as its user, in an environment its user chose, with Qt, fontconfig and a
// platform plugin still to run: nothing they could reach may be more than
// the card's four ports, nothing in the environment may make them load
// code of the user's choice into the process that holds those ports (that
// no process of the user's may attach to it, DropPrivileges has made so).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/port/port_comedi.h"
#include "platform/port/port_trace.h"
#include "program/card_lock.h"
#include "program/site.h"
#include "program/startup.h"
#include "platform/text/quote.h"

extern char** environ;

namespace {

enum VALUE_RULE {
    ANY_VALUE,    // a name or a number that no library opens as a file
    NO_SLASH,     // a name that a path in it would turn into a file to load
    ZONE_NAME,    // a time zone: a name under the system's zone folder, never a path of its own
    PLATFORM,     // what CheckRaisedPlatform takes: platform names alone, no arguments, no path
};

struct KEPT_VARIABLE {
    const char* name;  // a name ending in '_' keeps every variable it begins
    VALUE_RULE rule;
};

const KEPT_VARIABLE KEPT[] = {
    {"DISPLAY", ANY_VALUE},
    {"XAUTHORITY", ANY_VALUE},        // read as data by the X library
    {"WAYLAND_DISPLAY", ANY_VALUE},
    {"XDG_RUNTIME_DIR", ANY_VALUE},
    {"HOME", ANY_VALUE},
    {"LANG", NO_SLASH},
    {"LANGUAGE", NO_SLASH},
    {"LC_", NO_SLASH},
    {"TZ", ZONE_NAME},
    {"TERM", NO_SLASH},
    {"QT_QPA_PLATFORM", PLATFORM},
    {"QT_SCALE_FACTOR", ANY_VALUE},
    {"QT_SCREEN_SCALE_FACTORS", ANY_VALUE},
    {"QT_ENABLE_HIGHDPI_SCALING", ANY_VALUE},
    {"QT_FONT_DPI", ANY_VALUE},
};

bool ValueFits(VALUE_RULE rule, const std::string& value) {
    switch (rule) {
    case ANY_VALUE:
        return true;
    case NO_SLASH:
        return value.find('/') == std::string::npos;
    case ZONE_NAME: {
        const std::string zone = !value.empty() && value[0] == ':' ? value.substr(1) : value;
        return (zone.empty() || zone[0] != '/') && zone.find("..") == std::string::npos;
    }
    case PLATFORM: {
        // The one judgement of the platform: what the check takes.
        STARTUP_RIGHTS raised;
        raised.kind = RIGHTS_SECURE_EXEC;
        std::string refusal;
        return CheckRaisedPlatform(raised, value.c_str(), &refusal) == STARTUP_OK;
    }
    }
    return false;
}

// Platforms that show the window on the display of the user who started
// the program, and offscreen, which shows it nowhere. Any other would
// serve it elsewhere (vnc to the network, linuxfb and eglfs to the
// console's screen and input devices) or is not a display at all.
const char* const RAISED_PLATFORMS[] = {"xcb", "wayland", "offscreen"};

bool RaisedPlatformAllowed(const std::string& platform) {
    const std::string name = PlatformName(platform);
    return name.empty() || std::find(std::begin(RAISED_PLATFORMS), std::end(RAISED_PLATFORMS), name) !=
                               std::end(RAISED_PLATFORMS);
}

}  // namespace

int CheckRaisedPlatform(const STARTUP_RIGHTS& rights, const char* chosen, std::string* message) {
    if (rights.kind == RIGHTS_OWN || chosen == nullptr) {
        return STARTUP_OK;
    }
    const std::string list = chosen;
    for (const std::string& platform : PlatformEntries(list)) {
        const std::string refused = "QT_QPA_PLATFORM=" + QuotedName(list) + " is refused: the program runs with "
                                    "raised rights and takes ";
        if (!RaisedPlatformAllowed(platform)) {
            *message = refused + "only a platform that shows its window on your own display, which " +
                       QuotedName(platform) + " is not; unset QT_QPA_PLATFORM, or choose xcb, wayland or offscreen";
            return STARTUP_CANNOT_OPEN;
        }
        // A platform's arguments may name files for it to read or serve.
        if (platform.find(':') != std::string::npos) {
            *message = refused + "platform names alone, without the arguments in " + QuotedName(platform) +
                       "; unset QT_QPA_PLATFORM, or choose xcb, wayland or offscreen";
            return STARTUP_CANNOT_OPEN;
        }
    }
    return STARTUP_OK;
}

bool ConfinedEnvironmentKeeps(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    if (equals == nullptr) {
        return false;
    }
    const std::string name(entry, static_cast<size_t>(equals - entry));
    for (const auto& kept : KEPT) {
        const size_t length = std::strlen(kept.name);
        const bool prefix = kept.name[length - 1] == '_';
        if (prefix ? name.size() > length && name.compare(0, length, kept.name) == 0 : name == kept.name) {
            return ValueFits(kept.rule, equals + 1);
        }
    }
    return false;
}

void ConfineRaisedStart(const STARTUP_RIGHTS& rights) {
    if (rights.kind == RIGHTS_OWN) {
        return;
    }
    // What the start-up opened on the way (its lookups of the user, the
    // settings, the list of descriptors) must not outlive it; the card's
    // locks and a Comedi device, which is the card itself, stay.
    for (const int fd : OpenDescriptors()) {
        if (!OpenAtStart(fd) && !IsCardLockDescriptor(fd) && fd != ComediPortFd()) {
            close(fd);
        }
    }
    std::vector<std::string> kept;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (ConfinedEnvironmentKeeps(*entry)) {
            kept.emplace_back(*entry);
        }
    }
    clearenv();
    for (const std::string& entry : kept) {
        const size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
}
