#include "platform/text/quote.h"

#include <cstdio>

std::string QuotedName(std::string_view name) {
    std::string quoted = "\"";
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\\': quoted += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                quoted += escape;
            } else {
                quoted += ch;
            }
        }
    }
    return quoted + "\"";
}
