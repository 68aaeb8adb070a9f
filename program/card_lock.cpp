// The card's locks. A lock belongs to an open file description, so it ends
// with the process however that ends, and a later start takes it again;
// a lock file is removed only by a start that made it and then failed, while
// it still holds the lock, and a lock is taken only once the name still
// leads to the file locked, so a third program can never lock a fresh file
// while a second holds the old one.
//
// The lock folder is shared by every user and the process may still be
// root when it locks: the lock file is made new (O_EXCL) with the rights of
// the user the program goes on as, or opened without following a symbolic
// link, must be a plain file, and only a file of this process's own user
// with no second name gets its process id written. The lock itself is held
// through a descriptor that can only read.
#include "program/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/quote.h"
#include "program/startup.h"

namespace {

constexpr unsigned KERNEL_PORT_MAJOR = 1;  // the memory devices
constexpr unsigned KERNEL_PORT_MINOR = 4;  // /dev/port among them

constexpr int LOCK_ATTEMPTS = 8;  // a lock file removed under a start is looked for again this often

int PortFileLock = -1;  // open on the port file, holding its flock
int BaseLock = -1;      // open read-only on the base's lock file, holding its flock
std::string BaseLockMade;  // the lock file's path when this start made it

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
        unsigned long long inode = 0;  // a 64-bit kernel's inode numbers pass 32 bits, also for 32-bit programs
        const int fields =
            std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &devMajor, &devMinor, &inode);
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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether path still leads to the file open at fd, and not to a link.
bool StillNamed(const std::string& path, int fd) {
    struct stat named {};
    struct stat open {};
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && SameFile(named, open);
}

// The user whose lock files this start makes and writes: the one the
// program goes on as.
uid_t FileUser() {
    uid_t uid = 0;
    gid_t gid = 0;
    return InvokingUser(&uid, &gid) ? uid : geteuid();
}

// Makes the new lock file as the user the program goes on as (the one who
// ran sudo, or who started a set-user-ID copy), so that a start that fails
// after giving up root can still remove it.
int CreateAsInvokingUser(const std::string& path) {
    uid_t uid = 0;
    gid_t gid = 0;
    const bool borrowed = InvokingUser(&uid, &gid) && (uid != geteuid() || gid != getegid());
    if (borrowed) {
        setfsgid(gid);
        setfsuid(uid);
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int error = errno;
    if (borrowed) {
        setfsuid(geteuid());
        setfsgid(getegid());
    }
    errno = error;
    return fd;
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

// Opens the lock file read-only, made new when there is none; on failure -1
// with the reason in *problem. *writer is a descriptor for writing the
// process id (-1: none), given only for a file of this user's own with no
// other name, so writing to it can touch nothing else; *made tells whether
// this start made the file.
int OpenLockFile(const std::string& path, int* writer, bool* made, std::string* problem) {
    *writer = CreateAsInvokingUser(path);
    *made = *writer >= 0;
    if (*made) {
        fchmod(*writer, 0644);  // readable for every user's later start, whatever the umask
    } else if (errno != EEXIST) {
        *problem = CreateProblem(errno);
        return -1;
    }
    // O_NONBLOCK: a FIFO put in its place must not hold the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = fd < 0 ? errno : EISDIR;
        if (fd >= 0) {
            close(fd);
        }
        if (*writer >= 0) {
            close(*writer);
            *writer = -1;
        }
        *problem = ExistingProblem(error);
        return -1;
    }
    if (!*made && info.st_uid == FileUser() && info.st_nlink == 1) {
        *writer = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat written {};
    if (*writer >= 0 && (fstat(*writer, &written) != 0 || !SameFile(written, info))) {
        close(*writer);  // the name was given to another file in between
        *writer = -1;
    }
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
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        int writer = -1;
        bool made = false;
        std::string problem;
        const int fd = OpenLockFile(path, &writer, &made, &problem);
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
            if (writer >= 0) {
                close(writer);
            }
            if (error != EWOULDBLOCK) {
                *message = "cannot lock the ports " + range + " with the lock file " + QuotedName(path) + ": " +
                           std::strerror(error);
                return STARTUP_CANNOT_OPEN;
            }
            return InUse("the card at " + range, holder, message);
        }
        if (!StillNamed(path, fd)) {
            // A failed start removed the file while this one opened it.
            close(fd);
            if (writer >= 0) {
                close(writer);
            }
            continue;
        }
        if (writer >= 0) {
            RecordHolder(writer);
            close(writer);
        }
        if (BaseLock >= 0) {
            close(BaseLock);
        }
        BaseLock = fd;
        BaseLockMade = made ? path : "";
        return STARTUP_OK;
    }
    *message = "cannot lock the ports " + range + " with the lock file " + QuotedName(path) +
               ": it was removed again and again while it was being locked; try once more";
    return STARTUP_CANNOT_OPEN;
}

int LockChosenCard(const std::string& port, uint16_t base, const std::string& lockFolder,
                   const std::string& range, std::string* message) {
    if (port == "direct" || IsKernelPortFile(port)) {
        const int locked = LockCardBase(base, lockFolder, range, message);
        if (locked != STARTUP_OK) {
            return locked;
        }
    }
    if (port != "direct") {
        const int locked = LockPortFile(port, range, message);
        if (locked == STARTUP_CANNOT_OPEN) {
            UnlockCard(true);
            return locked;
        }
        // STARTUP_NOT_MINE: the file cannot be opened, and the port open says why.
    }
    return STARTUP_OK;
}

bool IsKernelPortFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
           major(info.st_rdev) == KERNEL_PORT_MAJOR && minor(info.st_rdev) == KERNEL_PORT_MINOR;
}

bool IsCardLockDescriptor(int fd) { return fd >= 0 && (fd == PortFileLock || fd == BaseLock); }

void UnlockCard(bool removeMade) {
    // Removed while it is still locked and still ours, so no other start
    // can hold a lock on it: one that opened it in between finds the name
    // gone after its flock and looks again.
    if (removeMade && !BaseLockMade.empty() && BaseLock >= 0 && StillNamed(BaseLockMade, BaseLock)) {
        unlink(BaseLockMade.c_str());
    }
    BaseLockMade.clear();
    for (int* fd : {&PortFileLock, &BaseLock}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}
