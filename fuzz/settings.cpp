// The text of a settings file as a start reads it, the machine's as under
// raised rights and the user's own, with and without the port and base on
// the command line. Input: a byte whose bits choose how the file is read
// (1 every port form, 2 port given, 4 base given, 8 the starting user's
// own file, quoted in messages), then the file's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/port/comedi_map.h"
#include "program/site.h"

namespace {

constexpr uint16_t BASE_MAX = 0xFFFC;  // base + 3 is still a 16-bit port address

void CheckSettings(const SITE_SETTINGS& site, const SETTINGS_READ& how) {
    if (site.base > BASE_MAX || (!site.baseSet && site.base != SITE_SETTINGS{}.base)) {
        Finding("a base past 0xfffc, or one the file did not set");
    }
    if ((site.baseSet && how.baseGiven) || (!site.port.empty() && how.portGiven)) {
        Finding("a setting taken from the file that the command line gives");
    }
    if (site.port.empty() != (site.portLine == 0)) {
        Finding("a port without its line, or a line without its port");
    }
    COMEDI_PORT_FORM comedi;
    const bool machinePort = site.port == "sim" || site.port == "direct" || site.port == "/dev/port" ||
                             (IsComediPortForm(site.port) && ParseComediPortForm(site.port, &comedi));
    if (!site.port.empty() && !(how.anyPort ? AcceptablePortForm(site.port) : machinePort)) {
        Finding("a port that this file may not choose");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    SETTINGS_READ how;
    how.owner = OWNER_ROOT;
    how.anyPort = (data[0] & 1) != 0;
    how.portGiven = (data[0] & 2) != 0;
    how.baseGiven = (data[0] & 4) != 0;
    const bool quote = (data[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    SITE_SETTINGS site;
    std::string message;
    const int parsed = ParseSettings(SITE_SETTINGS_PATH, text, how, quote, &site, &message);
    CheckStartupResult(parsed, message);
    if (parsed == STARTUP_OK) {
        CheckSettings(site, how);
    }
    return 0;
}
