// An Intel 8255 in mode 0: three latches and the direction of each port as
// the last mode word set it. Reading an input port gives what the outside
// drives; writing one changes only its latch.
#pragma once

#include <cstdint>

class Ppi8255 {
public:
    // Power-on state: mode word 0x9B, every port an input.
    Ppi8255() { Control(MODE_POWER_ON); }

    // A mode word (bit 7 set) sets the directions and clears the output
    // latches; a word with bit 7 clear sets or clears one bit of port C.
    void Control(uint8_t word);

    void WriteA(uint8_t value) { latchA_ = value; }
    void WriteB(uint8_t value) { latchB_ = value; }
    void WriteC(uint8_t value) { latchC_ = value; }

    uint8_t ReadA(uint8_t driven) const { return aInput_ ? driven : latchA_; }
    uint8_t ReadB(uint8_t driven) const { return bInput_ ? driven : latchB_; }
    // Each half of port C on its own: input halves show what is driven.
    uint8_t ReadC(uint8_t driven) const {
        const uint8_t upper = cUpperInput_ ? driven : latchC_;
        const uint8_t lower = cLowerInput_ ? driven : latchC_;
        return static_cast<uint8_t>((upper & 0xF0) | (lower & 0x0F));
    }

    bool AIsOutput() const { return !aInput_; }
    bool BIsOutput() const { return !bInput_; }
    // Port A's pins as the outside sees them: the latch while A is an
    // output, nothing driven (all low) while it is an input.
    uint8_t PinsA() const { return aInput_ ? 0 : latchA_; }

private:
    static constexpr uint8_t MODE_POWER_ON = 0x9B;  // mode 0, all ports inputs

    uint8_t latchA_ = 0;
    uint8_t latchB_ = 0;
    uint8_t latchC_ = 0;
    bool aInput_ = true;
    bool bInput_ = true;
    bool cUpperInput_ = true;
    bool cLowerInput_ = true;
};
