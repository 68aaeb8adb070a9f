// The port-file transport: each access is one byte read or written at the
// offset of the port address, as Linux's /dev/port offers the I/O space.
// A regular file stands in for the I/O space in tests; it must already hold
// every port the card uses and is never grown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port/portio.h"

// Opens path for reading and writing. name is the path as messages show
// it; lastPort the card's highest port address. On failure returns false
// with the system's reason in *reason and errno as the failed call left
// it, or errno 0 for a regular file that ends before lastPort (*reason then
// gives its size and the size needed).
bool OpenPortFile(const std::string& path, const std::string& name, uint16_t lastPort,
                  PORT_TRANSPORT* transport, std::string* reason);

// Closes the file opened last; its transport must no longer be installed.
void ClosePortFile();
