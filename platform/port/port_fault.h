// Faults of the port layer that the user must hear of: an access through
// the port file that failed, and a trace file that could not be written.
// The layer has no user interface; each fault goes to standard error (and
// an access fault into the trace), and the program may install a handler
// that shows it.
#pragma once

#include <cstdint>
#include <string>

enum PORT_FAULT_KIND {
    PORT_FAULT_READ,   // reading a port through the port file failed
    PORT_FAULT_WRITE,  // writing a port through the port file failed
    PORT_FAULT_TRACE,  // writing the trace failed; the trace has ended
};

constexpr int PORT_FAULT_END_OF_FILE = 0;  // error of an access past the end of a regular file

struct PORT_FAULT {
    PORT_FAULT_KIND kind;
    const char* name;  // the port file or the trace file, as messages show it
    uint16_t port;     // the port address (access faults)
    int error;         // errno, or PORT_FAULT_END_OF_FILE
    const char* reason = nullptr;  // the transport's own words for error (a library's code); nullptr: the system's
};

// The handler is called in the middle of a readout or reset sequence: it
// must not run the program's message loop (a message box) there, but note
// the fault and show it once the program waits for the user again.
// nullptr: standard error only.
typedef void (*PORT_FAULT_HANDLER)(const PORT_FAULT& fault);
void SetPortFaultHandler(PORT_FAULT_HANDLER handler);

// For the transports and the trace: tells the fault on standard error, in
// the trace and to the handler.
void ReportPortFault(const PORT_FAULT& fault);

// A transport's fault told once, and again only after the access that
// failed has succeeded, so that a card that stays broken does not repeat
// itself on every AutoScan tick.
struct PORT_FAULT_LATCH {
    bool faulted = false;
    bool failedIsOut = false;
    uint16_t failedPort = 0;
};
void LatchPortFault(PORT_FAULT_LATCH* latch, const char* name, bool isOut, uint16_t port, int error,
                    const char* reason = nullptr);
void ReleasePortFault(PORT_FAULT_LATCH* latch, bool isOut, uint16_t port);

// The name that begins every line the port layer writes on standard error
// ("karvo" unless the program says otherwise): the program that started.
void SetPortMessageProgram(const char* name);
const char* PortMessageProgram();

// The fault as one English line without the program's name:
// "reading port 0x302 through "/tmp/port" failed: Input/output error".
std::string DescribePortFault(const PORT_FAULT& fault);

// The fault's reason: the transport's own words, the system's reason, or
// "the file ends before this address".
const char* PortFaultReason(const PORT_FAULT& fault);
