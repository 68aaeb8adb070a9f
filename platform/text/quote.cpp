#include "platform/text/quote.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at the start of text, 0 when it is
// none (a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF or a cut sequence).
size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    unsigned low = 0x80;   // the second byte's range, which rules out overlongs and surrogates
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

void AppendEscape(std::string* quoted, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    *quoted += escape;
}

}  // namespace

std::string QuotedName(std::string_view name) {
    std::string quoted;
    bool cut = false;
    for (size_t at = 0; at < name.size() && !cut;) {
        const auto byte = static_cast<unsigned char>(name[at]);
        std::string unit;
        size_t taken = 1;
        switch (byte) {
        case '\n': unit = "\\n"; break;
        case '\r': unit = "\\r"; break;
        case '\t': unit = "\\t"; break;
        case '\\': unit = "\\\\"; break;
        case '"': unit = "\\\""; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                AppendEscape(&unit, byte);
            } else if (byte < 0x80) {
                unit = static_cast<char>(byte);
            } else if ((taken = Utf8SequenceLength(name.substr(at))) == 0) {
                taken = 1;
                AppendEscape(&unit, byte);
            } else if (byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) {
                // U+0080 to U+009F, the C1 controls (CSI among them), which
                // a UTF-8 terminal obeys as the bytes 0x80 to 0x9F.
                AppendEscape(&unit, byte);
                AppendEscape(&unit, static_cast<unsigned char>(name[at + 1]));
            } else {
                unit = std::string(name.substr(at, taken));
            }
        }
        // Only whole escapes and whole characters, so that a cut name still
        // reads back exactly as far as it goes.
        if (quoted.size() + unit.size() > QUOTED_NAME_MAX_BYTES) {
            cut = true;
        } else {
            quoted += unit;
            at += taken;
        }
    }
    if (cut) {
        return "\"" + quoted + "\u2026\" (" + std::to_string(name.size()) + " bytes)";
    }
    return "\"" + quoted + "\"";
}

std::string ShownName(std::string_view name) {
    const std::string quoted = QuotedName(name);
    return quoted.size() == name.size() + 2 && quoted.compare(1, name.size(), name) == 0 ? std::string(name) : quoted;
}
