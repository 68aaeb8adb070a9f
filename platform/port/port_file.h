// The port-file transport: each access is one byte read or written at the
// offset of the port address, as Linux's /dev/port offers the I/O space.
// A regular file stands in for the I/O space in tests; it must already hold
// every port the card uses and is never grown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port/portio.h"

enum PORT_FILE_RESULT {
    PORT_FILE_OPENED,
    PORT_FILE_UNOPENED,   // open failed; *reason is the system's reason
    PORT_FILE_TOO_SHORT,  // a regular file that ends before lastPort; *reason says by how much
};

// Opens path for reading and writing. name is the path as messages show
// it; lastPort the card's highest port address.
PORT_FILE_RESULT OpenPortFile(const std::string& path, const std::string& name, uint16_t lastPort,
                              PORT_TRANSPORT* transport, std::string* reason);

// Closes the file opened last; its transport must no longer be installed.
void ClosePortFile();
