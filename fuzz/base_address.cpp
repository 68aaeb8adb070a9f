// The card's base as --base and the settings give it: hexadecimal, with
// or without 0x, at most 0xfffc. Input: the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "program/startup.h"

namespace {

constexpr uint16_t BASE_MAX = 0xFFFC;  // base + 3 is still a 16-bit port address

bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// What the accepted forms allow: 0x or 0X, then one to eight hexadecimal digits.
bool HasBaseForm(const std::string& text) {
    const size_t digits = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (text.size() == digits || text.size() - digits > 8) {
        return false;
    }
    for (size_t at = digits; at < text.size(); ++at) {
        if (!IsHexDigit(text[at])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint16_t base = 0x1234;
    const bool parsed = ParseBaseAddress(text, &base);
    if (!parsed) {
        if (base != 0x1234) {
            Finding("a refused base that changed the base");
        }
        return 0;
    }
    if (!HasBaseForm(text) || base > BASE_MAX) {
        Finding("a base accepted in a form or range the options do not allow");
    }
    // The value as the messages write it reads back as the same base.
    char written[16];
    std::snprintf(written, sizeof written, "0x%x", base);
    uint16_t again = 0;
    if (!ParseBaseAddress(written, &again) || again != base) {
        Finding("a base that reads otherwise when written back");
    }
    return 0;
}
