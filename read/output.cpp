// The output descriptor. SIGPIPE is ignored by the program, so a reader
// that goes away shows here as EPIPE and ends the run quietly; any other
// failure of a write (a full disk) is the system's reason in a message.
// The first frame over an existing file goes into a new file beside it
// (same folder, so the rename stays on one file system), and the run goes
// on appending to that one once it has taken the name.
#include "read/output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// Writes all of data; 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : ENOSPC;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// The file an existing regular file's name stands for, which a new file
// replaces: a symbolic link stays, and what it leads to is replaced. Empty
// where the file is better written in place: another user's (the new one
// would be ours), or one with other names, which would keep the old
// contents.
std::string ReplacedFile(const std::string& path, const struct stat& opened) {
    if (opened.st_uid != geteuid() || opened.st_nlink != 1) {
        return "";
    }
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// The first frame over an existing file: written whole into a new file
// beside it, which then takes the file's place and becomes the output.
// RESULT_IN_PLACE where the folder takes no new file (the file is written
// in place then); on any other failure the earlier file stays as it was.
constexpr int RESULT_IN_PLACE = -1;
int ReplaceWithFirstFrame(READ_OUTPUT* output, const char* data, size_t size) {
    std::string partial = output->target + ".partial-XXXXXX";
    const int fd = mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES || errno == EPERM || errno == EROFS ? RESULT_IN_PLACE : errno;
    }
    int error = fchmod(fd, output->mode) != 0 ? errno : WriteAll(fd, data, size);
    // On disk before it takes the name: a crash leaves the old file or the whole new one.
    if (error == 0 && fdatasync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (error == 0 && rename(partial.c_str(), output->target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(partial.c_str());
        close(fd);
        return error;
    }
    close(output->fd);
    output->fd = fd;
    return 0;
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
    if (!output->made && S_ISREG(status.st_mode)) {
        output->target = ReplacedFile(path, status);
        output->replaceFirst = !output->target.empty();
        output->emptyFirst = !output->replaceFirst;
        output->mode = status.st_mode & 0777;
    }
    return true;
}

OUTPUT_RESULT WriteReadOutput(READ_OUTPUT* output, const char* data, size_t size, std::string* reason) {
    if (output->replaceFirst) {
        output->replaceFirst = false;
        const int error = ReplaceWithFirstFrame(output, data, size);
        output->emptyFirst = error == RESULT_IN_PLACE;
        if (error == 0) {
            output->written = true;
            return OUTPUT_WRITTEN;
        }
        if (error != RESULT_IN_PLACE) {
            output->replaceFirst = true;  // the earlier file is still there, as it was
            *reason = std::strerror(error);
            return OUTPUT_FAILED;
        }
    }
    if (output->emptyFirst) {
        if (ftruncate(output->fd, 0) != 0) {
            *reason = std::strerror(errno);
            return OUTPUT_FAILED;
        }
        output->emptyFirst = false;
    }
    const off_t frameStart = NextWriteOffset(output->fd);
    const int error = WriteAll(output->fd, data, size);
    if (error != 0) {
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
