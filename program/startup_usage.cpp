// The texts of --help and --version. The help is laid out for a terminal
// of USAGE_WIDTH_COLUMNS: a row per option of the table, its form in the
// third column and its description from USAGE_TEXT_COLUMN, broken only
// between words.
#include "program/startup.h"

#include "platform/text/quote.h"
#include "program/startup_table.h"

#ifndef KARVO_VERSION
#error "KARVO_VERSION names the version of the project"
#endif

namespace {

// Columns a UTF-8 text takes on a terminal: one per character (every
// byte but a continuation byte), which holds for the texts of --help.
size_t TextColumns(const std::string& text) {
    size_t columns = 0;
    for (const char ch : text) {
        columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    }
    return columns;
}

}  // namespace

void AppendUsageRow(std::string* text, const std::string& form, const std::vector<std::string>& words) {
    std::string line = "  " + form;
    size_t columns = TextColumns(line);
    // The description starts in its column on the form's line, or below
    // it when the form leaves no two spaces before the column.
    if (columns + 2 > USAGE_TEXT_COLUMN) {
        *text += line + "\n";
        line.clear();
        columns = 0;
    }
    bool first = true;
    for (const std::string& word : words) {
        const size_t wide = TextColumns(word);
        if (!first && columns + 1 + wide > USAGE_WIDTH_COLUMNS) {
            *text += line + "\n";
            line.clear();
            columns = 0;
            first = true;
        }
        if (first) {
            line.append(USAGE_TEXT_COLUMN - columns, ' ');
            columns = USAGE_TEXT_COLUMN;
        } else {
            line += ' ';
            ++columns;
        }
        line += word;
        columns += wide;
        first = false;
    }
    *text += line + "\n";
}

void AppendUsageRow(std::string* text, const std::string& form, const std::string& description) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < description.size()) {
        const size_t space = description.find(' ', start);
        const size_t end = space == std::string::npos ? description.size() : space;
        if (end > start) {
            words.push_back(description.substr(start, end - start));
        }
        start = end + 1;
    }
    AppendUsageRow(text, form, words);
}

std::string StartupUsage(const char* programName) {
    // The name as it was started, quoted only when it holds bytes that
    // would break the line or reach the terminal.
    std::string text = "Usage: " + ShownName(programName != nullptr ? programName : "karvo") + " [options]\n";
    for (const auto& row : STARTUP_OPTION_ROWS) {
        const char* shortName = StartupShortName(row.id);
        std::string form = shortName != nullptr ? std::string(shortName) + ", " + row.name : row.name;
        if (row.value != nullptr) {
            form += std::string(" ") + row.value;
        }
        AppendUsageRow(&text, form, row.help);
    }
    return text;
}

std::string StartupVersion(const char* programName) {
    return std::string(programName) + " (KARVO-Scan) " + KARVO_VERSION + "\n";
}
