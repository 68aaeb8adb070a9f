// Names from the command line (paths, option values) quoted back in
// one-line messages. A newline or a terminal escape in a name must not
// break the line or reach the terminal: control characters (C0, DEL and
// C1), bytes that are not UTF-8, the quote and the backslash are written as
// C escapes, so the name can still be read off the message exactly. A long
// name is cut, so that the message stays one short line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t QUOTED_NAME_MAX_BYTES = 200;  // of the quoted text, before it is cut

// "name" with \n, \r, \t, \\, \" and \xHH for every other control byte and
// every byte outside a valid UTF-8 sequence; longer than
// QUOTED_NAME_MAX_BYTES: cut there with "…", followed by " (N bytes)".
std::string QuotedName(std::string_view name);

// A name that begins a line as the program's own (argv[0]): as it is when
// it is plain and short, else QuotedName's form, so that a name that would
// break the line or reach the terminal is shown escaped and cut.
std::string ShownName(std::string_view name);
