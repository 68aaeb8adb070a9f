// The card behind the installed transport.
#include "platform/port/port_card.h"

PORT_CARD PortCard;
