// The simulated card behind the port seam. The option names were checked by
// ParseStartupOptions; they are turned into the card's settings here.
#include "program/startup_sim.h"

#include <memory>

#include "platform/text/quote.h"
#include "sim/sim_card.h"

namespace {

std::unique_ptr<SimCard> Card;

}  // namespace

bool OpenSimPort(const STARTUP_OPTIONS& options, PORT_TRANSPORT* transport, std::string* reason) {
    SIM_SETTINGS settings;
    settings.base = options.base;
    if (!SimParseSignal(options.simSignal, &settings)) {
        *reason = "unknown simulated signal " + QuotedName(options.simSignal);
        return false;
    }
    if (!SimParseState(options.simState, &settings)) {
        *reason = "unknown simulated state " + QuotedName(options.simState);
        return false;
    }
    Card = std::make_unique<SimCard>(settings);
    *transport = PORT_TRANSPORT{SimCardIn, SimCardOut, Card.get(), SimCardPasses};
    return true;
}

SimCard* StartupSimCard() { return Card.get(); }

void CloseSimPort() { Card.reset(); }
