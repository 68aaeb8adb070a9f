// The Comedi transport: the card's 8255 reached through the kernel's
// data-acquisition drivers and comedilib, as an 8255 subdevice of 24
// channels on /dev/comediN. The device node belongs to the group iocard,
// so the program needs no special right at all. The program's accesses
// keep their port addresses (base to base + 3) above the seam.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port/comedi_map.h"
#include "platform/port/portio.h"

// Opens the subdevice the form names (the first device with an 8255
// subdevice when it names none, the first such subdevice of the device when
// it gives no number). *device and *subdevice say which was opened, or for
// a failure which device failed (empty when none exists). On failure
// returns false with the reason in *reason and what to do in *remedy.
bool OpenComediPort(const COMEDI_PORT_FORM& form, uint16_t base, PORT_TRANSPORT* transport,
                    std::string* device, unsigned* subdevice, std::string* reason, std::string* remedy);

// The open device's file descriptor (for its lock); -1 when none is open.
int ComediPortFd();

// Closes the device; its transport must no longer be installed.
void CloseComediPort();
