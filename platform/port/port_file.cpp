// Port accesses carried by pread and pwrite of one byte at the port's
// address. A failure during a run cannot be handed up through the seam (the
// handshakes report nothing and keep their steps), so it is reported as a
// port fault: once, and again only after the access that failed has
// succeeded, so a file that stays broken does not repeat itself on every
// AutoScan tick. A read that fails gives 0x00: a status port that cannot be
// read must not show the instrument's ready bit.
#include "platform/port/port_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/port/port_fault.h"

namespace {

constexpr uint8_t FAILED_READ_VALUE = 0x00;  // no ready bit, no data

struct PORT_FILE {
    int fd = -1;
    bool regular = false;  // a stand-in file: never written past its end
    std::string name;      // as messages show it
    PORT_FAULT_LATCH fault;
};

PORT_FILE OpenFile;

void Failed(PORT_FILE* file, bool isOut, uint16_t port, int error) {
    LatchPortFault(&file->fault, file->name.c_str(), isOut, port, error);
}

void Succeeded(PORT_FILE* file, bool isOut, uint16_t port) { ReleasePortFault(&file->fault, isOut, port); }

// A regular file reaches a port when it holds the byte at its address; a
// device has no size, and its driver says what it reaches.
bool Reaches(const PORT_FILE* file, uint16_t port, int* error) {
    if (!file->regular) {
        return true;
    }
    struct stat status {};
    if (fstat(file->fd, &status) != 0) {
        *error = errno;
        return false;
    }
    *error = PORT_FAULT_END_OF_FILE;
    return status.st_size > static_cast<off_t>(port);
}

uint8_t PortFileIn(void* context, uint16_t port) {
    auto* file = static_cast<PORT_FILE*>(context);
    uint8_t value = 0;
    const ssize_t n = pread(file->fd, &value, 1, static_cast<off_t>(port));
    if (n != 1) {
        Failed(file, false, port, n == 0 ? PORT_FAULT_END_OF_FILE : errno);
        return FAILED_READ_VALUE;
    }
    Succeeded(file, false, port);
    return value;
}

void PortFileOut(void* context, uint16_t port, uint8_t value) {
    auto* file = static_cast<PORT_FILE*>(context);
    int error = PORT_FAULT_END_OF_FILE;
    if (!Reaches(file, port, &error)) {
        Failed(file, true, port, error);
        return;
    }
    const ssize_t n = pwrite(file->fd, &value, 1, static_cast<off_t>(port));
    if (n != 1) {
        Failed(file, true, port, n == 0 ? PORT_FAULT_END_OF_FILE : errno);
        return;
    }
    Succeeded(file, true, port);
}

}  // namespace

bool OpenPortFile(const std::string& path, const std::string& name, uint16_t lastPort,
                  PORT_TRANSPORT* transport, std::string* reason) {
    ClosePortFile();
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        *reason = std::strerror(error);
        errno = error;  // the caller's advice depends on it
        return false;
    }
    const bool regular = S_ISREG(status.st_mode);
    const off_t needed = static_cast<off_t>(lastPort) + 1;
    if (regular && status.st_size < needed) {
        *reason = "it holds " + std::to_string(status.st_size) + " bytes, and the card's last port needs " +
                  std::to_string(needed) + "; a port file is never grown";
        close(fd);
        errno = 0;
        return false;
    }
    OpenFile.fd = fd;
    OpenFile.regular = regular;
    OpenFile.name = name;
    OpenFile.fault = PORT_FAULT_LATCH{};
    *transport = PORT_TRANSPORT{PortFileIn, PortFileOut, &OpenFile};
    return true;
}

void ClosePortFile() {
    if (OpenFile.fd >= 0) {
        close(OpenFile.fd);
    }
    OpenFile.fd = -1;
    OpenFile.name.clear();
}
