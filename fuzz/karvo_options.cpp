// karvo's command line as a start reads it: every start-up option and its
// value, --desktop, -h and -V, under the user's own rights, a
// secure-execution start and sudo. Input: the rights' byte (see
// FuzzRights), then the arguments separated by NULs.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "program/karvo_options.h"
#include "program/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    STARTUP_OPTIONS options;
    const STARTUP_EXTRA_OPTIONS own = {ParseKarvoOption, nullptr, "karvo"};
    ParseFuzzedCommandLine(data, size, own, &options);
    return 0;
}
