// What the fuzz targets share: the command line an input stands for, the
// rights a start is judged under, and the checks that turn a broken
// promise of a parser into a finding (an abort, which libFuzzer reports
// with the input that caused it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "program/site.h"

// The arguments an input stands for: program as argv[0], then the input's
// bytes between NULs, one argument each.
struct FUZZ_ARGUMENTS {
    std::vector<std::string> texts;
    std::vector<char*> argv;  // the texts' characters, then nullptr
    int Count() const { return static_cast<int>(texts.size()); }
};
void SplitArguments(const char* program, const uint8_t* data, size_t size, FUZZ_ARGUMENTS* arguments);

// The rights a start runs with, chosen by an input's first byte: 's' a
// secure-execution start (setuid, setgid, file capabilities), 'u' root
// through sudo, anything else the user's own. No settings file is found
// (the machine's is named by an empty path, the user's is none), so that
// nothing outside the input decides.
STARTUP_RIGHTS FuzzRights(uint8_t selector);

// A finding of a target's own check: names the broken promise on stderr
// and aborts.
[[noreturn]] void Finding(const char* promise);

// The promise of every message of the start: one line that a terminal
// shows as it is: not empty, no control character (C0, DEL, C1) and
// nothing but UTF-8.
void CheckMessageLine(const std::string& message);

// A start-up stage result: one of its exit codes, and a message line with
// every failure.
void CheckStartupResult(int result, const std::string& message);

// What options that parsed promise: a base the card's four ports fit
// under, a trace limit of at least its minimum, a port form and simulated
// signal and state that the opening accepts, and under raised rights
// without settings nothing but the simulated card or direct at 0x300.
void CheckStartupOptions(const STARTUP_OPTIONS& options, const STARTUP_RIGHTS& rights);

// The command line an input stands for, parsed as ParseStartupOptions
// parses extra's program's: the rights' byte (see FuzzRights), then the
// arguments separated by NULs. The result and the options that parsed are
// checked as above; returns the result.
int ParseFuzzedCommandLine(const uint8_t* data, size_t size, const STARTUP_EXTRA_OPTIONS& extra,
                           STARTUP_OPTIONS* options);
