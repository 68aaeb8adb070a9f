// Where karvo-read's data goes: standard output or a file, written whole
// frame by whole frame straight to the descriptor, so nothing waits in a
// buffer when the program ends.
#pragma once

#include <cstddef>
#include <string>

struct READ_OUTPUT {
    int fd = -1;
    std::string name;    // for messages: the path as given, or "standard output"
    bool owned = false;  // opened here, closed by CloseReadOutput
};

enum OUTPUT_RESULT {
    OUTPUT_WRITTEN,
    OUTPUT_CLOSED,  // the reader of a pipe went away
    OUTPUT_FAILED,  // *reason holds the system's reason
};

// "" or "-" is standard output; anything else a file, made or emptied.
bool OpenReadOutput(const std::string& path, READ_OUTPUT* output, std::string* message);
OUTPUT_RESULT WriteReadOutput(READ_OUTPUT* output, const char* data, size_t size, std::string* reason);
// Closes a file opened here; false with the system's reason when the last
// data could not be written out.
bool CloseReadOutput(READ_OUTPUT* output, std::string* reason);
