// Entry point of the karvo executable: reads the start-up options, opens the
// port transport to the card (the simulated one by default) while it still
// may, gives up the privileges it no longer needs, starts the platform and
// hands over to WinMain, whose result is the exit code.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/karvo.h"
#include "link/ppi.h"
#include "platform/port/port_trace.h"
#include "platform/win/resource.h"
#include "platform/startup/site.h"
#include "platform/startup/startup.h"
#include "platform/text/quote.h"
#include "platform/win/program.h"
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

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: only these descriptors may take the trace.
    NoteStartDescriptors();
    const STARTUP_RIGHTS rights = ProcessRights();
    STARTUP_OPTIONS options;
    std::string message;
    const int parsed = ParseStartupOptions(argc, argv, &options, &message, nullptr, &rights);
    if (parsed != STARTUP_OK) {
        PrintLine(stderr, "karvo: " + message);
        return parsed;
    }
    if (options.help || options.version) {
        // Help that never reached its reader (a full disk, a closed pipe)
        // is a failure, not a success.
        const std::string text = options.help ? StartupUsage(argv[0]) : StartupVersion("karvo");
        std::fputs(text.c_str(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            PrintLine(stderr, std::string("karvo: cannot write the ") + (options.help ? "help" : "version") +
                                  " text to standard output: " + std::strerror(errno));
            return STARTUP_CANNOT_OPEN;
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
        PrintLine(stderr, "karvo: " + message);
        return STARTUP_CANNOT_OPEN;
    }
    if (DropPrivileges(&message) != STARTUP_OK) {
        PrintLine(stderr, "karvo: " + message);
        AbandonStartupPort();
        return STARTUP_CANNOT_OPEN;
    }
    // Before Qt, fontconfig or a platform plugin looks at the environment.
    ConfineRaisedStart(rights);
    if (OpenStartupTrace(options, &message) != STARTUP_OK) {
        PrintLine(stderr, "karvo: " + message);
        return STARTUP_CANNOT_OPEN;
    }
    PpiBase = options.base;

    // The program reads no command line: the platform sees only the
    // program's name (its display comes from QT_QPA_PLATFORM and DISPLAY).
    // Both must outlive the application object.
    std::vector<PLATFORM_SETTING> settings;
    if (!PreparePlatform(&settings, &message)) {
        PrintLine(stderr, ProgramName(argv[0]) + ": " + message);
        CloseStartupPort();
        return STARTUP_CANNOT_OPEN;
    }
    for (const PLATFORM_SETTING& setting : settings) {
        setenv(setting.name.c_str(), setting.value.c_str(), setting.replace ? 1 : 0);
    }
    static int platformArgc = 1;
    static char* platformArgv[] = {argv[0], nullptr};
    PlatformInit(&platformArgc, platformArgv);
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
