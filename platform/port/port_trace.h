// The access trace: wraps any transport and writes every access to a file,
// one line each, in order: "out 0x303 0x80" or "in 0x302 0x10". Lines that
// are not accesses (a failed access, the end of the trace, the count of a
// long run of one access: "# repeated 1999 times") begin with "#". The
// file never grows past its limit and always ends with a whole line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/portio.h"

constexpr uint64_t PORT_TRACE_LIMIT_DEFAULT = uint64_t{1} << 30;  // bytes, 1G
constexpr uint64_t PORT_TRACE_LIMIT_MIN = 1024;                   // bytes: room for the closing line

// Opens the trace file and returns in *traced a transport that passes each
// access to inner and records it; a run of clock passes goes to inner
// whole where inner takes it, and each of its accesses is recorded. name is the path as messages show it;
// limitBytes (at least PORT_TRACE_LIMIT_MIN) what the file may hold, its
// closing line included. The file is never opened through a symbolic link,
// an existing file is emptied only here, and a FIFO or pipe must have its
// reader already (ENXIO otherwise). /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N stand for the descriptors the program was started with
// (EBADF for one that was not open then: never one the program opened
// itself, such as the port or a lock). False with the
// system's reason in *reason and errno as the failed call left it; nothing
// is changed on disk then.
bool OpenPortTrace(const std::string& path, const std::string& name, uint64_t limitBytes,
                   const PORT_TRANSPORT& inner, PORT_TRANSPORT* traced, std::string* reason);

// Notes the descriptors open now, at the very start of the process, before
// the program opens any: only these can be a trace named as a descriptor.
// Until it is called no descriptor counts as inherited.
void NoteStartDescriptors();

// The descriptor a name such as /dev/fd/3 or /dev/stdout stands for, or -1
// when the name is an ordinary path.
int PortTraceDescriptor(const std::string& path);

// Every descriptor the process has open now (from /proc, or the first
// 1024 looked at one by one where /proc is missing).
std::vector<int> OpenDescriptors();

// Whether fd was open when NoteStartDescriptors ran.
bool OpenAtStart(int fd);

// Writes out what is buffered and closes the file.
void ClosePortTrace();

// Writes out the lines collected so far; nothing to do without a trace.
void FlushPortTrace();

// Records a line about a failed access ("# " and text) after the access's
// own line; nothing to do without a trace.
void NotePortTraceFault(const std::string& text);

// Formats one trace line (with its newline) into line; returns its length.
// line must hold at least PORT_TRACE_LINE_MAX characters.
constexpr int PORT_TRACE_LINE_MAX = 20;
int FormatPortTraceLine(char* line, bool isOut, uint16_t port, uint8_t value);
