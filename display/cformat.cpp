// Formatting under a private C locale: uselocale changes only this thread's
// locale for the duration of one call, so neither a German LC_NUMERIC nor
// another thread's setlocale can put a comma where a point belongs.
#include "display/cformat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>

#include <locale.h>

namespace {

locale_t CNumbersLocale() {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return cLocale;
}

}  // namespace

int FormatCNumbers(char* buffer, size_t size, const char* format, ...) {
    const locale_t cLocale = CNumbersLocale();
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (previous) {
        uselocale(previous);
    }
    return written;
}
