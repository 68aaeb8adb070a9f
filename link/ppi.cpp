// The 8255 port layer: mode words, the control lines through the port-A
// shadow, the ready bit and the millisecond clock. Every function issues
// exactly the port accesses the handshakes rely on, and no other.
#include "link/ppi.h"

#include "platform/port/clock.h"
#include "platform/port/portio.h"
#include "platform/win/wintypes.h"

uint16_t PpiBase = PPI_DEFAULT_BASE;
uint16_t PortAShadow = 0;

void PpiInit() {
    PortOut(static_cast<uint16_t>(PpiBase + PPI_CONTROL), PPI_MODE_ALL_OUT);
    PortOut(static_cast<uint16_t>(PpiBase + PPI_CONTROL), PPI_MODE_LINK);
    // Port A is zeroed but the shadow keeps its bits: the next line change
    // writes them back (after a readout, LINE_CLOCK rises with LINE_ENABLE).
    PortOut(static_cast<uint16_t>(PpiBase + PPI_PORT_A), 0x00);
}

uint8_t IsScopeReady() {
    return static_cast<uint8_t>(PortIn(static_cast<uint16_t>(PpiBase + PPI_PORT_C)) & STATUS_RFR);
}

uint32_t ElapsedMs() {
    TIMERINFO info{};
    info.dwSize = sizeof(TIMERINFO);  // 12: TimerCount refuses any other size
    // The result is not looked at: with dwSize set as above the record is
    // always filled.
    TimerCount(&info);
    return info.dwmsThisVM;
}
