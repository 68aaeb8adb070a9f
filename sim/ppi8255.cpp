// Mode words of the 8255 as the data sheet lays them out. Only mode 0 is
// modelled: the mode bits of groups A and B are taken, the ports behave as
// plain latched outputs or unlatched inputs whatever mode they name.
#include "sim/ppi8255.h"

namespace {

constexpr uint8_t CW_MODE_SET = 0x80;      // bit 7: mode word rather than port-C bit set/reset
constexpr uint8_t CW_A_INPUT = 0x10;       // bit 4: port A input
constexpr uint8_t CW_C_UPPER_INPUT = 0x08; // bit 3: port C bits 4-7 input
constexpr uint8_t CW_B_INPUT = 0x02;       // bit 1: port B input
constexpr uint8_t CW_C_LOWER_INPUT = 0x01; // bit 0: port C bits 0-3 input
constexpr uint8_t CW_BIT_SELECT = 0x0E;    // bits 1-3 of a bit set/reset word: which port-C bit
constexpr uint8_t CW_BIT_SET = 0x01;       // bit 0 of a bit set/reset word: set rather than clear

}  // namespace

void Ppi8255::Control(uint8_t word) {
    if ((word & CW_MODE_SET) != 0) {
        aInput_ = (word & CW_A_INPUT) != 0;
        bInput_ = (word & CW_B_INPUT) != 0;
        cUpperInput_ = (word & CW_C_UPPER_INPUT) != 0;
        cLowerInput_ = (word & CW_C_LOWER_INPUT) != 0;
        // A mode word resets every output latch, whatever the direction.
        latchA_ = 0;
        latchB_ = 0;
        latchC_ = 0;
        return;
    }
    const uint8_t bit = static_cast<uint8_t>(1u << ((word & CW_BIT_SELECT) >> 1));
    if ((word & CW_BIT_SET) != 0) {
        latchC_ = static_cast<uint8_t>(latchC_ | bit);
    } else {
        latchC_ = static_cast<uint8_t>(latchC_ & ~bit);
    }
}
