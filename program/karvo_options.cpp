// karvo's --desktop: taken alone, without a value, anywhere among the
// start-up options.
#include "program/karvo_options.h"

#include <cstring>

#include "program/startup.h"

namespace {

constexpr const char* DESKTOP_ACCEPTED = "--desktop alone, without a value";
constexpr const char* DESKTOP_HELP = "the menu entry's start: failures in a box too";

// The character after the matched prefix must end the argument or be '=', so --desktop=yes is
// claimed here too but --desktops is not. Reading it is in bounds because the nine characters
// before it matched.
bool IsDesktopOption(const char* arg) {
    return std::strncmp(arg, DESKTOP_OPTION, std::strlen(DESKTOP_OPTION)) == 0 &&
           (arg[std::strlen(DESKTOP_OPTION)] == '\0' || arg[std::strlen(DESKTOP_OPTION)] == '=');
}

}  // namespace

int ParseKarvoOption(int argc, char** argv, int* i, void*, std::string* message) {
    if (!IsDesktopOption(argv[*i])) {
        return STARTUP_NOT_MINE;
    }
    // Dropped on return: main learns of --desktop from its own scan of argv, made before the
    // options are parsed.
    std::string value;
    return TakeOptionValue(argc, argv, i, DESKTOP_OPTION, nullptr, DESKTOP_ACCEPTED, &value, message);
}

std::string KarvoUsage(const char* programName) {
    std::string text = StartupUsage(programName);
    AppendUsageRow(&text, DESKTOP_OPTION, DESKTOP_HELP);
    return text;
}
