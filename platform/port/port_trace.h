// The access trace: wraps any transport and writes every access to a file,
// one line each, in order: "out 0x303 0x80" or "in 0x302 0x10".
#pragma once

#include <string>

#include "platform/port/portio.h"

// Opens the trace file and returns in *traced a transport that passes each
// access to inner and records it. False with the system's reason on failure.
bool OpenPortTrace(const std::string& path, const PORT_TRANSPORT& inner, PORT_TRANSPORT* traced,
                   std::string* reason);

// Writes out what is buffered and closes the file.
void ClosePortTrace();

// Writes out the lines collected so far; nothing to do without a trace.
void FlushPortTrace();

// Formats one trace line (with its newline) into line; returns its length.
// line must hold at least PORT_TRACE_LINE_MAX characters.
constexpr int PORT_TRACE_LINE_MAX = 20;
int FormatPortTraceLine(char* line, bool isOut, uint16_t port, uint8_t value);
