// The output descriptor. SIGPIPE is ignored by the program, so a reader
// that goes away shows here as EPIPE and ends the run quietly; any other
// failure of a write (a full disk) is the system's reason in a message.
#include "read/output.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/text/quote.h"

bool OpenReadOutput(const std::string& path, READ_OUTPUT* output, std::string* message) {
    if (path.empty() || path == "-") {
        output->fd = STDOUT_FILENO;
        output->name = "standard output";
        output->owned = false;
        return true;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *message = "cannot open output " + QuotedName(path) + ": " + std::strerror(errno) +
                   ". Choose a file in a directory you can write to.";
        return false;
    }
    output->fd = fd;
    output->name = QuotedName(path);
    output->owned = true;
    return true;
}

OUTPUT_RESULT WriteReadOutput(READ_OUTPUT* output, const char* data, size_t size, std::string* reason) {
    while (size > 0) {
        const ssize_t written = write(output->fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                return OUTPUT_CLOSED;
            }
            *reason = std::strerror(errno);
            return OUTPUT_FAILED;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return OUTPUT_WRITTEN;
}

bool CloseReadOutput(READ_OUTPUT* output, std::string* reason) {
    if (!output->owned || output->fd < 0) {
        return true;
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
