// The process locales under which every number the program shows must read
// as under C: German, with its decimal comma, and Pashto (Afghanistan),
// whose decimal sign is U+066B, neither a point nor a comma, so that a
// number printed through the process locale shows in labels and tables
// alike. The build makes both into a folder of its own that the tests
// reach through LOCPATH; no root is needed.
#pragma once

#include <string>

constexpr const char* NUMBER_TEST_LOCALES[] = {"de_DE.UTF-8", "ps_AF.UTF-8"};

// Sets the process locale (LC_ALL) for its lifetime and puts the one
// before back at the end.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name);
    ~ProcessLocale();
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

    // Empty when the locale is set; otherwise what went wrong and what to do.
    const std::string& Problem() const { return problem_; }
    // The locale's decimal sign, as localeconv gives it.
    std::string DecimalPoint() const;

private:
    std::string saved_;
    std::string problem_;
};
