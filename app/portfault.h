// The user is told of a fault at the card's port file or the trace in a
// stop box, in the program's language. The port layer reports the fault in
// the middle of a readout; the box waits until the program is back at its
// message loop, so no sequence is interrupted and no scan runs inside one.
#pragma once

#include "platform/port/port_fault.h"

// The handler to install with SetPortFaultHandler.
void ShowPortFault(const PORT_FAULT& fault);

// The box's text for a fault (UTF-8).
std::string PortFaultText(const PORT_FAULT& fault);

// Drops what is waiting to be shown (at program end).
void ForgetPortFaults();
