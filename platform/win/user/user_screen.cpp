// The display and its resolution, looked at over a short X connection of our
// own before Qt starts: Qt ends the process with an abort when it cannot
// open its display, so the program says what is missing itself, and it picks
// the whole-number scale of a high-resolution screen while Qt can still take
// it.
#include "platform/win/user/user_screen.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/quote.h"
#include "platform/win/program.h"

namespace {

constexpr int SCALE_2_FROM_DPI = 144;  // one and a half times the 96 dpi the dialogs were drawn for
constexpr int SCALE_3_FROM_DPI = 240;
constexpr double MM_PER_INCH = 25.4;
constexpr uint32_t RESOURCES_MAX_WORDS = 1 << 16;  // 256 KiB of resource text is plenty

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platforms QT_QPA_PLATFORM names, without their arguments, in Qt's
// order; the default is X, after Wayland where a Wayland session is
// announced.
std::vector<std::string> ChosenPlatforms() {
    std::vector<std::string> platforms;
    const std::string chosen = EnvironmentValue("QT_QPA_PLATFORM");
    if (chosen.empty()) {
        if (!EnvironmentValue("WAYLAND_DISPLAY").empty()) platforms.push_back("wayland");
        platforms.push_back("xcb");
        return platforms;
    }
    size_t start = 0;
    while (start <= chosen.size()) {
        size_t end = chosen.find(';', start);
        if (end == std::string::npos) end = chosen.size();
        std::string name = chosen.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        if (!name.empty()) platforms.push_back(name);
        start = end + 1;
    }
    return platforms;
}

// The platforms this Qt can start, from the plugins' metadata (read from
// the files, never loaded), where Qt itself looks for them.
std::vector<std::string> InstalledPlatforms() {
    QStringList folders = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        folders << folder + "/platforms";
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    std::vector<std::string> platforms;
    for (const QString& folder : folders) {
        for (const QFileInfo& file : QDir(folder).entryInfoList({"*.so"}, QDir::Files)) {
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
            if (!meta.value("IID").toString().contains("QPlatformIntegrationFactoryInterface")) continue;
            for (const auto& key : meta.value("MetaData").toObject().value("Keys").toArray()) {
                platforms.push_back(key.toString().toLower().toStdString());
            }
        }
    }
    std::sort(platforms.begin(), platforms.end());
    platforms.erase(std::unique(platforms.begin(), platforms.end()), platforms.end());
    return platforms;
}

// Qt aborts when none of the platforms QT_QPA_PLATFORM names exists; the
// program says so on one line instead. Where no plugin is found at all,
// Qt is left to judge.
bool NamesAnInstalledPlatform(const std::vector<std::string>& chosen, std::string* message) {
    const std::vector<std::string> installed = InstalledPlatforms();
    if (installed.empty()) return true;
    for (const std::string& platform : chosen) {
        std::string name = platform;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::find(installed.begin(), installed.end(), name) != installed.end()) return true;
    }
    std::string list;
    for (const std::string& platform : installed) list += (list.empty() ? "" : ", ") + platform;
    *message = "cannot start: QT_QPA_PLATFORM=" + QuotedName(EnvironmentValue("QT_QPA_PLATFORM")) +
               " names no Qt platform installed here (" + list + "); unset it, or choose one of them";
    return false;
}

// *tried is the socket the compositor would listen on.
bool CanReachWayland(std::string* tried) {
    std::string path = EnvironmentValue("WAYLAND_DISPLAY");
    if (path.empty()) return false;
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    if (path[0] != '/' && !runtime.empty()) path = runtime + (runtime.back() == '/' ? "" : "/") + path;
    *tried = path;
    if (path[0] != '/') return false;  // no XDG_RUNTIME_DIR to find it in
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

// Whether Qt finds a platform plugin of that name where it looks for one.
bool HasPlatformPlugin(const std::string& key) {
    const std::vector<std::string> installed = InstalledPlatforms();
    return std::find(installed.begin(), installed.end(), key) != installed.end();
}

SCREEN_RESOLUTION ResolutionOf(xcb_connection_t* connection, int screenNumber) {
    SCREEN_RESOLUTION resolution;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return resolution;
    const xcb_screen_t* screen = screens.data;
    if (screen->width_in_millimeters > 0) {
        resolution.physicalDpi =
            int(std::lround(screen->width_in_pixels * MM_PER_INCH / screen->width_in_millimeters));
    }
    // The resource database lives on the first screen's root window.
    const xcb_screen_t* first = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, first->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, RESOURCES_MAX_WORDS);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
        resolution.xftDpi = XftDpiOfResources(std::string_view(text, size_t(xcb_get_property_value_length(reply))));
        std::free(reply);
    }
    return resolution;
}

bool UserChoseScale() {
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING"}) {
        if (std::getenv(name)) return true;
    }
    return false;
}

}  // namespace

int ScaleForDpi(int dpi) {
    if (dpi >= SCALE_3_FROM_DPI) return 3;
    if (dpi >= SCALE_2_FROM_DPI) return 2;
    return 1;
}

int DecidingDpi(const SCREEN_RESOLUTION& resolution) {
    return resolution.xftDpi > 0 ? resolution.xftDpi : resolution.physicalDpi;
}

int XftDpiOfResources(std::string_view resources) {
    constexpr std::string_view NAME = "Xft.dpi:";
    size_t lineStart = 0;
    while (lineStart < resources.size()) {
        size_t lineEnd = resources.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = resources.size();
        std::string_view line = resources.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.substr(0, NAME.size()) != NAME) continue;
        line.remove_prefix(NAME.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // A value such as "96" or "144.5": its whole part counts.
        int dpi = 0;
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && dpi < 100000) {
            dpi = dpi * 10 + (line[digits] - '0');
            ++digits;
        }
        return digits > 0 ? dpi : 0;
    }
    return 0;
}

namespace {

// The probe's connection to the X server, held until Qt has its own: an X
// server that has no other client resets itself when the last one goes,
// and refuses a client that comes meanwhile, as Qt's would.
xcb_connection_t* HeldProbe = nullptr;

void HoldProbe(xcb_connection_t* connection) {
    if (HeldProbe) xcb_disconnect(HeldProbe);
    HeldProbe = connection;
}

}  // namespace

void ReleaseDisplayProbe() { HoldProbe(nullptr); }

bool ProbeDisplay(std::string* message, SCREEN_RESOLUTION* resolution) {
    const std::vector<std::string> platforms = ChosenPlatforms();
    if (!EnvironmentValue("QT_QPA_PLATFORM").empty() && !NamesAnInstalledPlatform(platforms, message)) {
        return false;
    }
    for (const std::string& platform : platforms) {
        // Platforms without a display (offscreen, minimal, a VNC server of
        // Qt's own) are Qt's to judge.
        if (platform != "xcb" && platform != "wayland") return true;
    }
    const std::string display = EnvironmentValue("DISPLAY");
    bool xcbChosen = false;
    bool waylandWithoutPlugin = false;  // the compositor answers, Qt cannot speak to it
    std::string socketTried;
    for (const std::string& platform : platforms) {
        if (platform == "wayland" && CanReachWayland(&socketTried)) {
            if (HasPlatformPlugin("wayland")) return true;
            waylandWithoutPlugin = true;
        }
        if (platform != "xcb") continue;
        xcbChosen = true;
        if (display.empty()) continue;
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        const bool opened = xcb_connection_has_error(connection) == 0;
        if (opened && resolution) *resolution = ResolutionOf(connection, screenNumber);
        if (!opened) {
            xcb_disconnect(connection);
            continue;
        }
        HoldProbe(connection);
        return true;
    }
    if (waylandWithoutPlugin && (display.empty() || !xcbChosen)) {
        *message = "cannot open a display: the Wayland display at " + QuotedName(socketTried) +
                   " answers, but Qt's Wayland platform plugin is missing; install it (Debian: qt6-wayland), "
                   "or run on X with DISPLAY set and QT_QPA_PLATFORM unset";
    } else if (!xcbChosen) {
        *message = "cannot open a display: no Wayland display answers at " +
                   QuotedName(socketTried.empty() ? EnvironmentValue("WAYLAND_DISPLAY") : socketTried) +
                   " (WAYLAND_DISPLAY); start it in a desktop session or set WAYLAND_DISPLAY, or "
                   "QT_QPA_PLATFORM=xcb with DISPLAY";
    } else if (display.empty()) {
        *message = "cannot open a display: DISPLAY is not set" +
                   (socketTried.empty() ? "" : " and no Wayland display answers at " + QuotedName(socketTried)) +
                   "; start it in a desktop session, or set DISPLAY to an X server (for example DISPLAY=:0)";
    } else {
        *message = "cannot open a display: no X server answers at DISPLAY=" + QuotedName(display) +
                   "; check that it runs and that you may use it (XAUTHORITY), or set DISPLAY to another one";
    }
    return false;
}

bool PreparePlatform(std::vector<PLATFORM_SETTING>* settings, std::string* message) {
    SCREEN_RESOLUTION resolution;
    if (!ProbeDisplay(message, &resolution)) {
        return false;
    }
    // Only an X display is scaled here: Wayland compositors give Qt the
    // scale themselves, and a platform without a display has nothing to scale.
    if (UserChoseScale() || DecidingDpi(resolution) <= 0) return true;
    // Qt's own scale would follow Xft.dpi in fractions (1.25 at 120 dpi)
    // and grow the point-sized fonts once more: the program's whole-number
    // scale takes its place, over fonts sized for the 96 dpi the dialogs
    // were drawn at.
    const int scale = ScaleForDpi(DecidingDpi(resolution));
    settings->push_back({"QT_ENABLE_HIGHDPI_SCALING", "0", true});
    settings->push_back({"QT_SCALE_FACTOR", std::to_string(scale), true});
    settings->push_back({"QT_FONT_DPI", "96", false});
    return true;
}
