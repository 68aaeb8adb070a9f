// Port accesses carried by pread and pwrite of one byte at the port's
// address. A failure during a run cannot be handed up through the seam (the
// handshakes report nothing), so it is told once on standard error and the
// read floats high like an empty bus.
#include "platform/port/port_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct PORT_FILE {
    int fd = -1;
    std::string path;
    bool failureReported = false;
};

PORT_FILE OpenFile;

void ReportOnce(PORT_FILE* file, const char* what, uint16_t port) {
    if (file->failureReported) {
        return;
    }
    file->failureReported = true;
    std::fprintf(stderr, "karvo: %s port 0x%x through %s failed: %s\n", what, port,
                 file->path.c_str(), errno != 0 ? std::strerror(errno) : "end of file");
}

uint8_t PortFileIn(void* context, uint16_t port) {
    auto* file = static_cast<PORT_FILE*>(context);
    uint8_t value = 0xFF;
    errno = 0;
    if (pread(file->fd, &value, 1, static_cast<off_t>(port)) != 1) {
        ReportOnce(file, "reading", port);
        return 0xFF;
    }
    return value;
}

void PortFileOut(void* context, uint16_t port, uint8_t value) {
    auto* file = static_cast<PORT_FILE*>(context);
    errno = 0;
    if (pwrite(file->fd, &value, 1, static_cast<off_t>(port)) != 1) {
        ReportOnce(file, "writing", port);
    }
}

}  // namespace

bool OpenPortFile(const std::string& path, PORT_TRANSPORT* transport, std::string* reason) {
    ClosePortFile();
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *reason = std::strerror(error);
        errno = error;  // the caller's advice depends on it
        return false;
    }
    OpenFile.fd = fd;
    OpenFile.path = path;
    OpenFile.failureReported = false;
    *transport = PORT_TRANSPORT{PortFileIn, PortFileOut, &OpenFile};
    return true;
}

void ClosePortFile() {
    if (OpenFile.fd >= 0) {
        close(OpenFile.fd);
    }
    OpenFile.fd = -1;
    OpenFile.path.clear();
}
