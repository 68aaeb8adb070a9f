// Names from the command line (paths, option values) quoted back in
// one-line messages. A newline or a terminal escape in a name must not
// break the line or reach the terminal: control characters, DEL and the
// backslash are written as C escapes, so the name can still be read off
// the message exactly.
#pragma once

#include <string>
#include <string_view>

// "name" with \n, \r, \t, \\ and \xHH for the other control bytes.
std::string QuotedName(std::string_view name);
