// The shared parts of the fuzz targets (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/port/port_trace.h"
#include "sim/sim_card.h"

namespace {

constexpr uint16_t BASE_MAX = 0xFFFC;        // base + 3 is still a 16-bit port address
constexpr uint16_t SITE_BASE_DEFAULT = 0x300; // the base without a settings file

// The length of the UTF-8 character at text[at], 0 when none starts there
// or it is a C1 control (U+0080 to U+009F).
size_t CharacterLength(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A lead of 0x80 to 0xC1 gives 0, being a continuation byte or the start of an overlong
    // two-byte form of ASCII, and so does one from 0xF5, which would lie past U+10FFFF.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Comes before the loop, so that a character cut off by the end of the text is refused without
    // reading past it.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // U+0080 to U+009F are the bytes C2 80 to C2 9F; C2 A0, the no-break space, passes.
    if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
        return 0;
    }
    return length;
}

}  // namespace

void SplitArguments(const char* program, const uint8_t* data, size_t size, FUZZ_ARGUMENTS* arguments) {
    arguments->texts.assign(1, program);
    size_t start = 0;
    // Runs one step past the last byte, so that the end of the input closes an argument as a NUL
    // does.
    for (size_t at = 0; at <= size; ++at) {
        if (at == size || data[at] == 0) {
            // A NUL closes even an empty argument, the end only one with bytes: "a", NUL, NUL, "b"
            // gives "a", "" and "b", while "a", NUL gives just "a".
            if (at > start || at < size) {
                arguments->texts.emplace_back(reinterpret_cast<const char*>(data) + start, at - start);
            }
            start = at + 1;
        }
    }
    // The pointers are taken only once texts is complete: a vector that grows moves its strings,
    // and a short string may keep its characters inside itself.
    arguments->argv.clear();
    for (std::string& text : arguments->texts) {
        arguments->argv.push_back(text.data());
    }
    arguments->argv.push_back(nullptr);
}

STARTUP_RIGHTS FuzzRights(uint8_t selector) {
    STARTUP_RIGHTS rights;
    rights.kind = selector == 's' ? RIGHTS_SECURE_EXEC : selector == 'u' ? RIGHTS_SUDO : RIGHTS_OWN;
    rights.siteSettings = "";
    rights.userSettings = "";
    return rights;
}

void Finding(const char* promise) {
    std::fprintf(stderr, "fuzz finding: %s\n", promise);
    std::abort();
}

void CheckMessageLine(const std::string& message) {
    if (message.empty()) {
        Finding("a failure without a message");
    }
    for (size_t at = 0; at < message.size();) {
        const auto byte = static_cast<unsigned char>(message[at]);
        // CharacterLength takes ASCII control characters as one-byte characters, so they are
        // caught here first.
        if (byte < 0x20 || byte == 0x7F) {
            Finding("a control character in a message line");
        }
        const size_t length = CharacterLength(message, at);
        if (length == 0) {
            Finding("a message line that is not UTF-8 or holds a C1 control");
        }
        at += length;
    }
}

void CheckStartupResult(int result, const std::string& message) {
    if (result != STARTUP_OK && result != STARTUP_BAD_OPTION && result != STARTUP_CANNOT_OPEN) {
        Finding("a start-up result that is no exit code of the start");
    }
    if (result != STARTUP_OK) {
        CheckMessageLine(message);
    }
}

void CheckStartupOptions(const STARTUP_OPTIONS& options, const STARTUP_RIGHTS& rights) {
    // Only receives what the two parsers write; just their verdicts count.
    SIM_SETTINGS sim;
    if (options.base > BASE_MAX) {
        Finding("a base whose last port is past 0xffff");
    }
    if (options.traceLimit < PORT_TRACE_LIMIT_MIN) {
        Finding("a trace limit below its minimum");
    }
    if (!AcceptablePortForm(options.port) || !SimParseSignal(options.simSignal, &sim) ||
        !SimParseState(options.simState, &sim)) {
        Finding("a port, signal or state that the opening refuses");
    }
    // Help opens nothing, and is answered before any check of the rights.
    if (rights.kind != RIGHTS_OWN && !options.help && options.port != "sim" &&
        (options.port != "direct" || options.base != SITE_BASE_DEFAULT)) {
        Finding("raised rights reach a card that no administrator set up");
    }
}

int ParseFuzzedCommandLine(const uint8_t* data, size_t size, const STARTUP_EXTRA_OPTIONS& extra,
                           STARTUP_OPTIONS* options) {
    // An empty input has no rights' byte: it stands for the user's own rights and a command line
    // of the program's name alone.
    const STARTUP_RIGHTS rights = FuzzRights(size > 0 ? data[0] : 0);
    FUZZ_ARGUMENTS arguments;
    SplitArguments(extra.program, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0, &arguments);
    std::string message;
    const int parsed = ParseStartupOptions(arguments.Count(), arguments.argv.data(), options, &message, &extra,
                                           &rights);
    CheckStartupResult(parsed, message);
    // Options are held to their promises only after a successful parse; a refused command line
    // owes just its message.
    if (parsed == STARTUP_OK) {
        CheckStartupOptions(*options, rights);
    }
    return parsed;
}
