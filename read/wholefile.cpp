// The new file is made with mkostemp in the target's own directory, so the
// rename that puts it in place stays on one file system and replaces the
// earlier file in one step. Where no new file can be made there, nothing is
// written: writing in place would lose the earlier file on a full disk.
#include "read/wholefile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/quote.h"

std::string WholeFileMessage(const char* what, const std::string& path, const std::string& reason) {
    return std::string("cannot write the ") + what + " " + QuotedName(path) + ": " + reason;
}

bool CheckWholeFile(const char* what, const std::string& path, std::string* message) {
    WHOLE_FILE file;
    if (!BeginWholeFile(what, path, &file, message)) {
        return false;
    }
    AbandonWholeFile(&file);
    return true;
}

bool BeginWholeFile(const char* what, const std::string& path, WHOLE_FILE* file, std::string* message) {
    *file = WHOLE_FILE{};
    // Looked at by name only: opening a FIFO would wait for its reader.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        *message = WholeFileMessage(what, path,
                           S_ISDIR(status.st_mode)
                               ? "that is a directory. Name a file in it."
                               : "not a regular file. It goes only into a file of its own; name a new file or a "
                                 "regular one.");
        return false;
    }
    std::string partial = path + ".partial-XXXXXX";
    const int fd = mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) {
        *message = WholeFileMessage(what, path,
                           std::string("no new file can be made beside it: ") + std::strerror(errno) +
                               ". Choose a directory you can write to.");
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600
    file->path = path;
    file->partial = partial;
    file->fd = fd;
    return true;
}

bool WriteWholeFile(WHOLE_FILE* file, const void* data, size_t size, std::string* reason) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(file->fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            *reason = std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool FinishWholeFile(WHOLE_FILE* file, std::string* reason) {
    const int fd = file->fd;
    file->fd = -1;
    if (fd >= 0 && close(fd) != 0 && errno != EINTR) {
        *reason = std::strerror(errno);
        AbandonWholeFile(file);
        return false;
    }
    if (rename(file->partial.c_str(), file->path.c_str()) != 0) {
        *reason = std::strerror(errno);
        AbandonWholeFile(file);
        return false;
    }
    file->partial.clear();
    return true;
}

void AbandonWholeFile(WHOLE_FILE* file) {
    if (file->fd >= 0) {
        close(file->fd);
        file->fd = -1;
    }
    if (!file->partial.empty()) {
        unlink(file->partial.c_str());
        file->partial.clear();
    }
}
