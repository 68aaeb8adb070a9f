// Entry point of karvo-read: the start-up options and karvo-read's own,
// the port transport opened while the privileges still allow it, the
// privileges given up, the trace and the output opened with the user's own
// rights, then the readouts. No window and no display.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/ppi.h"
#include "platform/port/port_fault.h"
#include "platform/port/port_trace.h"
#include "program/site.h"
#include "read/options.h"
#include "read/output.h"
#include "read/run.h"
#include "signal/samples.h"

namespace {

constexpr const char* PROGRAM = "karvo-read";

uint16_t Ch1Buffer[SAMPLE_COUNT];
uint16_t Ch2Buffer[SAMPLE_COUNT];
POINT TraceBuffer[SAMPLE_COUNT];

void PrintLine(const std::string& text) { std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str()); }

// --help or --version into an output that cannot take it is a failure
// like any other.
int PrintText(const std::string& text, const char* option) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        PrintLine(std::string("cannot write ") + option + " to standard output: " + std::strerror(errno));
        return READ_FAILED;
    }
    return READ_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: only these descriptors may take the trace.
    NoteStartDescriptors();
    SetPortMessageProgram(PROGRAM);
    const STARTUP_RIGHTS rights = ProcessRights();
    STARTUP_OPTIONS options;
    READ_OPTIONS readOptions;
    std::string message;
    const STARTUP_EXTRA_OPTIONS extra = {ParseReadOption, &readOptions, PROGRAM};
    // A bad option is exit 2; a site settings file that cannot be trusted
    // or read under raised rights is a failure to reach the card, exit 1.
    const int parsed = ParseStartupOptions(argc, argv, &options, &message, &extra, &rights);
    if (parsed != STARTUP_OK) {
        PrintLine(message);
        return parsed;
    }
    if (options.help) {
        return PrintText(ReadUsage(PROGRAM), "--help");
    }
    if (options.version) {
        return PrintText(StartupVersion(PROGRAM), "--version");
    }
    if (CheckReadOptions(readOptions, &message) != STARTUP_OK) {
        PrintLine(message);
        return READ_BAD_OPTION;
    }
    // The port must be opened before the privileges go: /dev/port and the
    // I/O permission bits both need them only at this moment.
    if (OpenStartupPort(options, &message) != STARTUP_OK) {
        PrintLine(message);
        return READ_FAILED;
    }
    if (DropPrivileges(&message) != STARTUP_OK) {
        PrintLine(message);
        AbandonStartupPort();
        return READ_FAILED;
    }
    ConfineRaisedStart(rights);
    if (OpenStartupTrace(options, &message) != STARTUP_OK) {
        PrintLine(message);
        return READ_FAILED;
    }
    PpiBase = options.base;

    // Each frame's own files are made beside their names: where that
    // cannot be, the run stops before its first frame.
    READ_OUTPUT output;
    if (!CheckFrameFiles(readOptions, &message) ||
        (readOptions.format != READ_FORMAT_SR && !OpenReadOutput(readOptions.output, &output, &message))) {
        PrintLine(message);
        AbandonStartupPort();
        return READ_FAILED;
    }
    Ch1Samples = Ch1Buffer;
    Ch2Samples = Ch2Buffer;
    TracePoints = TraceBuffer;
    InstallReadSignals();
    const READ_RUN run = {&readOptions, &output, stderr, isatty(STDERR_FILENO) != 0, SYSTEM_READ_CLOCK};
    const int rc = RunReadouts(run);
    CloseStartupPort();
    return rc;
}
