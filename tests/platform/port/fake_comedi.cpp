// The fake comedilib: the calls the Comedi transport makes, over
// FakeComedi. Directions are not modelled: the driver keeps a 24-channel
// state as the kernel's 8255 driver does and reads back port B as a count.
#include "tests/platform/port/fake_comedi.h"

#include <comedilib.h>

#include <cerrno>

FAKE_COMEDI FakeComedi;

struct comedi_t_struct {
    unsigned state = 0;  // the channels' output levels
};

namespace {

comedi_t_struct Device;
int Errno = 0;

constexpr unsigned SUBDEVICE = 0;
constexpr unsigned PORT_B_SHIFT = 8;

// The driver's INSN_BITS: the written channels take their bits, then every
// channel is read back.
void RunBits(lsampl_t* data) {
    static unsigned count = 0;
    count = FakeComedi.keepLog ? static_cast<unsigned>(FakeComedi.log.size()) : count + 1;
    if (FakeComedi.keepLog) {
        FakeComedi.log.push_back(FAKE_COMEDI_BITS{data[0], data[1]});
    }
    Device.state = (Device.state & ~data[0]) | (data[1] & data[0]);
    data[1] = (Device.state & ~(0xFFu << PORT_B_SHIFT)) | ((count & 0xFF) << PORT_B_SHIFT);
}

}  // namespace

extern "C" {

comedi_t* comedi_open(const char* /*fn*/) {
    Device = comedi_t_struct{};
    return &Device;
}
int comedi_close(comedi_t* /*it*/) { return 0; }
int comedi_loglevel(int /*loglevel*/) { return 0; }
const char* comedi_strerror(int /*errnum*/) { return "fake failure"; }
int comedi_errno(void) { return Errno; }
int comedi_fileno(comedi_t* /*it*/) { return -1; }
int comedi_get_n_subdevices(comedi_t* /*it*/) { return 1; }
const char* comedi_get_board_name(comedi_t* /*it*/) { return "fake"; }
int comedi_get_subdevice_type(comedi_t* /*it*/, unsigned int /*subdevice*/) { return COMEDI_SUBD_DIO; }
int comedi_get_n_channels(comedi_t* /*it*/, unsigned int /*subdevice*/) { return 24; }
int comedi_dio_config(comedi_t* /*it*/, unsigned int /*subd*/, unsigned int /*chan*/, unsigned int /*dir*/) {
    return 0;
}
int comedi_dio_get_config(comedi_t* /*it*/, unsigned int /*subd*/, unsigned int /*chan*/, unsigned int* dir) {
    *dir = COMEDI_INPUT;
    return 0;
}

int comedi_dio_bitfield2(comedi_t* /*it*/, unsigned int subd, unsigned int writeMask, unsigned int* bits,
                         unsigned int baseChannel) {
    if (subd != SUBDEVICE || baseChannel != 0) {
        ++FakeComedi.badInsns;
    }
    lsampl_t data[2] = {writeMask, *bits};
    RunBits(data);
    *bits = data[1];
    return 0;
}

int comedi_do_insnlist(comedi_t* /*it*/, comedi_insnlist* list) {
    if (FakeComedi.keepLog) {
        FakeComedi.lists.push_back(list->n_insns);
    }
    if (list->n_insns > 65536 || FakeComedi.listFails) {
        Errno = list->n_insns > 65536 ? E2BIG : EIO;
        return -1;
    }
    unsigned ran = 0;
    for (; ran < list->n_insns; ++ran) {
        if (FakeComedi.runsBeforeStop >= 0 && ran == unsigned(FakeComedi.runsBeforeStop)) {
            break;
        }
        comedi_insn& insn = list->insns[ran];
        if (insn.insn != INSN_BITS || insn.n != 2 || insn.subdev != SUBDEVICE || insn.chanspec != 0) {
            ++FakeComedi.badInsns;
        }
        RunBits(insn.data);
    }
    return int(ran);
}

}  // extern "C"
