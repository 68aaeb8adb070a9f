// The start-up options: the parser that reads the command line by the
// option table (startup_table.h) into STARTUP_OPTIONS, and then holds a
// privileged start to the administrator's settings. Each bad option is one
// message and an exit code; nothing is started after one.
#include "program/startup.h"

#include <cstdlib>
#include <cstring>

#include "platform/port/comedi_map.h"
#include "platform/port/port_trace.h"
#include "platform/text/quote.h"
#include "program/site.h"
#include "program/startup_table.h"
#include "sim/sim_card.h"

namespace {

constexpr unsigned long BASE_MAX = 0xFFFC;  // base + 3 must still be a 16-bit port address

const STARTUP_OPTION_ROW* FindOption(const std::string& name) {
    for (const auto& row : STARTUP_OPTION_ROWS) {
        const char* shortName = StartupShortName(row.id);
        if (name == row.name || (shortName != nullptr && name == shortName)) {
            return &row;
        }
    }
    return nullptr;
}

// The way on after a bad option, for the program the options are of.
std::string SeeHelp(const char* program) { return std::string("; see '") + program + " --help'"; }

int BadValue(const STARTUP_OPTION_ROW& row, const std::string& value, std::string* message) {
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
int Take(bool acceptable, const STARTUP_OPTION_ROW& row, const std::string& value, std::string* field,
         std::string* message) {
    if (!acceptable) {
        return BadValue(row, value, message);
    }
    *field = value;
    return STARTUP_OK;
}

int ApplyOption(const STARTUP_OPTION_ROW& row, const std::string& value, STARTUP_OPTIONS* options,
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
        const STARTUP_OPTION_ROW* row = FindOption(name);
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
