// Leak-check suppressions built into the sanitised test programs and the
// sanitised program itself, so that a bare ctest or a direct run gives the
// same verdict as the test command: the font configuration, display and
// message-bus libraries keep caches until exit that the program cannot free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:QFontDatabase\n";
}

// A process started with raised rights cannot be traced by its own leak
// check once it is no longer dumpable, and cannot read its environment's
// ASAN_OPTIONS either: the check is off there from the start.
#include <sys/auxv.h>

extern "C" const char* __asan_default_options() {
    return getauxval(AT_SECURE) != 0 ? "detect_leaks=0" : "";
}
