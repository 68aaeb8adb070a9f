// A comedilib of the tests' own: one device with one 8255 subdevice whose
// driver runs every INSN_BITS, from comedi_dio_bitfield2 or from a list,
// onto a log. A read's port B is the number of instructions run before it,
// so every read tells where in the sequence it came.
#pragma once

#include <vector>

struct FAKE_COMEDI_BITS {
    unsigned writeMask;
    unsigned bits;  // as written; a read gives back the channels' levels
    bool operator==(const FAKE_COMEDI_BITS&) const = default;
};

struct FAKE_COMEDI {
    std::vector<FAKE_COMEDI_BITS> log;  // every instruction the driver ran, in order
    std::vector<unsigned> lists;        // the size of each list sent, in order
    int runsBeforeStop = -1;            // a list stops short after this many of its instructions (-1: never)
    bool listFails = false;             // a list fails (-1, EIO) before running any
    int badInsns = 0;                   // instructions that were not INSN_BITS of 2 samples on subdevice 0
    bool keepLog = true;                // false: the log and the lists stay empty (for benchmarks)
};

extern FAKE_COMEDI FakeComedi;
