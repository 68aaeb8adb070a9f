// Switching the process locale for a test, with the reason when the
// locale cannot be had.
#include "tests/display/number_locales.h"

#include <clocale>
#include <cstdlib>

ProcessLocale::ProcessLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
        return;
    }
    const char* path = std::getenv("LOCPATH");
    problem_ = std::string("cannot set the locale ") + name + " (LOCPATH " +
               (path ? "\"" + std::string(path) + "\"" : std::string("unset")) +
               "): run the test through ctest, which points LOCPATH at the locales the build makes "
               "in tests/locale, or build the target karvo_test_locales first";
}

ProcessLocale::~ProcessLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

std::string ProcessLocale::DecimalPoint() const { return std::localeconv()->decimal_point; }
