// The start-up stage: reads the options, opens the chosen transport (and the
// trace around it) and installs it in the port seam before the program
// proper runs. Each failure is one message and an exit code; nothing is
// started after a bad option.
#include "program/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/port/port_card.h"
#include "platform/port/port_comedi.h"
#include "platform/port/port_direct.h"
#include "platform/port/port_file.h"
#include "platform/port/port_trace.h"
#include "platform/port/portio.h"
#include "program/card_lock.h"
#include "platform/text/quote.h"
#include "program/site.h"
#include "program/startup_sim.h"
#include "sim/sim_card.h"

#ifndef KARVO_VERSION
#error "KARVO_VERSION names the version of the project"
#endif

namespace {

constexpr unsigned long BASE_MAX = 0xFFFC;  // base + 3 must still be a 16-bit port address
constexpr uint16_t PORT_SPAN = 3;           // the card's last register, from the base

enum OPTION_ID { OPT_PORT, OPT_BASE, OPT_TRACE, OPT_TRACE_LIMIT, OPT_SIM_SIGNAL, OPT_SIM_STATE, OPT_HELP, OPT_VERSION };

struct OPTION_ROW {
    OPTION_ID id;
    const char* name;
    const char* value;     // shown after the name; nullptr: takes no value
    const char* accepted;  // the accepted forms, for error messages
    const char* help;      // the line in --help
};

const OPTION_ROW OPTIONS[] = {
    {OPT_PORT, "--port", "sim|direct|comedi[:DEV[:SUB]]|PATH",
     "sim, direct, comedi[:DEV[:SUB]] or a port file such as /dev/port",
     "transport to the 8255 card: the simulated card (default), x86 port instructions, a Comedi 8255 "
     "subdevice, or a port file"},
    {OPT_BASE, "--base", "ADDR", "a hexadecimal address such as 300 or 0x300, at most 0xfffc",
     "the card's first port address, hexadecimal: 300 and 0x300 are the same (default 300)"},
    {OPT_TRACE, "--trace", "FILE", "the path of a file to write",
     "write every port access to FILE, one line each"},
    {OPT_TRACE_LIMIT, "--trace-limit", "SIZE",
     "a size such as 64M: digits with k, M or G, at least 1k",
     "end the trace with a line saying so when it reaches SIZE bytes (default 1G)"},
    {OPT_SIM_SIGNAL, "--sim-signal", "NAME", "demo, constant:V with V from 0 to 255, or ramp",
     "picture of the simulated instrument: demo (default), constant:V, ramp"},
    {OPT_SIM_STATE, "--sim-state", "NAME", "ready, not-ready, stuck or hung",
     "state of the simulated instrument: ready (default), not-ready, stuck, hung"},
    {OPT_HELP, "--help", nullptr, "--help alone, without a value", "show this text and exit"},
    {OPT_VERSION, "--version", nullptr, "--version alone, without a value",
     "show the program's name and version and exit"},
};

// The short names that GNU tools and sigrok-cli give the two options every
// program has.
const struct {
    const char* name;
    OPTION_ID id;
} SHORT_NAMES[] = {{"-h", OPT_HELP}, {"-V", OPT_VERSION}};

const char* ShortName(OPTION_ID id) {
    for (const auto& alias : SHORT_NAMES) {
        if (alias.id == id) {
            return alias.name;
        }
    }
    return nullptr;
}

const OPTION_ROW* FindOption(const std::string& name) {
    for (const auto& row : OPTIONS) {
        const char* shortName = ShortName(row.id);
        if (name == row.name || (shortName != nullptr && name == shortName)) {
            return &row;
        }
    }
    return nullptr;
}

// The way on after a bad option, for the program the options are of.
std::string SeeHelp(const char* program) { return std::string("; see '") + program + " --help'"; }

// Columns a UTF-8 text takes on a terminal: one per character (every
// byte but a continuation byte), which holds for the texts of --help.
size_t TextColumns(const std::string& text) {
    size_t columns = 0;
    for (const char ch : text) {
        columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    }
    return columns;
}

int BadValue(const OPTION_ROW& row, const std::string& value, std::string* message) {
    return BadOptionValue(row.name, value, row.accepted, message);
}

// Digits and an optional k, M or G (powers of 1024); at least 1k, and no
// more than 64 bits hold.
bool ParseTraceLimit(const std::string& text, uint64_t* bytes) {
    const size_t digits = text.find_first_not_of("0123456789");
    const std::string suffix = digits == std::string::npos ? "" : text.substr(digits);
    const int shift = suffix.empty()                  ? 0
                      : suffix == "k" || suffix == "K" ? 10
                      : suffix == "M"                  ? 20
                      : suffix == "G"                  ? 30
                                                       : -1;
    if (digits == 0 || shift < 0 || text.size() - suffix.size() > 12) {
        return false;
    }
    const uint64_t count = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
    if (count > (UINT64_MAX >> shift) || (count << shift) < PORT_TRACE_LIMIT_MIN) {
        return false;
    }
    *bytes = count << shift;
    return true;
}

// A trace named as a descriptor (/dev/fd/N, /dev/stdout, ...) must be one
// the program was started with: a descriptor it opens itself (the port, a
// lock file) never takes the trace.
// Any other way of naming a descriptor (/dev/fd/../fd/4, /proc/PID/fd/4,
// /dev/fd/4/) is refused too, so that no spelling reaches one the
// program opened itself.
bool NamesDescriptorOtherwise(const std::string& value) {
    if (value.compare(0, 8, "/dev/fd/") == 0) {
        return true;
    }
    if (value.compare(0, 6, "/proc/") != 0) {
        return false;
    }
    const size_t slash = value.find('/', 6);
    const std::string process = value.substr(6, slash == std::string::npos ? std::string::npos : slash - 6);
    const bool self = process == "self" || process == "thread-self" ||
                      (!process.empty() && process.find_first_not_of("0123456789") == std::string::npos);
    return self && slash != std::string::npos && value.compare(slash, 4, "/fd/") == 0;
}

int CheckTraceName(const std::string& value, std::string* message) {
    const int fd = PortTraceDescriptor(value);
    if (fd < 0 && NamesDescriptorOtherwise(value)) {
        *message = "--trace " + QuotedName(value) + ": a descriptor is named only as /dev/fd/N, /proc/self/fd/N, "
                   "/dev/stdout or /dev/stderr";
        return STARTUP_BAD_OPTION;
    }
    if (fd < 0 || OpenAtStart(fd)) {
        return STARTUP_OK;
    }
    *message = "--trace " + QuotedName(value) + ": descriptor " + std::to_string(fd) +
               " was not open when the program started; name a file, or a descriptor the shell opens for it "
               "(--trace /dev/fd/3 3>FILE)";
    return STARTUP_BAD_OPTION;
}

// Stores value in *field when it is acceptable, else names the option.
int Take(bool acceptable, const OPTION_ROW& row, const std::string& value, std::string* field,
         std::string* message) {
    if (!acceptable) {
        return BadValue(row, value, message);
    }
    *field = value;
    return STARTUP_OK;
}

int ApplyOption(const OPTION_ROW& row, const std::string& value, STARTUP_OPTIONS* options,
                std::string* message) {
    SIM_SETTINGS probe;
    switch (row.id) {
    case OPT_PORT:
        return Take(AcceptablePortForm(value), row, value, &options->port, message);
    case OPT_BASE:
        return ParseBaseAddress(value, &options->base) ? STARTUP_OK : BadValue(row, value, message);
    case OPT_TRACE:
        if (CheckTraceName(value, message) != STARTUP_OK) {
            return STARTUP_BAD_OPTION;
        }
        return Take(!value.empty(), row, value, &options->traceFile, message);
    case OPT_TRACE_LIMIT:
        return ParseTraceLimit(value, &options->traceLimit) ? STARTUP_OK : BadValue(row, value, message);
    case OPT_SIM_SIGNAL:
        return Take(SimParseSignal(value, &probe), row, value, &options->simSignal, message);
    case OPT_SIM_STATE:
        return Take(SimParseState(value, &probe), row, value, &options->simState, message);
    case OPT_HELP:
        options->help = true;
        return STARTUP_OK;
    case OPT_VERSION:
        options->version = true;
        return STARTUP_OK;
    }
    return STARTUP_OK;
}

std::string AddressRange(uint16_t base) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%x-0x%x", base, static_cast<unsigned>(base + PORT_SPAN));
    return text;
}

int CannotOpen(const std::string& what, const std::string& reason, const std::string& remedy,
               std::string* message) {
    *message = "cannot open " + what + ": " + reason + ". " + remedy;
    return STARTUP_CANNOT_OPEN;
}

// A regular file standing in for the I/O space must hold the card's last
// port: a write past its end would grow it.
uint16_t PortFileLastPort(const STARTUP_OPTIONS& options) {
    return static_cast<uint16_t>(options.base + PORT_SPAN);
}

// The card's locks for the port the options choose: a port file's own, and
// for the kernel's I/O space (direct or /dev/port) the base's lock file.
int LockCard(const STARTUP_OPTIONS& options, const std::string& lockFolder, std::string* message) {
    const std::string range = AddressRange(options.base);
    if (options.port == "direct" || IsKernelPortFile(options.port)) {
        const int locked = LockCardBase(options.base, lockFolder, range, message);
        if (locked != STARTUP_OK) {
            return locked;
        }
    }
    if (options.port != "direct") {
        const int locked = LockPortFile(options.port, range, message);
        if (locked == STARTUP_CANNOT_OPEN) {
            UnlockCard(true);
            return locked;
        }
        // STARTUP_NOT_MINE: the file cannot be opened, and the port open says why.
    }
    return STARTUP_OK;
}

// Opens and installs the transport once the card is locked (below
// OpenStartupPort).
int OpenChosenPort(const STARTUP_OPTIONS& options, std::string* message);

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

// The advice fits the error: rights are suggested only where rights were
// missing, and never to root, who has them all and was refused anyway.
std::string PortFileRemedy(int error, const std::string& path) {
    const std::string quoted = QuotedName(path);
    if (IsPermissionError(error) && geteuid() == 0) {
        return "Root was refused too: this process lacks a capability (cap_sys_rawio for /dev/port, "
               "which containers withhold) or " + quoted + " is immutable; use a machine where root "
               "reaches the card, or --port sim.";
    }
    if (IsPermissionError(error)) {
        return "Run as root, or give your user read and write permission on " + quoted +
               " (the kernel's /dev/port also needs cap_sys_rawio: setcap cap_sys_rawio+ep " +
               QuotedName(ExecutablePath()) + ")";
    }
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "There is no file " + quoted + "; check the path (the kernel's port file is /dev/port, "
               "which some kernels leave out).";
    case EISDIR:
        return quoted + " is a directory; name the port file itself, such as /dev/port.";
    case ELOOP:
        return quoted + " leads into a loop of symbolic links; name the port file itself, such as /dev/port.";
    case EROFS:
        return quoted + " is on a read-only file system, and a port file is written to; choose another.";
    default:
        return "Check that " + quoted + " is a port file such as /dev/port, or use --port sim.";
    }
}

std::string TraceFileRemedy(int error) {
    if (IsPermissionError(error) && geteuid() == 0) {
        return "Root was refused too (another user's file in a shared folder such as /tmp, or a file "
               "system that refuses root); choose a new file in a folder of your own.";
    }
    switch (error) {
    case EACCES:
    case EPERM:
        return "Choose a file in a folder you can write to.";
    case ENOENT:
    case ENOTDIR:
        return "Its folder does not exist; choose a file in an existing folder.";
    case EISDIR:
        return "That is a directory; name a file in it.";
    case ELOOP:
        return "The trace never follows a symbolic link; name the file itself.";
    case ENXIO:
        return "Nothing reads that pipe; start its reader first.";
    case EROFS:
        return "That file system is read-only; choose a file on a writable one.";
    case ENOSPC:
    case EDQUOT:
        return "The disk is full; choose a file on a disk with room.";
    default:
        return "Choose a new file in a folder you can write to.";
    }
}

}  // namespace

bool AcceptablePortForm(const std::string& value) {
    COMEDI_PORT_FORM comedi;
    return IsComediPortForm(value) ? ParseComediPortForm(value, &comedi) : !value.empty();
}

// Hexadecimal, as the card's jumpers and the about box write it. No sign,
// nothing after the digits.
bool ParseBaseAddress(const std::string& text, uint16_t* base) {
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = prefixed ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
    if (value > BASE_MAX) {
        return false;
    }
    *base = static_cast<uint16_t>(value);
    return true;
}

int BadOptionValue(const char* name, const std::string& value, const std::string& accepted,
                   std::string* message) {
    *message = std::string(name) + ": bad value " + QuotedName(value) + "; accepted: " + accepted;
    return STARTUP_BAD_OPTION;
}

int TakeOptionValue(int argc, char** argv, int* i, const char* name, const char* valueForm,
                    const std::string& accepted, std::string* value, std::string* message) {
    const std::string arg = argv[*i];
    const size_t equals = arg.find('=');
    value->clear();
    if (valueForm == nullptr) {
        return equals == std::string::npos ? STARTUP_OK
                                           : BadOptionValue(name, arg.substr(equals + 1), accepted, message);
    }
    if (equals != std::string::npos) {
        *value = arg.substr(equals + 1);
        return STARTUP_OK;
    }
    // A following option is not taken as the value: "--port --base 1" is a
    // missing value, not a port file named "--base".
    if (*i + 1 < argc && std::strncmp(argv[*i + 1], "--", 2) != 0) {
        *value = argv[++*i];
        return STARTUP_OK;
    }
    *message = std::string(name) + " needs a value: " + accepted;
    return STARTUP_BAD_OPTION;
}

int ParseStartupOptions(int argc, char** argv, STARTUP_OPTIONS* options, std::string* message,
                        const STARTUP_EXTRA_OPTIONS* extra, const STARTUP_RIGHTS* rights) {
    const char* program = extra != nullptr && extra->program != nullptr ? extra->program : "karvo";
    bool baseGiven = false;
    bool portGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string name = arg.substr(0, arg.find('='));
        const OPTION_ROW* row = FindOption(name);
        if (row == nullptr && extra != nullptr) {
            const int taken = extra->parse(argc, argv, &i, extra->context, message);
            if (taken != STARTUP_NOT_MINE) {
                if (taken != STARTUP_OK) {
                    *message += SeeHelp(program);
                    return taken;
                }
                continue;
            }
        }
        if (row == nullptr) {
            *message = "unknown option " + QuotedName(arg) + SeeHelp(program);
            return STARTUP_BAD_OPTION;
        }
        std::string value;
        int result = TakeOptionValue(argc, argv, &i, name.c_str(), row->value, row->accepted, &value, message);
        if (result == STARTUP_OK) {
            result = ApplyOption(*row, value, options, message);
        }
        if (result != STARTUP_OK) {
            *message += SeeHelp(program);
            return result;
        }
        baseGiven = baseGiven || row->id == OPT_BASE;
        portGiven = portGiven || row->id == OPT_PORT;
    }
    return ApplySiteSettings(options, portGiven, baseGiven, rights != nullptr ? *rights : ProcessRights(),
                             message);
}

void AppendUsageRow(std::string* text, const std::string& form, const std::vector<std::string>& words) {
    std::string line = "  " + form;
    size_t columns = TextColumns(line);
    // The description starts in its column on the form's line, or below
    // it when the form leaves no two spaces before the column.
    if (columns + 2 > USAGE_TEXT_COLUMN) {
        *text += line + "\n";
        line.clear();
        columns = 0;
    }
    bool first = true;
    for (const std::string& word : words) {
        const size_t wide = TextColumns(word);
        if (!first && columns + 1 + wide > USAGE_WIDTH_COLUMNS) {
            *text += line + "\n";
            line.clear();
            columns = 0;
            first = true;
        }
        if (first) {
            line.append(USAGE_TEXT_COLUMN - columns, ' ');
            columns = USAGE_TEXT_COLUMN;
        } else {
            line += ' ';
            ++columns;
        }
        line += word;
        columns += wide;
        first = false;
    }
    *text += line + "\n";
}

void AppendUsageRow(std::string* text, const std::string& form, const std::string& description) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < description.size()) {
        const size_t space = description.find(' ', start);
        const size_t end = space == std::string::npos ? description.size() : space;
        if (end > start) {
            words.push_back(description.substr(start, end - start));
        }
        start = end + 1;
    }
    AppendUsageRow(text, form, words);
}

std::string StartupUsage(const char* programName) {
    // The name as it was started, quoted only when it holds bytes that
    // would break the line or reach the terminal.
    std::string text = "Usage: " + ShownName(programName != nullptr ? programName : "karvo") + " [options]\n";
    for (const auto& row : OPTIONS) {
        const char* shortName = ShortName(row.id);
        std::string form = shortName != nullptr ? std::string(shortName) + ", " + row.name : row.name;
        if (row.value != nullptr) {
            form += std::string(" ") + row.value;
        }
        AppendUsageRow(&text, form, row.help);
    }
    return text;
}

std::string StartupVersion(const char* programName) {
    return std::string(programName) + " (KARVO-Scan) " + KARVO_VERSION + "\n";
}

namespace {

// The end of a message about a port that a settings file chose: which file
// and line to change. Empty when the command line or the default chose.
std::string SettingsSourceOfPort(const STARTUP_OPTIONS& options) {
    std::string text;
    if (!options.portSource.empty()) {
        text = " The port is set in " + options.portSource;
    }
    if (!options.baseSource.empty()) {
        text += (text.empty() ? " The base is set in " : ", the base in ") + options.baseSource;
    }
    return text.empty() ? "" : text + ".";
}

}  // namespace

int OpenStartupPort(const STARTUP_OPTIONS& options, std::string* message, const char* lockFolder) {
    CloseStartupPort();
    // A Comedi device is locked once it is found (OpenComedi).
    int opened = STARTUP_OK;
    if (options.port != "sim" && !IsComediPortForm(options.port)) {
        opened = LockCard(options, lockFolder != nullptr ? lockFolder : CARD_LOCK_FOLDER, message);
    }
    if (opened == STARTUP_OK) {
        opened = OpenChosenPort(options, message);
        if (opened != STARTUP_OK) {
            UnlockCard(true);
        }
    }
    if (opened != STARTUP_OK) {
        *message += SettingsSourceOfPort(options);
    }
    return opened;
}

namespace {

// The Comedi device the form names, locked against a second program on the
// device node itself.
int OpenComedi(const STARTUP_OPTIONS& options, PORT_TRANSPORT* transport, std::string* message) {
    COMEDI_PORT_FORM form;
    ParseComediPortForm(options.port, &form);
    std::string device;
    unsigned subdevice = 0;
    std::string reason;
    std::string remedy;
    if (!OpenComediPort(form, options.base, transport, &device, &subdevice, &reason, &remedy)) {
        const std::string what = device.empty() ? std::string("a Comedi 8255 subdevice")
                                                : "the Comedi device " + QuotedName(device);
        return CannotOpen(what, reason, remedy, message);
    }
    const int locked = LockOpenDevice(ComediPortFd(), "the Comedi device " + QuotedName(device), message);
    if (locked != STARTUP_OK) {
        CloseComediPort();
        return locked;
    }
    PortCard = PORT_CARD{PORT_CARD_COMEDI, device, subdevice};
    return STARTUP_OK;
}

int OpenChosenPort(const STARTUP_OPTIONS& options, std::string* message) {
    const std::string range = AddressRange(options.base);
    PORT_TRANSPORT transport{};
    std::string reason;
    if (IsComediPortForm(options.port)) {
        const int opened = OpenComedi(options, &transport, message);
        if (opened != STARTUP_OK) {
            return opened;
        }
        SetPortTransport(transport);
        return STARTUP_OK;
    }
    if (options.port == "sim") {
        if (!OpenSimPort(options, &transport, &reason)) {
            return CannotOpen("the simulated card at " + range, reason,
                              "Use --sim-signal and --sim-state with the names --help lists.", message);
        }
    } else if (options.port == "direct") {
        std::string remedy;
        if (!OpenDirectPorts(options.base, &transport, &reason, &remedy)) {
            return CannotOpen("direct port access to " + range, reason, remedy, message);
        }
    } else {
        errno = 0;
        if (!OpenPortFile(options.port, QuotedName(options.port), PortFileLastPort(options), &transport,
                          &reason)) {
            const int error = errno;  // 0 when the file opened but was refused
            return CannotOpen("port file " + QuotedName(options.port) + " for " + range, reason,
                              PortFileRemedy(error, options.port), message);
        }
    }
    PortCard.kind = options.port == "sim" ? PORT_CARD_SIMULATED : PORT_CARD_IO_PORTS;
    SetPortTransport(transport);
    return STARTUP_OK;
}

}  // namespace

int OpenStartupTrace(const STARTUP_OPTIONS& options, std::string* message) {
    if (options.traceFile.empty()) {
        return STARTUP_OK;
    }
    PORT_TRANSPORT traced{};
    std::string reason;
    errno = 0;
    if (!OpenPortTrace(options.traceFile, QuotedName(options.traceFile), options.traceLimit, PortTransport,
                       &traced, &reason)) {
        const int error = errno;
        AbandonStartupPort();
        return CannotOpen("trace file " + QuotedName(options.traceFile), reason, TraceFileRemedy(error),
                          message);
    }
    SetPortTransport(traced);
    return STARTUP_OK;
}

void CloseStartupPort() {
    // The seam goes back to the empty bus first, so no access reaches a
    // transport that is being closed.
    SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
    PortCard = PORT_CARD{};
    ClosePortTrace();
    CloseSimPort();
    ClosePortFile();
    CloseComediPort();
    CloseDirectPorts();
    UnlockCard();
}

void AbandonStartupPort() {
    UnlockCard(true);
    CloseStartupPort();
}
