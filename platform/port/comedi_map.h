// How the 8255's four registers map onto a Comedi 8255 subdevice: its 24
// channels are port A (0-7), port B (8-15) and port C (16-23), a control
// word becomes the direction of four channel blocks, and a port read or
// write becomes one bitfield of the 24 channels. Pure arithmetic, so that
// every mapping is checked without a device.
#pragma once

#include <cstdint>
#include <string>

constexpr unsigned PPI_CHANNELS = 24;  // channels of an 8255 subdevice

// The four blocks whose direction one control word sets.
enum PPI_BLOCK { PPI_BLOCK_A, PPI_BLOCK_B, PPI_BLOCK_C_LOW, PPI_BLOCK_C_HIGH, PPI_BLOCK_COUNT };

// The first channel of each block: Comedi sets a whole block's direction
// through any one of its channels.
constexpr unsigned PPI_BLOCK_CHANNEL[PPI_BLOCK_COUNT] = {0, 8, 16, 20};

struct PPI_DIRECTIONS {
    bool input[PPI_BLOCK_COUNT] = {true, true, true, true};  // an 8255 after reset: all inputs
    bool operator==(const PPI_DIRECTIONS&) const = default;
};

// What a byte written to the control register asks for.
struct PPI_CONTROL_WORD {
    bool modeSet = false;        // bit 7 set: a mode word; clear: one bit of port C set or reset
    PPI_DIRECTIONS directions;   // a mode word's direction of each block
    bool modeZero = false;       // a mode word for mode 0 in both groups, the only mode Comedi sets
    unsigned portCBit = 0;       // a bit set/reset word's bit of port C (0-7)
    bool portCBitOn = false;     // and whether it is set
};

PPI_CONTROL_WORD DecodeControlWord(uint8_t word);

// The comedi_dio_config calls that take the blocks from now to wanted, in
// block order: the blocks whose direction changes, and when none does,
// block A again, since each call writes the control word to the chip and the
// chip must get it every time the program writes one (a mode word clears
// the output latches). known: whether now is what the chip holds; when it
// is not, every block is set.
struct PPI_CONFIG_STEP {
    unsigned channel;
    bool input;
    bool operator==(const PPI_CONFIG_STEP&) const = default;
};
int PpiConfigSteps(const PPI_DIRECTIONS& now, bool known, const PPI_DIRECTIONS& wanted,
                   PPI_CONFIG_STEP steps[PPI_BLOCK_COUNT]);

// A port read or write as comedi_dio_bitfield2 of channels 0-23.
struct PPI_BITFIELD {
    unsigned writeMask;  // the channels written
    unsigned bits;       // their values
    bool operator==(const PPI_BITFIELD&) const = default;
};

// The first channel of the port at register offset 0 (A), 1 (B) or 2 (C);
// false for the control register (3) and anything beyond the card.
bool PpiPortShift(uint16_t offset, unsigned* shift);

PPI_BITFIELD PpiPortWrite(unsigned shift, uint8_t value);
uint8_t PpiPortRead(unsigned shift, unsigned bits);
// A bit set/reset word: the one channel of port C it writes.
PPI_BITFIELD PpiPortCBitWrite(const PPI_CONTROL_WORD& word);

// --port's Comedi forms: "comedi" (the first device with an 8255
// subdevice), "comedi:DEVICE" and "comedi:DEVICE:SUBDEVICE", DEVICE an
// absolute path such as /dev/comedi0, SUBDEVICE decimal.
struct COMEDI_PORT_FORM {
    std::string device;         // empty: the first device that has one
    unsigned subdevice = 0;
    bool subdeviceGiven = false;
};
bool IsComediPortForm(const std::string& port);  // names Comedi at all: "comedi" or "comedi:..."
bool ParseComediPortForm(const std::string& port, COMEDI_PORT_FORM* form);
