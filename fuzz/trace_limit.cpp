// --trace-limit as a start reads it: digits with k, M or G (powers of
// 1024), at least 1k, within 64 bits. Input: the value.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/port/port_trace.h"
#include "program/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    // The simulated card with its base: no settings file is looked for.
    std::string limit = "--trace-limit=" + value;
    char* argv[] = {const_cast<char*>("karvo"), const_cast<char*>("--port=sim"), const_cast<char*>("--base=300"),
                    limit.data(), nullptr};
    const STARTUP_RIGHTS rights = FuzzRights('s');
    STARTUP_OPTIONS options;
    std::string message;
    const int parsed = ParseStartupOptions(4, argv, &options, &message, nullptr, &rights);
    CheckStartupResult(parsed, message);
    if (parsed != STARTUP_OK) {
        return 0;
    }
    const size_t digits = value.find_first_not_of("0123456789");
    const std::string suffix = digits == std::string::npos ? "" : value.substr(digits);
    const int shift = suffix.empty() ? 0 : suffix == "k" || suffix == "K" ? 10 : suffix == "M" ? 20 : suffix == "G" ? 30 : -1;
    uint64_t count = 0;
    const char* end = value.data() + value.size() - suffix.size();
    if (shift < 0 || digits == 0 || std::from_chars(value.data(), end, count).ptr != end ||
        options.traceLimit < PORT_TRACE_LIMIT_MIN || options.traceLimit >> shift != count ||
        options.traceLimit != count << shift) {
        Finding("a trace limit accepted in a form the option does not allow, below 1k, or not its value");
    }
    return 0;
}
