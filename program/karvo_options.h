// The window program's own option beside the start-up options: --desktop,
// which the desktop entry's Exec line passes. Apart from main so that the
// whole option parse of karvo can be run without starting the program.
#pragma once

#include <string>

// A launcher sends the program's error output where nobody reads it (the
// session's journal, a log file), so such a start shows a failure in a box
// too; with a terminal on stderr the line is read there, as from any other
// start. A script never passes it, and so never waits on a box.
constexpr const char* DESKTOP_OPTION = "--desktop";

// The parse function of STARTUP_EXTRA_OPTIONS for karvo (no context).
int ParseKarvoOption(int argc, char** argv, int* i, void* context, std::string* message);

// The text of karvo's --help: the start-up options and --desktop.
std::string KarvoUsage(const char* programName);
