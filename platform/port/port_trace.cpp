// The trace of port accesses. Lines collect in a buffer written out when it
// fills, when the program goes idle, when the port is closed and at exit, so tracing a scan costs a few
// formatted bytes per access and not a system call. Without a trace none of
// this sits between the link and its transport.
#include "platform/port/port_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t TRACE_BUFFER_BYTES = 1 << 16;  // about 4000 lines between writes

struct PORT_TRACE {
    PORT_TRANSPORT inner{};
    FILE* file = nullptr;
    std::string path;
    size_t used = 0;
    bool failureReported = false;
    char buffer[TRACE_BUFFER_BYTES];
};

PORT_TRACE Trace;
bool ExitFlushRegistered = false;

void FlushTrace() {
    if (Trace.file == nullptr) {
        // Closed while still installed: the lines have nowhere to go, and
        // keeping them would run past the buffer.
        Trace.used = 0;
        return;
    }
    if (Trace.used == 0) {
        return;
    }
    const size_t written = std::fwrite(Trace.buffer, 1, Trace.used, Trace.file);
    if ((written != Trace.used || std::fflush(Trace.file) != 0) && !Trace.failureReported) {
        Trace.failureReported = true;
        std::fprintf(stderr, "karvo: writing the port trace %s failed: %s\n", Trace.path.c_str(),
                     std::strerror(errno));
    }
    Trace.used = 0;
}

void Record(bool isOut, uint16_t port, uint8_t value) {
    if (TRACE_BUFFER_BYTES - Trace.used < PORT_TRACE_LINE_MAX) {
        FlushTrace();
    }
    Trace.used += static_cast<size_t>(FormatPortTraceLine(Trace.buffer + Trace.used, isOut, port, value));
}

uint8_t TracedIn(void* /*context*/, uint16_t port) {
    const uint8_t value = Trace.inner.in(Trace.inner.context, port);
    Record(false, port, value);
    return value;
}

void TracedOut(void* /*context*/, uint16_t port, uint8_t value) {
    Trace.inner.out(Trace.inner.context, port, value);
    Record(true, port, value);
}

void FlushAtExit() { FlushTrace(); }

}  // namespace

int FormatPortTraceLine(char* line, bool isOut, uint16_t port, uint8_t value) {
    static const char HEX[] = "0123456789abcdef";
    int n = 0;
    const char* verb = isOut ? "out 0x" : "in 0x";
    while (*verb != '\0') {
        line[n++] = *verb++;
    }
    // The full port address without leading zeros, the byte as two digits.
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (port >> shift) & 0xF;
        if (digit == 0 && leading && shift != 0) {
            continue;
        }
        leading = false;
        line[n++] = HEX[digit];
    }
    line[n++] = ' ';
    line[n++] = '0';
    line[n++] = 'x';
    line[n++] = HEX[value >> 4];
    line[n++] = HEX[value & 0xF];
    line[n++] = '\n';
    return n;
}

bool OpenPortTrace(const std::string& path, const PORT_TRANSPORT& inner, PORT_TRANSPORT* traced,
                   std::string* reason) {
    // Tracing an already traced transport would make the trace its own
    // inner transport, and the first access would recurse without end: a
    // new trace replaces the old one around the same transport.
    const PORT_TRANSPORT untraced = inner.in == TracedIn ? Trace.inner : inner;
    ClosePortTrace();
    FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    Trace.inner = untraced;
    Trace.file = file;
    Trace.path = path;
    Trace.used = 0;
    Trace.failureReported = false;
    if (!ExitFlushRegistered) {
        ExitFlushRegistered = std::atexit(FlushAtExit) == 0;
    }
    *traced = PORT_TRANSPORT{TracedIn, TracedOut, &Trace};
    return true;
}

void FlushPortTrace() {
    if (Trace.file != nullptr) {
        FlushTrace();
    }
}

void ClosePortTrace() {
    if (Trace.file == nullptr) {
        return;
    }
    FlushTrace();
    std::fclose(Trace.file);
    Trace.file = nullptr;
    Trace.path.clear();
}
