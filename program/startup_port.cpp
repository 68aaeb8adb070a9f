// Opening the transport the options choose: the card locked against a
// second program first, then the simulated card, the direct ports, a
// Comedi device or a port file installed in the port seam, and the access
// trace around it once the privileges are gone. Each failure is one
// message naming the transport, the address range, the system's reason
// and what to do.
#include "program/startup.h"

#include <cerrno>
#include <cstdio>

#include "platform/port/port_card.h"
#include "platform/port/port_comedi.h"
#include "platform/port/port_direct.h"
#include "platform/port/port_file.h"
#include "platform/port/port_trace.h"
#include "platform/port/portio.h"
#include "platform/text/quote.h"
#include "program/card_lock.h"
#include "program/startup_remedy.h"
#include "program/startup_sim.h"

namespace {

constexpr uint16_t PORT_SPAN = 3;  // the card's last register, from the base

std::string AddressRange(uint16_t base) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%x-0x%x", base, static_cast<unsigned>(base + PORT_SPAN));
    return text;
}

int CannotOpen(const std::string& what, const std::string& reason, const std::string& remedy,
               std::string* message) {
    *message = "cannot open " + what + ": " + reason + ". " + remedy;
    return STARTUP_CANNOT_OPEN;
}

// A regular file standing in for the I/O space must hold the card's last
// port: a write past its end would grow it.
uint16_t PortFileLastPort(const STARTUP_OPTIONS& options) {
    return static_cast<uint16_t>(options.base + PORT_SPAN);
}

// The end of a message about a port that a settings file chose: which file
// and line to change. Empty when the command line or the default chose.
std::string SettingsSourceOfPort(const STARTUP_OPTIONS& options) {
    std::string text;
    if (!options.portSource.empty()) {
        text = " The port is set in " + options.portSource;
    }
    if (!options.baseSource.empty()) {
        text += (text.empty() ? " The base is set in " : ", the base in ") + options.baseSource;
    }
    return text.empty() ? "" : text + ".";
}

// The Comedi device the form names, locked against a second program on the
// device node itself.
int OpenComedi(const STARTUP_OPTIONS& options, PORT_TRANSPORT* transport, std::string* message) {
    COMEDI_PORT_FORM form;
    ParseComediPortForm(options.port, &form);
    std::string device;
    unsigned subdevice = 0;
    std::string reason;
    std::string remedy;
    if (!OpenComediPort(form, options.base, transport, &device, &subdevice, &reason, &remedy)) {
        const std::string what = device.empty() ? std::string("a Comedi 8255 subdevice")
                                                : "the Comedi device " + QuotedName(device);
        return CannotOpen(what, reason, remedy, message);
    }
    const int locked = LockOpenDevice(ComediPortFd(), "the Comedi device " + QuotedName(device), message);
    if (locked != STARTUP_OK) {
        CloseComediPort();
        return locked;
    }
    PortCard = PORT_CARD{PORT_CARD_COMEDI, device, subdevice};
    return STARTUP_OK;
}

int OpenChosenPort(const STARTUP_OPTIONS& options, std::string* message) {
    const std::string range = AddressRange(options.base);
    PORT_TRANSPORT transport{};
    std::string reason;
    if (IsComediPortForm(options.port)) {
        const int opened = OpenComedi(options, &transport, message);
        if (opened != STARTUP_OK) {
            return opened;
        }
        SetPortTransport(transport);
        return STARTUP_OK;
    }
    if (options.port == "sim") {
        if (!OpenSimPort(options, &transport, &reason)) {
            return CannotOpen("the simulated card at " + range, reason,
                              "Use --sim-signal and --sim-state with the names --help lists.", message);
        }
    } else if (options.port == "direct") {
        std::string remedy;
        if (!OpenDirectPorts(options.base, &transport, &reason, &remedy)) {
            return CannotOpen("direct port access to " + range, reason, remedy, message);
        }
    } else {
        errno = 0;
        if (!OpenPortFile(options.port, QuotedName(options.port), PortFileLastPort(options), &transport,
                          &reason)) {
            const int error = errno;  // 0 when the file opened but was refused
            return CannotOpen("port file " + QuotedName(options.port) + " for " + range, reason,
                              PortFileRemedy(error, options.port), message);
        }
    }
    PortCard.kind = options.port == "sim" ? PORT_CARD_SIMULATED : PORT_CARD_IO_PORTS;
    SetPortTransport(transport);
    return STARTUP_OK;
}

}  // namespace

int OpenStartupPort(const STARTUP_OPTIONS& options, std::string* message, const char* lockFolder) {
    CloseStartupPort();
    // A Comedi device is locked once it is found (OpenComedi).
    int opened = STARTUP_OK;
    if (options.port != "sim" && !IsComediPortForm(options.port)) {
        opened = LockChosenCard(options.port, options.base, lockFolder != nullptr ? lockFolder : CARD_LOCK_FOLDER,
                                AddressRange(options.base), message);
    }
    if (opened == STARTUP_OK) {
        opened = OpenChosenPort(options, message);
        if (opened != STARTUP_OK) {
            UnlockCard(true);
        }
    }
    if (opened != STARTUP_OK) {
        *message += SettingsSourceOfPort(options);
    }
    return opened;
}

int OpenStartupTrace(const STARTUP_OPTIONS& options, std::string* message) {
    if (options.traceFile.empty()) {
        return STARTUP_OK;
    }
    PORT_TRANSPORT traced{};
    std::string reason;
    errno = 0;
    if (!OpenPortTrace(options.traceFile, QuotedName(options.traceFile), options.traceLimit, PortTransport,
                       &traced, &reason)) {
        const int error = errno;
        AbandonStartupPort();
        return CannotOpen("trace file " + QuotedName(options.traceFile), reason, TraceFileRemedy(error),
                          message);
    }
    SetPortTransport(traced);
    return STARTUP_OK;
}

void CloseStartupPort() {
    // The seam goes back to the empty bus first, so no access reaches a
    // transport that is being closed.
    SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
    PortCard = PORT_CARD{};
    ClosePortTrace();
    CloseSimPort();
    ClosePortFile();
    CloseComediPort();
    CloseDirectPorts();
    UnlockCard();
}

void AbandonStartupPort() {
    UnlockCard(true);
    CloseStartupPort();
}
