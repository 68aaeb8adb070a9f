// The card's locks. A lock belongs to an open file description, so it ends
// with the process however that ends, and a later start takes it again;
// lock files are never removed (removing one would let a third program lock
// a fresh file while a second still holds the old one).
//
// The lock folder is shared by every user and the process may still be
// root when it locks: the lock file is made new (O_EXCL) or opened without
// following a symbolic link, must be a plain file, and only a file of this
// process's own user with no second name gets its process id written.
#include "platform/startup/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/quote.h"
#include "platform/startup/startup.h"

namespace {

constexpr unsigned KERNEL_PORT_MAJOR = 1;  // the memory devices
constexpr unsigned KERNEL_PORT_MINOR = 4;  // /dev/port among them

int PortFileLock = -1;  // open on the port file, holding its flock
int BaseLock = -1;      // open on the base's lock file, holding its flock

// The id of the process holding a flock on the file open at fd, from the
// kernel's list of locks; 0 when it is not there.
pid_t LockHolder(int fd) {
    struct stat info {};
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr || fstat(fd, &info) != 0) {
        if (locks != nullptr) {
            std::fclose(locks);
        }
        return 0;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953070 0 EOF"
    pid_t holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16];
        int pid = 0;
        unsigned devMajor = 0;
        unsigned devMinor = 0;
        unsigned long inode = 0;
        const int fields =
            std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &devMajor, &devMinor, &inode);
        if (fields == 5 && std::strcmp(kind, "FLOCK") == 0 && devMajor == major(info.st_dev) &&
            devMinor == minor(info.st_dev) && inode == info.st_ino && pid > 0) {
            holder = pid;
        }
    }
    std::fclose(locks);
    return holder;
}

// The process id a lock file holds, 0 when it holds none.
pid_t RecordedHolder(int fd) {
    char text[24] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && (*end == '\n' || *end == '\0') ? static_cast<pid_t>(pid) : 0;
}

// "process 1234 ("karvo")": the name is the process's own choice, quoted.
std::string DescribeProcess(pid_t pid) {
    if (pid <= 0) {
        return "another process";
    }
    std::string description = "process " + std::to_string(pid);
    FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
    if (comm != nullptr) {
        char name[64] = {};
        if (std::fgets(name, sizeof name, comm) != nullptr) {
            name[std::strcspn(name, "\n")] = '\0';
            description += " (" + QuotedName(name) + ")";
        }
        std::fclose(comm);
    }
    return description;
}

// Writes this process's id into the lock file for people who look; the
// lock holds without it, and the kernel's list of locks names the holder.
bool RecordHolder(int fd) {
    const std::string pid = std::to_string(getpid()) + "\n";
    return ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

int InUse(const std::string& what, pid_t holder, std::string* message) {
    *message = what + " is in use by " + DescribeProcess(holder) +
               "; only one program may drive a card at a time: end that one first";
    return STARTUP_CANNOT_OPEN;
}

// Why a new lock file could not be made.
std::string CreateProblem(int error) {
    switch (error) {
    case ENOENT:
        return "the lock folder does not exist";
    case EACCES:
    case EPERM:
        return std::string(std::strerror(error)) + "; the lock folder must let every user make files (mode 1777)";
    default:
        return std::strerror(error);
    }
}

// Why what stands at the lock file's name cannot be used as one.
std::string ExistingProblem(int error) {
    switch (error) {
    case ELOOP:
        return "it is a symbolic link, which is never followed; the administrator removes it";
    case EISDIR:
    case ENXIO:
        return "it is not a plain file; the administrator removes it";
    default:
        return std::string(std::strerror(error)) + "; the administrator removes it";
    }
}

// Opens the lock file, made new when there is none; on failure -1 with the
// reason in *problem. *mayWrite is set when the file is this user's own and
// has no other name, so writing to it can touch nothing else.
int OpenLockFile(const std::string& path, bool* mayWrite, std::string* problem) {
    *mayWrite = false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        fchmod(fd, 0644);  // readable for every user's later start, whatever the umask
        *mayWrite = true;
        return fd;
    }
    if (errno != EEXIST) {
        *problem = CreateProblem(errno);
        return -1;
    }
    // O_NONBLOCK: a FIFO put in its place must not hold the start.
    bool writable = true;
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        writable = false;  // another user's lock file: reading is enough to lock it
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = fd < 0 ? errno : EISDIR;
        if (fd >= 0) {
            close(fd);
        }
        *problem = ExistingProblem(error);
        return -1;
    }
    *mayWrite = writable && info.st_uid == geteuid() && info.st_nlink == 1;
    return fd;
}

}  // namespace

int LockOpenDevice(int fd, const std::string& what, std::string* message) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return STARTUP_OK;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
        *message = "cannot lock " + what + ": " + std::strerror(error);
        return STARTUP_CANNOT_OPEN;
    }
    return InUse(what, LockHolder(fd), message);
}

int LockPortFile(const std::string& path, const std::string& range, std::string* message) {
    const std::string what = "port file " + QuotedName(path) + " for " + range;
    // Either direction is enough for a lock, and neither changes the file;
    // O_NONBLOCK and O_NOCTTY keep a FIFO or a terminal named by mistake
    // from holding the start or becoming the session's terminal.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
        return STARTUP_NOT_MINE;  // neither way: the read-write open cannot succeed either
    }
    const int locked = LockOpenDevice(fd, what, message);
    if (locked != STARTUP_OK) {
        close(fd);
        return locked;
    }
    if (PortFileLock >= 0) {
        close(PortFileLock);
    }
    PortFileLock = fd;
    return STARTUP_OK;
}

int LockCardBase(uint16_t base, const std::string& lockFolder, const std::string& range,
                 std::string* message) {
    char name[32];
    std::snprintf(name, sizeof name, "/karvo-scan-0x%x.lock", base);
    const std::string path = lockFolder + name;
    bool mayWrite = false;
    std::string problem;
    const int fd = OpenLockFile(path, &mayWrite, &problem);
    if (fd < 0) {
        *message = "cannot lock the ports " + range + " with the lock file " + QuotedName(path) + ": " + problem;
        return STARTUP_CANNOT_OPEN;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        pid_t holder = 0;
        if (error == EWOULDBLOCK) {
            holder = LockHolder(fd);
            holder = holder != 0 ? holder : RecordedHolder(fd);
        }
        close(fd);
        if (error != EWOULDBLOCK) {
            *message = "cannot lock the ports " + range + " with the lock file " + QuotedName(path) + ": " +
                       std::strerror(error);
            return STARTUP_CANNOT_OPEN;
        }
        return InUse("the card at " + range, holder, message);
    }
    if (mayWrite) {
        RecordHolder(fd);
    }
    if (BaseLock >= 0) {
        close(BaseLock);
    }
    BaseLock = fd;
    return STARTUP_OK;
}

bool IsKernelPortFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
           major(info.st_rdev) == KERNEL_PORT_MAJOR && minor(info.st_rdev) == KERNEL_PORT_MINOR;
}

void UnlockCard() {
    for (int* fd : {&PortFileLock, &BaseLock}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}
