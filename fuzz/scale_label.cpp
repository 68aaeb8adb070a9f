// The scale labels of karvo-read's --v-div1, --v-div2 and --time-div, in
// every spelling the user may type. Input: a byte choosing the option
// (its value modulo 3), then the label.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "read/options.h"
#include "signal/samples.h"

namespace {

constexpr const char* LABEL_OPTIONS[] = {"--v-div1", "--v-div2", "--time-div"};

// The index the option's label chose, and the number of labels it has.
int16_t ChosenIndex(const READ_OPTIONS& options, int option, int* count) {
    *count = option == 2 ? TIME_DIV_COUNT : VOLT_DIV_COUNT;
    return option == 0 ? options.ch1VoltIndex : option == 1 ? options.ch2VoltIndex : options.timeDivIndex;
}

// Parses --OPTION=label; STARTUP_OK or STARTUP_BAD_OPTION.
int ParseLabel(int option, const std::string& label, READ_OPTIONS* options, std::string* message) {
    std::string argument = std::string(LABEL_OPTIONS[option]) + "=" + label;
    char* argv[] = {const_cast<char*>("karvo-read"), argument.data(), nullptr};
    int i = 1;
    return ParseReadOption(2, argv, &i, options, message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int option = data[0] % 3;
    // A C string ends at its first NUL, as the label of a real command line does.
    std::string label(reinterpret_cast<const char*>(data) + 1, size - 1);
    label.resize(label.find('\0') == std::string::npos ? label.size() : label.find('\0'));
    READ_OPTIONS options;
    std::string message;
    const int parsed = ParseLabel(option, label, &options, &message);
    CheckStartupResult(parsed, message);
    if (parsed != STARTUP_OK) {
        return 0;
    }
    int count = 0;
    const int16_t index = ChosenIndex(options, option, &count);
    if (index < 0 || index >= count) {
        Finding("a label that chose no row of its list");
    }
    // The list's own label of that row chooses the same row.
    const std::string listed = option == 2 ? TimeDivTable[index].label : VoltDivTable[index].label;
    READ_OPTIONS again;
    if (ParseLabel(option, listed, &again, &message) != STARTUP_OK || ChosenIndex(again, option, &count) != index) {
        Finding("a label that chose a row whose own label chooses another");
    }
    return 0;
}
