// The one place a fault of the port layer is told: standard error for the
// person who started the program, the trace for whoever reads it later,
// and the handler the program installed for the user at the screen.
#include "platform/port/port_fault.h"

#include <cstdio>
#include <cstring>

#include "platform/port/port_trace.h"

namespace {

PORT_FAULT_HANDLER Handler = nullptr;
const char* MessageProgram = "karvo";

}  // namespace

void SetPortFaultHandler(PORT_FAULT_HANDLER handler) { Handler = handler; }

// Keeps the pointer, not a copy, so the string must stay valid for as long as faults can be
// reported.
void SetPortMessageProgram(const char* name) { MessageProgram = name; }

const char* PortMessageProgram() { return MessageProgram; }

const char* PortFaultReason(const PORT_FAULT& fault) {
    // The transport's words come first because its error may be a library code that strerror does
    // not know.
    if (fault.reason != nullptr) {
        return fault.reason;
    }
    return fault.error == PORT_FAULT_END_OF_FILE ? "the file ends before this address" : std::strerror(fault.error);
}

std::string DescribePortFault(const PORT_FAULT& fault) {
    const std::string name = fault.name != nullptr ? fault.name : "";
    if (fault.kind == PORT_FAULT_TRACE) {
        return "writing the port trace " + name + " failed: " + PortFaultReason(fault);
    }
    // A 16-bit port prints as at most "0xffff", six characters and the terminator, so eight bytes
    // suffice.
    char port[8];
    std::snprintf(port, sizeof port, "0x%x", fault.port);
    return std::string(fault.kind == PORT_FAULT_READ ? "reading" : "writing") + " port " + port + " through " +
           name + " failed: " + PortFaultReason(fault);
}

void ReportPortFault(const PORT_FAULT& fault) {
    const std::string text = DescribePortFault(fault);
    // A trace fault is not noted in the trace, since the trace is what failed.
    if (fault.kind == PORT_FAULT_TRACE) {
        std::fprintf(stderr, "%s: %s; the trace ends after its last whole line, the program goes on\n",
                     MessageProgram, text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", MessageProgram, text.c_str());
        NotePortTraceFault(text);
    }
    // The fault only borrows its name and reason, so a handler that shows it later must copy the
    // text.
    if (Handler != nullptr) {
        Handler(fault);
    }
}

void LatchPortFault(PORT_FAULT_LATCH* latch, const char* name, bool isOut, uint16_t port, int error,
                    const char* reason) {
    // While latched, failures at other ports are dropped too: after a failed read of 0x302, a
    // failed write to 0x300 is not told.
    if (latch->faulted) {
        return;
    }
    latch->faulted = true;
    latch->failedIsOut = isOut;
    latch->failedPort = port;
    ReportPortFault(PORT_FAULT{isOut ? PORT_FAULT_WRITE : PORT_FAULT_READ, name, port, error, reason});
}

void ReleasePortFault(PORT_FAULT_LATCH* latch, bool isOut, uint16_t port) {
    // Direction and port must both match, so after a failed read of 0x302 a successful write there
    // leaves the latch set.
    if (latch->faulted && latch->failedIsOut == isOut && latch->failedPort == port) {
        latch->faulted = false;
    }
}
