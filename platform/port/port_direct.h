// The direct transport: x86 IN and OUT instructions on the card's four
// ports after the kernel has granted them with ioperm. Linux on x86 only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port/portio.h"

// False where the instructions do not exist.
bool DirectPortsSupported();

// Asks for ports base..base+3. On failure returns false with the system's
// reason (or why the platform cannot do it) in *reason and in *remedy how
// the user can get access or what to use instead.
bool OpenDirectPorts(uint16_t base, PORT_TRANSPORT* transport, std::string* reason, std::string* remedy);

// This program's own path, as the setcap advice must name it.
std::string ExecutablePath();

// Gives the ports back.
void CloseDirectPorts();
