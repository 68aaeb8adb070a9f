// The start-up stage of both programs: the options (startup_options.cpp by
// the table of startup_table.h), the usage and version texts
// (startup_usage.cpp), opening the chosen transport (startup_port.cpp, its
// remedies in startup_remedy.cpp, the card's locks in card_lock.cpp),
// giving up privileges (privilege.cpp, confine.cpp). Read before anything
// else runs; the program proper reads no command line.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/port_trace.h"

struct STARTUP_OPTIONS {
    std::string port = "sim";         // "sim", "direct", a Comedi form (comedi_map.h) or a port file's path
    uint16_t base = 0x300;            // first of the card's four port addresses
    std::string traceFile;            // empty: no access trace
    uint64_t traceLimit = PORT_TRACE_LIMIT_DEFAULT;  // bytes the trace may hold
    std::string simSignal = "demo";   // demo, constant:V, ramp
    std::string simState = "ready";   // ready, not-ready, stuck, hung
    // Where port and base came from when a settings file set them: the
    // file (quoted) and the line, for every message about them; empty when
    // the command line or the default gave them.
    std::string portSource;
    std::string baseSource;
    bool help = false;
    bool version = false;
};

// Exit codes of the start-up stage.
constexpr int STARTUP_OK = 0;
constexpr int STARTUP_CANNOT_OPEN = 1;
constexpr int STARTUP_BAD_OPTION = 2;

// Options of a program's own beside the start-up options (karvo-read's).
// parse looks at argv[*i]: when it is one of its own it takes it (and its
// value, moving *i past it) and returns STARTUP_OK, or STARTUP_BAD_OPTION
// with one line in *message; a name it does not know gives
// STARTUP_NOT_MINE. program is the program's name, for the pointer to its
// --help that ends the line of a bad option.
constexpr int STARTUP_NOT_MINE = -1;
struct STARTUP_EXTRA_OPTIONS {
    int (*parse)(int argc, char** argv, int* i, void* context, std::string* message);
    void* context;
    const char* program;
};

struct STARTUP_RIGHTS;

// The value of the option name at argv[*i]: after '=', or the next argument
// (moving *i past it) unless that is an option itself. valueForm is how
// --help shows the value (nullptr: the option takes none), accepted the
// accepted forms. A missing value, or one given to an option that takes
// none, is STARTUP_BAD_OPTION with one line in *message.
int TakeOptionValue(int argc, char** argv, int* i, const char* name, const char* valueForm,
                    const std::string& accepted, std::string* value, std::string* message);

// The one line for a value an option does not accept: the option, the value
// as typed (quoted onto the line) and the accepted forms.
int BadOptionValue(const char* name, const std::string& value, const std::string& accepted,
                   std::string* message);

// Parses argv[1..]; -h and -V are --help and --version. On a bad option
// returns STARTUP_BAD_OPTION with one line in *message naming the option,
// the value and in brief what is accepted, and pointing to the program's
// --help (karvo's, or extra's program's). extra, when given,
// is asked about every argument that is not a start-up option. A process
// with raised rights (rights, or when nullptr this process's own; see
// site.h) is held to the administrator's settings: a port or base beyond
// them is STARTUP_BAD_OPTION, unusable settings STARTUP_CANNOT_OPEN.
int ParseStartupOptions(int argc, char** argv, STARTUP_OPTIONS* options, std::string* message,
                        const STARTUP_EXTRA_OPTIONS* extra = nullptr, const STARTUP_RIGHTS* rights = nullptr);

// Whether value names a way to the card as --port takes it: sim, direct, a
// well-formed Comedi form, or (any other non-empty text) a port file.
bool AcceptablePortForm(const std::string& value);

// The card's base as --base and the settings write it: always hexadecimal,
// with or without 0x (300, 0x300 and 0X300 are 0x300), at most 0xfffc.
bool ParseBaseAddress(const std::string& text, uint16_t* base);

// The layout of --help: the options' forms from the third column, the
// descriptions from USAGE_TEXT_COLUMN (counted from 0), wrapped to end by
// USAGE_WIDTH_COLUMNS, the continuation lines indented to the column.
constexpr size_t USAGE_WIDTH_COLUMNS = 80;
constexpr size_t USAGE_TEXT_COLUMN = 28;

// Appends one row of --help to *text: form, then the description broken
// only between words (a form too wide for its column stands on a line of
// its own, the description below it). The words, not the description's
// spaces, give where a line may break: a label such as "50 mV" stays whole.
void AppendUsageRow(std::string* text, const std::string& form, const std::vector<std::string>& words);
void AppendUsageRow(std::string* text, const std::string& form, const std::string& description);

// The text of --help: a row per option, the default transport named.
std::string StartupUsage(const char* programName);

// The text of --version: the program's own name (not the one it was
// started by), the product and its version, on one line.
std::string StartupVersion(const char* programName);

// Opens and installs the transport the options choose, after locking the
// card against a second program (the lock files of direct in lockFolder;
// see card_lock.h). On failure returns STARTUP_CANNOT_OPEN with a message
// naming the transport, the address range, the system's reason and what to
// do, or the process that holds the card, and the settings file and line
// of a port or base that one set.
int OpenStartupPort(const STARTUP_OPTIONS& options, std::string* message, const char* lockFolder = nullptr);

// Puts the access trace, when the options ask for one, around the installed
// transport. Called after DropPrivileges, so the trace file is made with
// the invoking user's rights, never with borrowed ones (started by root
// itself: user 0 without any capability). On failure closes the port and
// returns STARTUP_CANNOT_OPEN with a message.
int OpenStartupTrace(const STARTUP_OPTIONS& options, std::string* message);

// Gives up what the open port no longer needs: every effective, permitted,
// inheritable and ambient capability, the bounding set where the process
// may empty it (root, sudo, setuid root; not with file capabilities alone),
// and root or a set-group-ID group where they were borrowed (sudo, setuid,
// setgid). A start with borrowed rights is left not dumpable (no core, no
// ptrace attach, no /proc/PID/mem or pidfd_getfd by its user) for the rest
// of the run, made so while the rights still kept the user's processes
// out, so that there is no moment when they could reach it. Returns
// STARTUP_OK or STARTUP_CANNOT_OPEN with a message.
int DropPrivileges(std::string* message);

// Why the drop's last proof fails when capset succeeded and yet some
// capability of the sets given (bit masks, as /proc shows them) is held:
// "" when none is.
std::string HeldCapabilities(uint64_t effective, uint64_t permitted, uint64_t inheritable);

// Under raised rights (see site.h), once the port is open and the
// privileges are given up, and before any library looks at the user's
// environment: closes every descriptor the start-up opened and no longer
// needs (the card's locks stay; a transport that keeps a descriptor of its
// own must be added to what is kept), and cuts the environment down to
// ConfinedEnvironmentKeeps. The user's own rights keep everything.
void ConfineRaisedStart(const STARTUP_RIGHTS& rights);

// Under raised rights, the platforms QT_QPA_PLATFORM (chosen; nullptr when
// unset) names must all show the window on the user's own display: xcb,
// wayland, or offscreen, in any case, without arguments. Any other (vnc,
// linuxfb, eglfs, minimal, ...), or a platform's arguments after ':', is
// STARTUP_CANNOT_OPEN with one line in *message; the user's own rights take
// every platform. What this takes, ConfinedEnvironmentKeeps keeps: the
// platform Qt gets is the one judged here.
int CheckRaisedPlatform(const STARTUP_RIGHTS& rights, const char* chosen, std::string* message);

// QT_QPA_PLATFORM's entries as Qt splits them at ';' (empty ones too),
// the platform name of one entry (before its ':', in lower case, as Qt
// matches names without case), the value with every name in lower case and
// the arguments as they were, and the names Qt tries in turn, the default
// ones where chosen is unset or empty.
std::vector<std::string> PlatformEntries(const std::string& chosen);
std::string PlatformName(const std::string& entry);
std::string PlatformNamesWithoutCase(const std::string& chosen);
std::vector<std::string> PlatformsQtTries(const char* chosen, bool waylandAnnounced);

// Whether the environment entry "NAME=value" stays under raised rights:
// the display and its authority, the runtime folder, the home folder,
// language and locale, the time zone, the terminal and the program's own
// scale settings, each with a value that names no file to load from.
// Nothing that makes Qt, the loader or a library load code stays.
bool ConfinedEnvironmentKeeps(const char* entry);

// The user and group the program goes on as after DropPrivileges, where
// they are another than the effective ones: the one who ran sudo, or who
// started a set-user-ID or set-group-ID copy. False when the process keeps
// its own (or SUDO_UID and SUDO_GID do not name one).
bool InvokingUser(uid_t* uid, gid_t* gid);

// Flushes and closes the trace and the transport (at program end).
void CloseStartupPort();

// The same after a start that failed: a lock file that this start made is
// removed too.
void AbandonStartupPort();
