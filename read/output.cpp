// The output descriptor. SIGPIPE is ignored by the program, so a reader
// that goes away shows here as EPIPE and ends the run quietly; any other
// failure of a write (a full disk) is the system's reason in a message.
#include "read/output.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/quote.h"

namespace {

// Where the next write lands in a regular file (its end when it is opened
// for appending); -1 for anything that cannot be cut back.
off_t NextWriteOffset(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND) != 0 ? status.st_size : lseek(fd, 0, SEEK_CUR);
}

std::string OutputRemedy(int error) {
    switch (error) {
    case ENXIO:
        return "Nothing reads that pipe; start its reader first.";
    case EISDIR:
        return "That is a directory; name a file in it.";
    default:
        return "Choose a file in a directory you can write to.";
    }
}

}  // namespace

bool OpenReadOutput(const std::string& path, READ_OUTPUT* output, std::string* message) {
    *output = READ_OUTPUT{};
    if (path.empty() || path == "-") {
        output->fd = STDOUT_FILENO;
        output->name = "standard output";
        return true;
    }
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // holding the run, with the card locked, until one comes.
    constexpr int FLAGS = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = open(path.c_str(), FLAGS | O_CREAT | O_EXCL, 0666);
    output->made = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = open(path.c_str(), FLAGS);
    }
    struct stat status {};
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (fd < 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || fstat(fd, &status) != 0) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        *message = "cannot open output " + QuotedName(path) + ": " + std::strerror(error) + ". " + OutputRemedy(error);
        return false;
    }
    output->fd = fd;
    output->name = QuotedName(path);
    output->path = path;
    output->owned = true;
    output->emptyFirst = !output->made && S_ISREG(status.st_mode);
    return true;
}

OUTPUT_RESULT WriteReadOutput(READ_OUTPUT* output, const char* data, size_t size, std::string* reason) {
    if (output->emptyFirst) {
        if (ftruncate(output->fd, 0) != 0) {
            *reason = std::strerror(errno);
            return OUTPUT_FAILED;
        }
        output->emptyFirst = false;
    }
    const off_t frameStart = NextWriteOffset(output->fd);
    while (size > 0) {
        const ssize_t written = write(output->fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            if (frameStart >= 0) {
                // A torn frame would read as wrong numbers; the write's error is the one reported.
                const int cut = ftruncate(output->fd, frameStart);
                (void)cut;
            }
            if (error == EPIPE) {
                return OUTPUT_CLOSED;
            }
            *reason = std::strerror(error);
            return OUTPUT_FAILED;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    output->written = true;
    return OUTPUT_WRITTEN;
}

bool CloseReadOutput(READ_OUTPUT* output, std::string* reason) {
    if (!output->owned || output->fd < 0) {
        return true;
    }
    if (output->made && !output->written) {
        unlink(output->path.c_str());  // nothing came of the run: no empty file is left
    }
    const int result = close(output->fd);
    output->fd = -1;
    output->owned = false;
    if (result != 0 && errno != EINTR) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}
