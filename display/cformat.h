// Formatted output with the numbers of the C locale whatever locale the
// process runs in: the measurement labels print a decimal point and the
// text export turns only that point into a comma.
#pragma once

#include <cstddef>

// snprintf into buffer (size bytes, always terminated); returns what
// snprintf returns.
int FormatCNumbers(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
