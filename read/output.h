// Where karvo-read's data goes: standard output or a file, written whole
// frame by whole frame straight to the descriptor, so nothing waits in a
// buffer when the program ends. Nothing but whole frames ever stays in a
// regular file: an existing file keeps what it held until a whole first
// frame, written beside it, is renamed into its place, and a write that
// fails is cut back to the last whole frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct READ_OUTPUT {
    int fd = -1;
    std::string name;        // for messages: the path as given (quoted), or "standard output"
    std::string path;        // the file opened here; empty for standard output
    bool owned = false;      // opened here, closed by CloseReadOutput
    bool made = false;       // the file did not exist before this run
    bool emptyFirst = false; // an existing regular file written in place, emptied with the first write
    bool replaceFirst = false;  // an existing regular file, replaced by a new one with the first write
    std::string target;      // the file the new one replaces: path, or where its symbolic link leads
    unsigned mode = 0;       // the existing file's permissions, which the new one takes
    bool written = false;    // a frame has reached the output
};

enum OUTPUT_RESULT {
    OUTPUT_WRITTEN,
    OUTPUT_CLOSED,  // the reader of a pipe went away
    OUTPUT_FAILED,  // *reason holds the system's reason
};

// "" or "-" is standard output; anything else a file, made if it is
// missing and left as it is until the first write. An existing regular
// file is replaced whole by the first frame; written in place instead
// (emptied at the first frame, as a pipe or a device is simply written)
// where a new file would lose what the old one is besides its contents:
// another owner, other names (hard links), or a folder that takes no new
// file. A FIFO must have its reader already: one without is a failure at
// once, not a wait.
bool OpenReadOutput(const std::string& path, READ_OUTPUT* output, std::string* message);

// Writes one whole frame (the header with the first). A regular file that
// takes only part of it is cut back to where the frame began; an existing
// file that the first frame does not replace whole stays as it was.
OUTPUT_RESULT WriteReadOutput(READ_OUTPUT* output, const char* data, size_t size, std::string* reason);

// Closes a file opened here (a file this run made but never wrote to is
// removed again); false with the system's reason when the last data could
// not be written out.
bool CloseReadOutput(READ_OUTPUT* output, std::string* reason);
