// The simulated card as a transport: the default, so the program runs on any
// machine. Tests and tools reach the card in use through StartupSimCard.
#pragma once

#include <string>

#include "platform/port/portio.h"
#include "program/startup.h"

class SimCard;

// Makes the card the options describe; its functions go into the seam as
// they are, with no wrapper between, and a readout's runs of passes go to
// it whole.
bool OpenSimPort(const STARTUP_OPTIONS& options, PORT_TRANSPORT* transport, std::string* reason);

// The card made by OpenSimPort, or nullptr when none is open.
SimCard* StartupSimCard();

void CloseSimPort();
