// What the installed transport reaches, so that the window can tell the
// user whether the readings come from an instrument at all: the simulated
// card, an 8255 at an I/O address, or a Comedi device's 8255 subdevice.
#pragma once

#include <string>

enum PORT_CARD_KIND {
    PORT_CARD_IO_PORTS,  // the card's I/O ports: direct, /dev/port or a port file
    PORT_CARD_SIMULATED, // the simulated card and instrument
    PORT_CARD_COMEDI,    // an 8255 subdevice of a Comedi device
};

struct PORT_CARD {
    PORT_CARD_KIND kind = PORT_CARD_IO_PORTS;
    std::string device;       // the Comedi device node (PORT_CARD_COMEDI)
    unsigned subdevice = 0;   // its 8255 subdevice (PORT_CARD_COMEDI)
};

// Set by start-up along with the transport; the I/O ports until then.
extern PORT_CARD PortCard;
