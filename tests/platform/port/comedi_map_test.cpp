// The 8255 over a Comedi subdevice: control words onto the four blocks'
// directions and the dio_config calls that give the chip the same word,
// port reads and writes onto 24-channel bitfields, and --port's forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port/comedi_map.h"

namespace {

// Runs tables of literal cases through the mapping functions and compares the returned structs
// field by field or whole. Control words are decoded first, and the decoded result then feeds
// either the direction steps or a single port C write. Port bytes travel as a pair of mask and
// bits within 24 channels: A from channel 0, B from 8, C from 16.
constexpr bool IN = true;
constexpr bool OUT = false;

// Takes C low before C high, while the control word holds C high in bit 3 and C low in bit 0. 0x8B
// is 1000 1011: bit 4 clear makes A an output, bits 3, 1 and 0 make C high, B and C low inputs.
PPI_DIRECTIONS Directions(bool a, bool b, bool cLow, bool cHigh) {
    PPI_DIRECTIONS directions;
    directions.input[PPI_BLOCK_A] = a;
    directions.input[PPI_BLOCK_B] = b;
    directions.input[PPI_BLOCK_C_LOW] = cLow;
    directions.input[PPI_BLOCK_C_HIGH] = cHigh;
    return directions;
}

// Bit 7 marks a mode word. Bits 6 and 5 hold group A's mode and bit 2 group B's, so 0xA0, 0xC0 and
// 0x84 differ from 0x80 in the mode alone and must still decode to four outputs.
TEST(ComediControlWord, ModeWordsSetTheFourBlocks) {
    const struct {
        uint8_t word;
        PPI_DIRECTIONS directions;
        bool modeZero;
    } cases[] = {
        {0x80, Directions(OUT, OUT, OUT, OUT), true},  // the link's first word: all outputs
        {0x8B, Directions(OUT, IN, IN, IN), true},     // the link's word: A out, B and C in
        {0x9B, Directions(IN, IN, IN, IN), true},
        {0x90, Directions(IN, OUT, OUT, OUT), true},
        {0x82, Directions(OUT, IN, OUT, OUT), true},
        {0x81, Directions(OUT, OUT, IN, OUT), true},
        {0x88, Directions(OUT, OUT, OUT, IN), true},
        {0xA0, Directions(OUT, OUT, OUT, OUT), false},  // group A in mode 1
        {0xC0, Directions(OUT, OUT, OUT, OUT), false},  // group A in mode 2
        {0x84, Directions(OUT, OUT, OUT, OUT), false},  // group B in mode 1
    };
    for (const auto& c : cases) {
        const PPI_CONTROL_WORD decoded = DecodeControlWord(c.word);
        // A word asking for mode 1 or 2 still counts as a mode word, so modeSet alone does not
        // tell that the mode is 0. The cast prints a number where a uint8_t would print a
        // character.
        EXPECT_TRUE(decoded.modeSet) << int(c.word);
        EXPECT_EQ(decoded.directions, c.directions) << int(c.word);
        EXPECT_EQ(decoded.modeZero, c.modeZero) << int(c.word);
    }
}

TEST(ComediControlWord, BitSetResetWordsWriteOneChannelOfPortC) {
    const struct {
        uint8_t word;
        unsigned bit;
        bool on;
        // Mask first, then bits: switching a line off keeps its mask bit set with a zero value, or
        // the write would leave the channel as it was.
        PPI_BITFIELD field;
    } cases[] = {
        {0x00, 0, false, {0x010000, 0}},
        {0x01, 0, true, {0x010000, 0x010000}},
        {0x09, 4, true, {0x100000, 0x100000}},
        {0x0E, 7, false, {0x800000, 0}},
        {0x0F, 7, true, {0x800000, 0x800000}},
    };
    for (const auto& c : cases) {
        const PPI_CONTROL_WORD decoded = DecodeControlWord(c.word);
        EXPECT_FALSE(decoded.modeSet) << int(c.word);
        EXPECT_EQ(decoded.portCBit, c.bit) << int(c.word);
        EXPECT_EQ(decoded.portCBitOn, c.on) << int(c.word);
        EXPECT_EQ(PpiPortCBitWrite(decoded), c.field) << int(c.word);
    }
}

// A step is a block's first channel and its direction, in ascending order. With a known state just
// the differing blocks appear: going from 0x8B to 0x80 skips A, already an output. An unchanged
// word still yields one step, on channel 0.
TEST(ComediControlWord, ConfigStepsEndWithTheChipHoldingTheWord) {
    const PPI_DIRECTIONS allIn = Directions(IN, IN, IN, IN);
    const PPI_DIRECTIONS allOut = Directions(OUT, OUT, OUT, OUT);
    const PPI_DIRECTIONS link = Directions(OUT, IN, IN, IN);
    const struct {
        const char* name;
        PPI_DIRECTIONS now;
        bool known;
        PPI_DIRECTIONS wanted;
        std::vector<PPI_CONFIG_STEP> steps;
    } cases[] = {
        {"unknown: every block", link, false, link, {{0, OUT}, {8, IN}, {16, IN}, {20, IN}}},
        {"0x80 after 0x8B", link, true, allOut, {{8, OUT}, {16, OUT}, {20, OUT}}},
        {"0x8B after 0x80", allOut, true, link, {{8, IN}, {16, IN}, {20, IN}}},
        {"0x80 after reset", allIn, true, allOut, {{0, OUT}, {8, OUT}, {16, OUT}, {20, OUT}}},
        {"the same word again: written once more", link, true, link, {{0, OUT}}},
        {"one half of C", link, true, Directions(OUT, IN, OUT, IN), {{16, OUT}}},
    };
    for (const auto& c : cases) {
        // The function is told no array size, so there must be room for one step per block.
        PPI_CONFIG_STEP steps[PPI_BLOCK_COUNT];
        const int count = PpiConfigSteps(c.now, c.known, c.wanted, steps);
        // Comparing vectors checks the count as well as the steps; entries past count are not
        // looked at.
        EXPECT_EQ(std::vector<PPI_CONFIG_STEP>(steps, steps + count), c.steps) << c.name;
    }
}

TEST(ComediBitfield, PortsMapOntoTheirEightChannels) {
    const struct {
        uint16_t offset;
        bool isPort;
        unsigned shift;
    } shifts[] = {{0, true, 0}, {1, true, 8}, {2, true, 16}, {3, false, 0}, {4, false, 0}, {0xFFFF, false, 0}};
    for (const auto& c : shifts) {
        // 99 is no port's shift, so a call that returns true without storing one fails below.
        // After false the value is not examined.
        unsigned shift = 99;
        EXPECT_EQ(PpiPortShift(c.offset, &shift), c.isPort) << c.offset;
        if (c.isPort) {
            EXPECT_EQ(shift, c.shift) << c.offset;
        }
    }
    // The mask covers all eight channels even for value 0, so zeros are written too: 0x5A at shift
    // 8 becomes 0x5A00 under mask 0xFF00.
    const struct {
        unsigned shift;
        uint8_t value;
        PPI_BITFIELD field;
    } writes[] = {
        {0, 0x0A, {0x0000FF, 0x00000A}},
        {0, 0x00, {0x0000FF, 0x000000}},
        {8, 0x5A, {0x00FF00, 0x005A00}},
        {16, 0xFF, {0xFF0000, 0xFF0000}},
    };
    for (const auto& c : writes) {
        EXPECT_EQ(PpiPortWrite(c.shift, c.value), c.field) << c.shift << " " << int(c.value);
    }
    const unsigned bits = 0x105A06;  // C 0x10 (RFR), B 0x5a, A 0x06
    EXPECT_EQ(PpiPortRead(0, bits), 0x06);
    EXPECT_EQ(PpiPortRead(8, bits), 0x5A);
    EXPECT_EQ(PpiPortRead(16, bits), 0x10);
    // Shifting down by 16 leaves 0xFF10, which must be cut to eight bits.
    EXPECT_EQ(PpiPortRead(16, 0xFF105A06u), 0x10);  // channels beyond the 24 are not the port's
}

// Recognising the form and parsing it are separate answers: "comedi:" is recognised but invalid,
// "comedi0" is neither. A device must begin with a slash, and a subdevice of 256 is refused.
// subdeviceGiven tells an explicit ":0" from no subdevice, as both give 0.
TEST(ComediPortForm, TheThreeFormsAndNothingElse) {
    const struct {
        const char* port;
        bool comedi;
        bool valid;
        const char* device;
        unsigned subdevice;
        bool subdeviceGiven;
    } cases[] = {
        {"comedi", true, true, "", 0, false},
        {"comedi:/dev/comedi0", true, true, "/dev/comedi0", 0, false},
        {"comedi:/dev/comedi3:2", true, true, "/dev/comedi3", 2, true},
        {"comedi:/dev/comedi0:0", true, true, "/dev/comedi0", 0, true},
        {"comedi:", true, false, "", 0, false},
        {"comedi:dev/comedi0", true, false, "", 0, false},
        {"comedi:/dev/comedi0:", true, false, "", 0, false},
        {"comedi:/dev/comedi0:x", true, false, "", 0, false},
        {"comedi:/dev/comedi0:-1", true, false, "", 0, false},
        {"comedi:/dev/comedi0:256", true, false, "", 0, false},
        {"comedi:/dev/comedi0:1:2", true, false, "", 0, false},
        {"comedi0", false, false, "", 0, false},
        {"/dev/comedi0", false, false, "", 0, false},
        {"direct", false, false, "", 0, false},
    };
    for (const auto& c : cases) {
        // A fresh form for each case keeps an earlier device or subdevice from passing as this
        // one's.
        COMEDI_PORT_FORM form;
        EXPECT_EQ(IsComediPortForm(c.port), c.comedi) << c.port;
        EXPECT_EQ(ParseComediPortForm(c.port, &form), c.valid) << c.port;
        if (c.valid) {
            EXPECT_EQ(form.device, c.device) << c.port;
            EXPECT_EQ(form.subdevice, c.subdevice) << c.port;
            EXPECT_EQ(form.subdeviceGiven, c.subdeviceGiven) << c.port;
        }
    }
}

}  // namespace
