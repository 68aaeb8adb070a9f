// The port-file transport: each access is one byte read or written at the
// offset of the port address, as Linux's /dev/port offers the I/O space.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port/portio.h"

// Opens path for reading and writing. On failure returns false with the
// system's reason in *reason (errno text), and errno as the failed call left it.
bool OpenPortFile(const std::string& path, PORT_TRANSPORT* transport, std::string* reason);

// Closes the file opened last; its transport must no longer be installed.
void ClosePortFile();
