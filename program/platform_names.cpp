// QT_QPA_PLATFORM as Qt reads it: a ';' list of platforms tried in turn,
// each a name (without case) and, after a ':', its arguments. The start's
// judgements of the platform (the check under raised rights, whether a
// box can be seen) read the value through these, as Qt will.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "program/startup.h"

std::vector<std::string> PlatformEntries(const std::string& chosen) {
    std::vector<std::string> entries;
    for (size_t start = 0; start <= chosen.size();) {
        const size_t end = std::min(chosen.find(';', start), chosen.size());
        entries.push_back(chosen.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

std::string PlatformName(const std::string& entry) {
    std::string name = entry.substr(0, entry.find(':'));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

std::string PlatformNamesWithoutCase(const std::string& chosen) {
    std::string value;
    for (const std::string& entry : PlatformEntries(chosen)) {
        const size_t colon = std::min(entry.find(':'), entry.size());
        value += PlatformName(entry) + entry.substr(colon) + ";";
    }
    value.pop_back();  // there is always one entry, and its ';' is one too many
    return value;
}

std::vector<std::string> PlatformsQtTries(const char* chosen, bool waylandAnnounced) {
    std::vector<std::string> platforms;
    if (chosen == nullptr || *chosen == '\0') {
        // Qt's own default: X, after Wayland where a Wayland session is announced.
        if (waylandAnnounced) {
            platforms.push_back("wayland");
        }
        platforms.push_back("xcb");
        return platforms;
    }
    for (const std::string& entry : PlatformEntries(chosen)) {
        const std::string name = PlatformName(entry);
        if (!name.empty()) {
            platforms.push_back(name);
        }
    }
    return platforms;
}
