// karvo-read's command line as a start reads it: the start-up options and
// karvo-read's own with their values (counts, milliseconds, seconds,
// channels, scale labels, formats, file names and their %d), then the
// check of the options against each other and the frames' file names.
// Input as for karvo_options: the rights' byte, then NUL-separated
// arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "program/startup.h"
#include "read/options.h"
#include "signal/samples.h"

namespace {

constexpr uint64_t FRAME_NUMBERS[] = {0, 1, 18446744073709551615u};  // the first, and the last there can be

void CheckReadValues(const READ_OPTIONS& options) {
    const bool scalesListed = options.ch1VoltIndex >= 0 && options.ch1VoltIndex < VOLT_DIV_COUNT &&
                              options.ch2VoltIndex >= 0 && options.ch2VoltIndex < VOLT_DIV_COUNT &&
                              options.timeDivIndex >= 0 && options.timeDivIndex < TIME_DIV_COUNT;
    if (!scalesListed) {
        Finding("a scale index outside its list");
    }
    if (options.channelMode != CHANNEL_MODE_CH1 && options.channelMode != CHANNEL_MODE_CH2 &&
        options.channelMode != CHANNEL_MODE_BOTH) {
        Finding("a channel mode that is none of the three");
    }
    if (options.intervalMs > READ_INTERVAL_MAX_MS ||
        options.timeoutMs > static_cast<uint64_t>(READ_TIMEOUT_MAX_S * 1000.0) || options.focus < 1 ||
        options.focus > 3) {
        Finding("an interval, timeout or focus beyond its range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    STARTUP_OPTIONS options;
    READ_OPTIONS readOptions;
    const STARTUP_EXTRA_OPTIONS extra = {ParseReadOption, &readOptions, "karvo-read"};
    if (ParseFuzzedCommandLine(data, size, extra, &options) != STARTUP_OK) {
        return 0;
    }
    CheckReadValues(readOptions);
    std::string message;
    const int checked = CheckReadOptions(readOptions, &message);
    CheckStartupResult(checked, message);
    if (checked != STARTUP_OK) {
        return 0;
    }
    for (const uint64_t frame : FRAME_NUMBERS) {
        PictureName(readOptions.png, frame);
        PictureName(readOptions.output, frame);
    }
    return 0;
}
