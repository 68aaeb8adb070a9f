// The 8255 register map over Comedi's channel numbering. The bits of a mode
// word are the data sheet's: D4 port A input, D3 port C upper input, D1 port
// B input, D0 port C lower input; D6-D5 and D2 the modes of groups A and B.
#include "platform/port/comedi_map.h"

#include <cstdlib>

namespace {

constexpr uint8_t CW_MODE_SET = 0x80;      // D7: a mode word, not a bit set/reset
constexpr uint8_t CW_A_INPUT = 0x10;       // D4
constexpr uint8_t CW_C_HIGH_INPUT = 0x08;  // D3
constexpr uint8_t CW_B_INPUT = 0x02;       // D1
constexpr uint8_t CW_C_LOW_INPUT = 0x01;   // D0
constexpr uint8_t CW_MODES = 0x64;         // D6-D5 group A's mode, D2 group B's
constexpr uint8_t CW_BIT_SELECT = 0x0E;    // D3-D1 of a bit set/reset: the bit of port C
constexpr uint8_t CW_BIT_ON = 0x01;        // D0 of a bit set/reset

constexpr unsigned PORT_C_SHIFT = 16;      // port C's first channel
constexpr unsigned BYTE_MASK = 0xFF;
constexpr unsigned SUBDEVICE_MAX = 255;    // far beyond any board's count
constexpr const char* COMEDI = "comedi";

}  // namespace

PPI_CONTROL_WORD DecodeControlWord(uint8_t word) {
    PPI_CONTROL_WORD decoded;
    decoded.modeSet = (word & CW_MODE_SET) != 0;
    if (!decoded.modeSet) {
        decoded.portCBit = (word & CW_BIT_SELECT) >> 1;
        decoded.portCBitOn = (word & CW_BIT_ON) != 0;
        return decoded;
    }
    decoded.directions.input[PPI_BLOCK_A] = (word & CW_A_INPUT) != 0;
    decoded.directions.input[PPI_BLOCK_B] = (word & CW_B_INPUT) != 0;
    decoded.directions.input[PPI_BLOCK_C_LOW] = (word & CW_C_LOW_INPUT) != 0;
    decoded.directions.input[PPI_BLOCK_C_HIGH] = (word & CW_C_HIGH_INPUT) != 0;
    decoded.modeZero = (word & CW_MODES) == 0;
    return decoded;
}

int PpiConfigSteps(const PPI_DIRECTIONS& now, bool known, const PPI_DIRECTIONS& wanted,
                   PPI_CONFIG_STEP steps[PPI_BLOCK_COUNT]) {
    int count = 0;
    for (int block = 0; block < PPI_BLOCK_COUNT; ++block) {
        if (!known || now.input[block] != wanted.input[block]) {
            steps[count++] = PPI_CONFIG_STEP{PPI_BLOCK_CHANNEL[block], wanted.input[block]};
        }
    }
    if (count == 0) {
        steps[count++] = PPI_CONFIG_STEP{PPI_BLOCK_CHANNEL[PPI_BLOCK_A], wanted.input[PPI_BLOCK_A]};
    }
    return count;
}

bool PpiPortShift(uint16_t offset, unsigned* shift) {
    if (offset > 2) {
        return false;
    }
    *shift = 8u * offset;
    return true;
}

PPI_BITFIELD PpiPortWrite(unsigned shift, uint8_t value) {
    return PPI_BITFIELD{BYTE_MASK << shift, unsigned(value) << shift};
}

uint8_t PpiPortRead(unsigned shift, unsigned bits) { return static_cast<uint8_t>((bits >> shift) & BYTE_MASK); }

PPI_BITFIELD PpiPortCBitWrite(const PPI_CONTROL_WORD& word) {
    const unsigned channel = 1u << (PORT_C_SHIFT + word.portCBit);
    return PPI_BITFIELD{channel, word.portCBitOn ? channel : 0u};
}

bool IsComediPortForm(const std::string& port) {
    return port == COMEDI || port.rfind(std::string(COMEDI) + ":", 0) == 0;
}

bool ParseComediPortForm(const std::string& port, COMEDI_PORT_FORM* form) {
    *form = COMEDI_PORT_FORM{};
    if (port == COMEDI) {
        return true;
    }
    if (!IsComediPortForm(port)) {
        return false;
    }
    const std::string rest = port.substr(std::string(COMEDI).size() + 1);
    const size_t colon = rest.find(':');
    const std::string device = rest.substr(0, colon);
    if (device.size() < 2 || device[0] != '/') {
        return false;
    }
    if (colon != std::string::npos) {
        const std::string number = rest.substr(colon + 1);
        if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const unsigned long subdevice = std::strtoul(number.c_str(), nullptr, 10);
        if (subdevice > SUBDEVICE_MAX) {
            return false;
        }
        form->subdevice = static_cast<unsigned>(subdevice);
        form->subdeviceGiven = true;
    }
    form->device = device;
    return true;
}
