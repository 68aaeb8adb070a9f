// The lines of a table of the text export, each with its CR LF; a trailing
// part without one comes back as a last, unterminated line.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> TableLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        const size_t next = end == std::string::npos ? text.size() : end + 2;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}
