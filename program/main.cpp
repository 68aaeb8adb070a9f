// Entry point of the karvo executable: reads the start-up options, opens the
// port transport to the card (the simulated one by default) while it still
// may, gives up the privileges it no longer needs, starts the platform and
// hands over to WinMain, whose result is the exit code. A start that fails
// says so on one line, and from the desktop entry in a stop box as well.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/karvo.h"
#include "link/ppi.h"
#include "platform/port/port_trace.h"
#include "program/karvo_options.h"
#include "program/site.h"
#include "program/startup.h"
#include "platform/text/quote.h"
#include "platform/win/program.h"
#include "platform/win/resource.h"
#include "platform/win/wintypes.h"
#include "res/resources.h"

namespace {

void PrintLine(FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
}

// The program's name as it was started, for the lines that name it so:
// escaped and cut where it would break the line or reach the terminal.
std::string ProgramName(const char* path) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    return ShownName(slash ? slash + 1 : (path && *path ? path : "karvo"));
}

bool DesktopStart = false;   // from the desktop entry, no terminal on stderr
bool RightsGivenUp = false;  // DropPrivileges and ConfineRaisedStart are done
char* StartName = nullptr;   // argv[0], the only argument the platform sees

bool EnvironmentIsEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

// Platforms that start with no screen anybody looks at: a box shown there
// would wait for ever.
const char* const UNSEEN_PLATFORMS[] = {"offscreen", "minimal", "minimalegl"};

// Whether Qt can start platform, one name of its list, alone: its plugin
// is installed and its display answers. The start's own probe, asked of
// that one name.
bool PlatformStarts(const std::string& platform) {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string kept = chosen != nullptr ? chosen : "";
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    std::vector<PLATFORM_SETTING> settings;
    std::string message;
    const bool starts = PreparePlatform(&settings, &message);
    if (chosen != nullptr) {
        setenv("QT_QPA_PLATFORM", kept.c_str(), 1);
    } else {
        unsetenv("QT_QPA_PLATFORM");
    }
    return starts;
}

// Whether a box can reach the user: under raised rights only on a
// platform of the user's own display (a server of Qt's own would show it to
// whoever connects), and only where the platform Qt will take, the first
// of its list that starts, has a screen. Where none starts, Qt would abort.
bool BoxCanBeSeen(const STARTUP_RIGHTS& rights) {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    std::string refusal;
    if (CheckRaisedPlatform(rights, chosen, &refusal) != STARTUP_OK) {
        return false;
    }
    for (const std::string& platform : PlatformsQtTries(chosen, !EnvironmentIsEmpty("WAYLAND_DISPLAY"))) {
        if (PlatformStarts(platform)) {
            return std::find(std::begin(UNSEEN_PLATFORMS), std::end(UNSEEN_PLATFORMS), platform) ==
                   std::end(UNSEEN_PLATFORMS);
        }
    }
    return false;
}

// Sets what the platform needs in the environment, then starts it.
void StartPlatform(const std::vector<PLATFORM_SETTING>& settings) {
    for (const PLATFORM_SETTING& setting : settings) {
        setenv(setting.name.c_str(), setting.value.c_str(), setting.replace ? 1 : 0);
    }
    // The program reads no command line: the platform sees only the
    // program's name (its display comes from QT_QPA_PLATFORM and DISPLAY).
    // Both must outlive the application object.
    static int platformArgc = 1;
    static char* platformArgv[] = {StartName, nullptr};
    PlatformInit(&platformArgc, platformArgv);
}

// A start that failed: its line on stderr, and in a start from the desktop
// the stop box with the same text, once OK is pressed the exit code. The
// box is a window of the user's own: where the start still holds raised
// rights they are given up first, and a box that cannot have that, or no
// display to be shown on, leaves the line alone.
int FailStart(const std::string& line, int code, const STARTUP_RIGHTS& rights) {
    PrintLine(stderr, line);
    if (!DesktopStart) {
        return code;
    }
    if (!RightsGivenUp) {
        std::string message;
        if (DropPrivileges(&message) != STARTUP_OK) {
            return code;
        }
        ConfineRaisedStart(rights);
        RightsGivenUp = true;
    }
    std::vector<PLATFORM_SETTING> settings;
    std::string message;
    if (!BoxCanBeSeen(rights) || !PreparePlatform(&settings, &message)) {
        return code;
    }
    StartPlatform(settings);
    ShowStartupFailure(line, "KARVO-Scan");
    PlatformExit();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: only these descriptors may take the trace.
    NoteStartDescriptors();
    const STARTUP_RIGHTS rights = ProcessRights();
    StartName = argv[0];
    // Qt matches the platform's name without case; every judgement of it
    // here (the probe of its display above all) sees the name Qt uses.
    if (!EnvironmentIsEmpty("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", PlatformNamesWithoutCase(std::getenv("QT_QPA_PLATFORM")).c_str(), 1);
    }
    // Looked for before the options are read: a bad option is a failure
    // of the start like any other.
    for (int i = 1; i < argc; ++i) {
        DesktopStart = DesktopStart || std::strcmp(argv[i], DESKTOP_OPTION) == 0;
    }
    DesktopStart = DesktopStart && isatty(STDERR_FILENO) == 0;
    STARTUP_OPTIONS options;
    std::string message;
    const STARTUP_EXTRA_OPTIONS own = {ParseKarvoOption, nullptr, "karvo"};
    const int parsed = ParseStartupOptions(argc, argv, &options, &message, &own, &rights);
    if (parsed != STARTUP_OK) {
        return FailStart("karvo: " + message, parsed, rights);
    }
    if (options.help || options.version) {
        // Help that never reached its reader (a full disk, a closed pipe)
        // is a failure, not a success.
        const std::string text = options.help ? KarvoUsage(argv[0]) : StartupVersion("karvo");
        std::fputs(text.c_str(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            return FailStart(std::string("karvo: cannot write the ") + (options.help ? "help" : "version") +
                                 " text to standard output: " + std::strerror(errno),
                             STARTUP_CANNOT_OPEN, rights);
        }
        return STARTUP_OK;
    }
    // A window with raised rights appears only on the user's own display.
    if (CheckRaisedPlatform(rights, std::getenv("QT_QPA_PLATFORM"), &message) != STARTUP_OK) {
        PrintLine(stderr, "karvo: " + message);
        return STARTUP_CANNOT_OPEN;
    }
    // The port must be opened before the privileges go: /dev/port and the
    // I/O permission bits both need them only at this moment.
    if (OpenStartupPort(options, &message) != STARTUP_OK) {
        return FailStart("karvo: " + message, STARTUP_CANNOT_OPEN, rights);
    }
    if (DropPrivileges(&message) != STARTUP_OK) {
        PrintLine(stderr, "karvo: " + message);  // no box: the rights may not be gone
        AbandonStartupPort();
        return STARTUP_CANNOT_OPEN;
    }
    // Before Qt, fontconfig or a platform plugin looks at the environment.
    ConfineRaisedStart(rights);
    RightsGivenUp = true;
    if (OpenStartupTrace(options, &message) != STARTUP_OK) {
        return FailStart("karvo: " + message, STARTUP_CANNOT_OPEN, rights);
    }
    PpiBase = options.base;

    std::vector<PLATFORM_SETTING> settings;
    if (!PreparePlatform(&settings, &message)) {
        // No display: the line alone. The lock this start made goes.
        PrintLine(stderr, ProgramName(argv[0]) + ": " + message);
        AbandonStartupPort();
        return STARTUP_CANNOT_OPEN;
    }
    StartPlatform(settings);
    // Whenever the program waits for the user, the trace so far is on disk:
    // a program ended by a signal leaves a trace that is complete.
    if (!options.traceFile.empty()) {
        PlatformOnIdle(FlushPortTrace);
    }

    HINSTANCE hInstance = RegisterModule(&KarvoResources);
    int rc = WinMain(hInstance, nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    CloseStartupPort();
    PlatformExit();  // the clipboard's copy outlives the program
    return rc;
}
