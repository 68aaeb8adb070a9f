// Port accesses carried by comedilib. A control word sets the direction of
// the four channel blocks with comedi_dio_config, each call of which makes
// the kernel's 8255 driver write the chip a mode-0 control word; the last
// call leaves the chip with the program's own. A read or write of port A, B
// or C is one comedi_dio_bitfield2 of the 24 channels, and a readout's run
// of clock passes the same accesses as INSN_BITS instructions in lists of
// comedi_do_insnlist: one system call for thousands of accesses. A failure
// during a run is a port fault, as for the port file, and a failed read
// gives 0x00.
#include "platform/port/port_comedi.h"

#include <comedilib.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <sys/stat.h>

#include "platform/port/port_fault.h"
#include "platform/text/quote.h"

namespace {

constexpr int COMEDI_DEVICE_COUNT = 16;      // /dev/comedi0 to /dev/comedi15, the kernel's legacy minors
constexpr uint16_t PPI_CONTROL_OFFSET = 3;   // the control register, from the base
constexpr uint8_t FAILED_READ_VALUE = 0x00;  // no ready bit, no data
constexpr uint8_t UNREADABLE_VALUE = 0xFF;   // the control register, or a port beyond the card: the bus floats
constexpr int LIST_MAX_INSNS = 65536;       // instructions the kernel takes in one list (its MAX_INSNS)
constexpr unsigned BITS_SAMPLES = 2;        // an INSN_BITS instruction's data: the write mask, then the bits

// The card's own base goes into comedi_config, as its jumpers set it.
std::string AttachRemedy(uint16_t base) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", base);
    return std::string("Attach the card's 8255 to a Comedi device: for an ISA card at ") + hex +
           ", as root, modprobe comedi comedi_num_legacy_minors=4 && modprobe 8255 && comedi_config /dev/comedi0 "
           "8255 " + hex + " (at every boot: man " + PortMessageProgram() + " shows how); a PCI or PCIe 8255 "
           "board's own Comedi driver attaches it when it loads. comedi_board_info lists a device's subdevices.";
}
const char* const GROUP_REMEDY =
    "Join the group iocard, which owns /dev/comedi* (sudo usermod -aG iocard $USER), then log out and in "
    "again.";

struct COMEDI_PORT {
    comedi_t* device = nullptr;
    unsigned subdevice = 0;
    uint16_t base = 0;
    std::string name;  // as messages show it
    PPI_DIRECTIONS directions;
    bool directionsKnown = false;
    PORT_FAULT_LATCH fault;
    // A run's instructions and their data, kept from run to run.
    std::vector<comedi_insn> insns;
    std::vector<lsampl_t> data;
};

COMEDI_PORT Open;

int LastError() {
    const int error = comedi_errno();
    return error != 0 ? error : EIO;
}

// errno values are the system's own; comedilib's own codes lie above them.
std::string ErrorText(int error) { return comedi_strerror(error); }

// A failed access, with comedilib's reason: its own code or the system's.
void Failed(COMEDI_PORT* port, bool isOut, uint16_t address) {
    const int error = LastError();
    LatchPortFault(&port->fault, port->name.c_str(), isOut, address, error, comedi_strerror(error));
}

bool Bitfield(COMEDI_PORT* port, unsigned writeMask, unsigned* bits) {
    return comedi_dio_bitfield2(port->device, port->subdevice, writeMask, bits, 0) >= 0;
}

uint8_t ComediIn(void* context, uint16_t address) {
    auto* port = static_cast<COMEDI_PORT*>(context);
    unsigned shift = 0;
    if (!PpiPortShift(static_cast<uint16_t>(address - port->base), &shift)) {
        return UNREADABLE_VALUE;
    }
    unsigned bits = 0;
    if (!Bitfield(port, 0, &bits)) {
        Failed(port, false, address);
        return FAILED_READ_VALUE;
    }
    ReleasePortFault(&port->fault, false, address);
    return PpiPortRead(shift, bits);
}

// Sends the count instructions in lists the kernel takes; returns how many
// ran. The kernel runs a list under the device's lock and gives no count
// with an error, so whatever refuses an instruction refuses the list's
// first: a list that fails counts as none run.
int SendInsns(COMEDI_PORT* port, comedi_insn* insns, int count) {
    int done = 0;
    while (done < count) {
        const int size = count - done < LIST_MAX_INSNS ? count - done : LIST_MAX_INSNS;
        comedi_insnlist list{static_cast<unsigned>(size), insns + done};
        const int ran = comedi_do_insnlist(port->device, &list);
        if (ran <= 0) {
            break;
        }
        done += ran < size ? ran : size;
        if (ran < size) {
            break;
        }
    }
    return done;
}

// A run of clock passes on two of the chip's data ports as INSN_BITS
// instructions, which write and read exactly as comedi_dio_bitfield2 does.
// Returns the accesses made; the seam makes the rest (after a short
// count, or a failure that each access then reports on its own).
int ComediPasses(void* context, const PORT_CLOCK_PASSES& run) {
    auto* port = static_cast<COMEDI_PORT*>(context);
    unsigned shiftA = 0;
    unsigned shiftB = 0;
    const int count = PortClockAccesses(run);
    if (count == 0 || !PpiPortShift(static_cast<uint16_t>(run.portA - port->base), &shiftA) ||
        !PpiPortShift(static_cast<uint16_t>(run.portB - port->base), &shiftB)) {
        return 0;
    }
    port->insns.resize(size_t(count));
    port->data.resize(size_t(count) * BITS_SAMPLES);
    int n = 0;
    VisitClockAccesses(run, 0, count, [port, shiftA, &n](const PORT_CLOCK_ACCESS& access) {
        const PPI_BITFIELD field = access.isOut ? PpiPortWrite(shiftA, access.value) : PPI_BITFIELD{0, 0};
        lsampl_t* data = &port->data[size_t(n) * BITS_SAMPLES];
        data[0] = field.writeMask;
        data[1] = field.bits;
        comedi_insn& insn = port->insns[size_t(n)];
        insn = comedi_insn{};
        insn.insn = INSN_BITS;
        insn.n = BITS_SAMPLES;
        insn.data = data;
        insn.subdev = port->subdevice;
        insn.chanspec = CR_PACK(0, 0, 0);
        ++n;
    });
    const int done = SendInsns(port, port->insns.data(), count);
    n = 0;
    bool read = false;
    VisitClockAccesses(run, 0, done, [port, shiftB, &n, &read](const PORT_CLOCK_ACCESS& access) {
        if (!access.isOut) {
            *access.sample = PpiPortRead(shiftB, port->data[size_t(n) * BITS_SAMPLES + 1]);
            read = true;
        }
        ++n;
    });
    // The accesses that ran succeeded, as each would have on its own.
    if (done > 0) {
        ReleasePortFault(&port->fault, true, run.portA);
    }
    if (read) {
        ReleasePortFault(&port->fault, false, run.portB);
    }
    return done;
}

bool WriteControlWord(COMEDI_PORT* port, uint8_t value) {
    const PPI_CONTROL_WORD word = DecodeControlWord(value);
    if (!word.modeSet) {
        PPI_BITFIELD field = PpiPortCBitWrite(word);
        return Bitfield(port, field.writeMask, &field.bits);
    }
    PPI_CONFIG_STEP steps[PPI_BLOCK_COUNT];
    const int count = PpiConfigSteps(port->directions, port->directionsKnown, word.directions, steps);
    for (int i = 0; i < count; ++i) {
        if (comedi_dio_config(port->device, port->subdevice, steps[i].channel,
                              steps[i].input ? COMEDI_INPUT : COMEDI_OUTPUT) < 0) {
            port->directionsKnown = false;
            return false;
        }
    }
    port->directions = word.directions;
    port->directionsKnown = true;
    return true;
}

void ComediOut(void* context, uint16_t address, uint8_t value) {
    auto* port = static_cast<COMEDI_PORT*>(context);
    const uint16_t offset = static_cast<uint16_t>(address - port->base);
    unsigned shift = 0;
    bool written = true;
    if (offset == PPI_CONTROL_OFFSET) {
        written = WriteControlWord(port, value);
    } else if (PpiPortShift(offset, &shift)) {
        PPI_BITFIELD field = PpiPortWrite(shift, value);
        written = Bitfield(port, field.writeMask, &field.bits);
    } else {
        return;  // beyond the card: nothing there
    }
    if (!written) {
        Failed(port, true, address);
        return;
    }
    ReleasePortFault(&port->fault, true, address);
}

bool Is8255Subdevice(comedi_t* device, unsigned subdevice) {
    return comedi_get_subdevice_type(device, subdevice) == COMEDI_SUBD_DIO &&
           comedi_get_n_channels(device, subdevice) == int(PPI_CHANNELS);
}

// The first 8255 subdevice of the device; false when it has none.
bool Find8255Subdevice(comedi_t* device, unsigned* subdevice) {
    const int count = comedi_get_n_subdevices(device);
    for (int i = 0; i < count; ++i) {
        if (Is8255Subdevice(device, unsigned(i))) {
            *subdevice = unsigned(i);
            return true;
        }
    }
    return false;
}

// The directions the chip holds, when the driver can say.
void QueryDirections(COMEDI_PORT* port) {
    port->directionsKnown = true;
    for (int block = 0; block < PPI_BLOCK_COUNT; ++block) {
        unsigned direction = 0;
        if (comedi_dio_get_config(port->device, port->subdevice, PPI_BLOCK_CHANNEL[block], &direction) < 0) {
            port->directionsKnown = false;
            return;
        }
        port->directions.input[block] = direction == COMEDI_INPUT;
    }
}

// Why a device could not be opened, and what to do.
void OpenProblem(int error, uint16_t base, std::string* reason, std::string* remedy) {
    *reason = ErrorText(error);
    if (error == EACCES || error == EPERM) {
        *remedy = GROUP_REMEDY;
    } else if (error == ENODEV || error == ENOENT || error == ENXIO) {
        *reason += error == ENODEV ? " (no board is attached to it)" : "";
        *remedy = AttachRemedy(base);
    } else {
        *remedy = "Check that it is a Comedi device (comedi_board_info names its board), or use --port sim.";
    }
}

// Opens path and finds its 8255 subdevice (the one given, or the first).
// On failure returns nullptr with the reason and the remedy.
comedi_t* OpenDevice(const std::string& path, const COMEDI_PORT_FORM& form, uint16_t base, unsigned* subdevice,
                     std::string* reason, std::string* remedy) {
    comedi_t* device = comedi_open(path.c_str());
    if (device == nullptr) {
        OpenProblem(LastError(), base, reason, remedy);
        return nullptr;
    }
    if (form.subdeviceGiven ? Is8255Subdevice(device, form.subdevice) : Find8255Subdevice(device, subdevice)) {
        if (form.subdeviceGiven) {
            *subdevice = form.subdevice;
        }
        return device;
    }
    const std::string board = comedi_get_board_name(device) != nullptr ? comedi_get_board_name(device) : "?";
    *reason = form.subdeviceGiven
                  ? "its subdevice " + std::to_string(form.subdevice) + " (board " + board +
                        ") is not an 8255 of 24 digital channels"
                  : "its board " + board + " has no 8255 subdevice of 24 digital channels";
    *remedy = std::string(form.subdeviceGiven ? "Name the 8255 subdevice (comedi_board_info lists them), or "
                                              : "") + AttachRemedy(base);
    comedi_close(device);
    return nullptr;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

bool OpenComediPort(const COMEDI_PORT_FORM& form, uint16_t base, PORT_TRANSPORT* transport,
                    std::string* device, unsigned* subdevice, std::string* reason, std::string* remedy) {
    CloseComediPort();
    comedi_loglevel(0);  // the failures are told here, with their remedy
    comedi_t* opened = nullptr;
    *subdevice = form.subdevice;
    if (!form.device.empty()) {
        *device = form.device;
        opened = OpenDevice(form.device, form, base, subdevice, reason, remedy);
    } else {
        // The first device with an 8255; the first failure is what is told.
        device->clear();
        std::string firstReason;
        std::string firstRemedy;
        std::string firstDevice;
        for (int n = 0; n < COMEDI_DEVICE_COUNT && opened == nullptr; ++n) {
            const std::string path = "/dev/comedi" + std::to_string(n);
            if (!Exists(path)) {
                continue;
            }
            opened = OpenDevice(path, form, base, subdevice, reason, remedy);
            if (opened != nullptr) {
                *device = path;
            } else if (firstDevice.empty()) {
                firstDevice = path;
                firstReason = *reason;
                firstRemedy = *remedy;
            }
        }
        if (opened == nullptr && firstDevice.empty()) {
            *reason = "there is no Comedi device (no /dev/comedi0 to /dev/comedi15)";
            *remedy = AttachRemedy(base);
        } else if (opened == nullptr) {
            *device = firstDevice;
            *reason = firstReason;
            *remedy = firstRemedy;
        }
    }
    if (opened == nullptr) {
        return false;
    }
    // comedilib opens the device without O_CLOEXEC: no program this one
    // starts may hold the card.
    const int fd = comedi_fileno(opened);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    Open.device = opened;
    Open.subdevice = *subdevice;
    Open.base = base;
    Open.name = QuotedName(*device);
    Open.fault = PORT_FAULT_LATCH{};
    QueryDirections(&Open);
    *transport = PORT_TRANSPORT{ComediIn, ComediOut, &Open, ComediPasses};
    return true;
}

int ComediPortFd() { return Open.device != nullptr ? comedi_fileno(Open.device) : -1; }

void CloseComediPort() {
    if (Open.device != nullptr) {
        comedi_close(Open.device);
    }
    Open.device = nullptr;
    Open.name.clear();
    Open.insns = {};
    Open.data = {};
}
