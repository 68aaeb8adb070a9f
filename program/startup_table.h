// The table of the start-up options, which the parser reads the command
// line by and the usage text is written from: one row per option, with the
// form of its value, the forms it accepts and its line in --help.
#pragma once

enum STARTUP_OPTION_ID {
    OPT_PORT, OPT_BASE, OPT_TRACE, OPT_TRACE_LIMIT, OPT_SIM_SIGNAL, OPT_SIM_STATE, OPT_HELP, OPT_VERSION
};

struct STARTUP_OPTION_ROW {
    STARTUP_OPTION_ID id;
    const char* name;
    const char* value;     // shown after the name; nullptr: takes no value
    const char* accepted;  // the accepted forms, for error messages
    const char* help;      // the line in --help
};

inline constexpr STARTUP_OPTION_ROW STARTUP_OPTION_ROWS[] = {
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
struct STARTUP_SHORT_NAME {
    const char* name;
    STARTUP_OPTION_ID id;
};
inline constexpr STARTUP_SHORT_NAME STARTUP_SHORT_NAMES[] = {{"-h", OPT_HELP}, {"-V", OPT_VERSION}};

// The option's short name, or nullptr when it has none.
inline const char* StartupShortName(STARTUP_OPTION_ID id) {
    for (const auto& alias : STARTUP_SHORT_NAMES) {
        if (alias.id == id) {
            return alias.name;
        }
    }
    return nullptr;
}
