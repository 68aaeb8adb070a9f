// Names quoted onto a message line: every byte a terminal would obey is an
// escape, valid UTF-8 text stays readable, and a long name is cut short.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/quote.h"

namespace {

TEST(QuotedName, EscapesWhatATerminalWouldObey) {
    const struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"/dev/port", "\"/dev/port\""},
        {"a\nb\r\tc\\", "\"a\\nb\\r\\tc\\\\\""},
        {"say \"x\"", "\"say \\\"x\\\"\""},
        {"\x1b[2J\x7f", "\"\\x1b[2J\\x7f\""},
        // C1 controls, raw (not UTF-8) and as UTF-8 characters U+0080-U+009F.
        {"\x9b" "31m", "\"\\x9b31m\""},
        {"\xc2\x9b" "31m\xc2\x80", "\"\\xc2\\x9b31m\\xc2\\x80\""},
        // Valid UTF-8 stays: U+00A0, umlauts, a three- and a four-byte character.
        {"\xc2\xa0\xc3\xbc\xe2\x80\xa6\xf0\x9f\x98\x80", "\"\xc2\xa0\xc3\xbc\xe2\x80\xa6\xf0\x9f\x98\x80\""},
        // Not UTF-8: a lone lead, an overlong '/', a surrogate, past U+10FFFF, a cut end.
        {"\xc3x", "\"\\xc3x\""},
        {"\xc0\xaf", "\"\\xc0\\xaf\""},
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
        {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
        {"ab\xe2\x80", "\"ab\\xe2\\x80\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotedName(c.name), c.quoted);
    }
}

TEST(QuotedName, ALongNameIsCutWithItsFullLength) {
    EXPECT_EQ(QuotedName(std::string(200, 'a')), "\"" + std::string(200, 'a') + "\"");
    EXPECT_EQ(QuotedName(std::string(60000, 'a')), "\"" + std::string(200, 'a') + "\xe2\x80\xa6\" (60000 bytes)");
    // The cut falls between whole escapes and whole characters.
    const std::string escapes = std::string(199, 'a') + "\n\n";
    EXPECT_EQ(QuotedName(escapes), "\"" + std::string(199, 'a') + "\xe2\x80\xa6\" (201 bytes)");
    const std::string umlauts = std::string(199, 'a') + "\xc3\xbc\xc3\xbc";
    EXPECT_EQ(QuotedName(umlauts), "\"" + std::string(199, 'a') + "\xe2\x80\xa6\" (203 bytes)");
}

}  // namespace
