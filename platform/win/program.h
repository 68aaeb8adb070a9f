// The platform's start and end, called by the program's main around
// WinMain (and by tests and benchmarks that run dialogs).
#pragma once

#include <string>
#include <vector>

// A variable the platform needs in the environment before it starts.
struct PLATFORM_SETTING {
    std::string name;
    std::string value;
    bool replace = true;  // false: a value the user set stays
};

// Before PlatformInit: whether the display the platform is about to use can
// be opened (Qt would abort without one) and, on an X display and unless
// the user chose a scale through Qt's own variables, the whole-number scale
// for its resolution. False with one line in *message (what went wrong and
// what to set) when no display can be opened; otherwise *settings holds the
// variables main sets before PlatformInit.
bool PreparePlatform(std::vector<PLATFORM_SETTING>* settings, std::string* message);

// Creates the application object on first use (QT_QPA_PLATFORM decides the
// platform; tests use "offscreen") and fixes number formatting to the C
// locale. Safe to call more than once.
void PlatformInit(int* argc, char** argv);

// Calls callback each time the event loop is about to wait for the user
// (after PlatformInit): the program keeps what it writes on disk whenever
// it waits, so a program ended by a signal leaves complete files.
void PlatformOnIdle(void (*callback)());

// Ends the platform at the end of the program: the help window closes, the
// clipboard's last copy is handed to a clipboard manager or to the keeper
// (so that it can still be pasted), and the application object goes.
void PlatformExit();

// After PlatformInit, for a start that fails before the program's dialog
// exists: a stop box titled caption with text, which the reader can mark
// and copy (it names files and commands to type). Returns once it is
// closed.
void ShowStartupFailure(const std::string& text, const char* caption);
