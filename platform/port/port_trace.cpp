// The trace of port accesses. Lines collect in a buffer written out when it
// fills, when the program goes idle, when the port is closed and at exit, so
// tracing a scan costs a few formatted bytes per access and not a system
// call. A long run of one and the same access (the status read over and over
// while an instrument does not answer: millions in a 2 s wait) is its first
// line and one line that counts the rest. The buffer only ever holds whole
// lines and the limit is counted when a line is taken, so the file ends at
// a whole line however the trace ends: at its limit (with a closing line),
// or when a write fails (a full disk, a reader gone), after which the
// program goes on untraced.
#include "platform/port/port_trace.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "platform/port/port_fault.h"

namespace {

constexpr size_t TRACE_BUFFER_BYTES = 1 << 16;  // about 4000 lines between writes
// Repeats of one access from which the run is counted instead of written
// out. The program repeats an access only while it waits for the status,
// and a write at most once in a row, so an instrument that answers within
// a thousand reads keeps its trace line for line; one that lets a wait run
// out costs two lines instead of megabytes.
constexpr uint64_t RUN_COUNTED_FROM = 1000;

struct PORT_TRACE {
    PORT_TRANSPORT inner{};
    int fd = -1;            // -1: closed or ended; accesses pass unrecorded
    bool regular = false;   // a file that can be cut back to its last whole line
    std::string name;       // as messages show it
    uint64_t limit = 0;     // bytes the file may hold
    std::string limitLine;  // the closing line at the limit
    uint64_t start = 0;     // offset of the first line in a regular file
    uint64_t written = 0;   // bytes in the file since then
    uint64_t taken = 0;     // bytes in the file and the buffer
    std::string pendingNote;
    // The run of identical accesses under way: its first line is taken, the
    // repeats after it only counted until the run ends.
    bool runActive = false;
    bool runIsOut = false;
    uint16_t runPort = 0;
    uint8_t runValue = 0;
    uint64_t runRepeats = 0;
    size_t used = 0;
    char buffer[TRACE_BUFFER_BYTES];
};

PORT_TRACE Trace;
bool ExitFlushRegistered = false;
std::set<int> StartDescriptors;  // open when the process started
constexpr int START_SCAN_FDS = 1024;  // looked at one by one where /proc is missing

void EndTrace() {
    if (Trace.fd >= 0) {
        close(Trace.fd);
    }
    Trace.fd = -1;
    Trace.used = 0;
}

// An inherited descriptor may be non-blocking for everyone who shares it:
// the trace then waits as a blocking write would.
bool WaitUntilWritable(int fd) {
    pollfd writable{fd, POLLOUT, 0};
    return poll(&writable, 1, -1) >= 0;
}

// A reader that went away must end the trace, not the program: SIGPIPE is
// held back for the write and taken off again if the write raised it.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeOnly;
    sigset_t before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    ssize_t n = write(fd, data, size);
    while (n < 0 && (errno == EINTR || (errno == EAGAIN && WaitUntilWritable(fd)))) {
        n = write(fd, data, size);
    }
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        const timespec now{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
}

// After a failed write the file may end inside a line: it is cut back to
// the last whole one, which a full disk still allows. done bytes of the
// buffer reached the file before the failure.
void EndAfterFailure(int error, size_t done) {
    if (Trace.regular) {
        size_t whole = done;
        while (whole > 0 && Trace.buffer[whole - 1] != '\n') {
            --whole;
        }
        if (whole != done) {
            // The write's error is the one reported; a cut that fails too leaves the torn line.
            const int cut = ftruncate(Trace.fd, static_cast<off_t>(Trace.start + Trace.written - done + whole));
            (void)cut;
        }
    }
    EndTrace();
    ReportPortFault(PORT_FAULT{PORT_FAULT_TRACE, Trace.name.c_str(), 0, error});
}

void FlushTrace() {
    if (Trace.fd < 0) {
        // Closed while still installed: the lines have nowhere to go.
        Trace.used = 0;
        return;
    }
    size_t done = 0;
    while (done < Trace.used) {
        const ssize_t n = WriteWithoutSigpipe(Trace.fd, Trace.buffer + done, Trace.used - done);
        if (n <= 0) {
            EndAfterFailure(n < 0 ? errno : ENOSPC, done);
            return;
        }
        done += static_cast<size_t>(n);
        Trace.written += static_cast<uint64_t>(n);
    }
    Trace.used = 0;
}

void Append(const char* text, size_t size) {
    if (TRACE_BUFFER_BYTES - Trace.used < size) {
        FlushTrace();
    }
    if (Trace.fd < 0) {
        return;
    }
    const size_t fits = size < TRACE_BUFFER_BYTES ? size : TRACE_BUFFER_BYTES;
    std::memcpy(Trace.buffer + Trace.used, text, fits);
    Trace.used += fits;
    Trace.taken += fits;
}

// The closing line fits: every line was taken only with room left for it.
void EndAtLimit() {
    Append(Trace.limitLine.data(), Trace.limitLine.size());
    FlushTrace();
    if (Trace.fd < 0) {
        return;  // the write failed, and that has been told
    }
    EndTrace();
    std::fprintf(stderr,
                 "%s: the port trace %s reached its limit of %llu bytes (--trace-limit) and ends here; "
                 "the program goes on\n",
                 PortMessageProgram(), Trace.name.c_str(), static_cast<unsigned long long>(Trace.limit));
}

bool Fits(size_t size) { return Trace.taken + size + Trace.limitLine.size() <= Trace.limit; }

// Takes one access line; false when the trace has ended.
bool TakeLine(bool isOut, uint16_t port, uint8_t value) {
    if (TRACE_BUFFER_BYTES - Trace.used < PORT_TRACE_LINE_MAX) {
        FlushTrace();
        if (Trace.fd < 0) {
            return false;
        }
    }
    const auto n = static_cast<size_t>(FormatPortTraceLine(Trace.buffer + Trace.used, isOut, port, value));
    if (!Fits(n)) {
        EndAtLimit();
        return false;
    }
    Trace.used += n;
    Trace.taken += n;
    return true;
}

// Writes the repeats of the run under way: line for line when they are
// few, else as "# repeated N times" after the run's first line.
void EndRun() {
    const uint64_t repeats = Trace.runRepeats;
    Trace.runActive = false;
    Trace.runRepeats = 0;
    if (Trace.fd < 0 || repeats == 0) {
        return;
    }
    if (repeats < RUN_COUNTED_FROM) {
        for (uint64_t n = 0; n < repeats; ++n) {
            if (!TakeLine(Trace.runIsOut, Trace.runPort, Trace.runValue)) {
                return;
            }
        }
        return;
    }
    const std::string line = "# repeated " + std::to_string(repeats) + " times\n";
    if (!Fits(line.size())) {
        EndAtLimit();
        return;
    }
    Append(line.data(), line.size());
}

void Record(bool isOut, uint16_t port, uint8_t value) {
    if (Trace.fd < 0) {
        return;
    }
    if (Trace.runActive && Trace.runIsOut == isOut && Trace.runPort == port && Trace.runValue == value) {
        ++Trace.runRepeats;
        return;
    }
    EndRun();
    if (Trace.fd < 0 || !TakeLine(isOut, port, value)) {
        return;
    }
    Trace.runActive = true;
    Trace.runIsOut = isOut;
    Trace.runPort = port;
    Trace.runValue = value;
}

void RecordNote() {
    const std::string line = "# " + Trace.pendingNote + "\n";
    Trace.pendingNote.clear();
    EndRun();  // the note follows the access it is about
    if (Trace.fd < 0) {
        return;
    }
    if (!Fits(line.size())) {
        EndAtLimit();
        return;
    }
    Append(line.data(), line.size());
}

uint8_t TracedIn(void* /*context*/, uint16_t port) {
    const uint8_t value = Trace.inner.in(Trace.inner.context, port);
    Record(false, port, value);
    if (!Trace.pendingNote.empty()) {
        RecordNote();
    }
    return value;
}

void TracedOut(void* /*context*/, uint16_t port, uint8_t value) {
    Trace.inner.out(Trace.inner.context, port, value);
    Record(true, port, value);
    if (!Trace.pendingNote.empty()) {
        RecordNote();
    }
}

// A run that the wrapped transport takes whole or in part: the accesses it
// made are recorded as they would be one by one, each read with what it
// returned; the seam makes the rest through TracedIn and TracedOut.
int TracedPasses(void* /*context*/, const PORT_CLOCK_PASSES& run) {
    if (Trace.inner.passes == nullptr) {
        return 0;
    }
    const int done = Trace.inner.passes(Trace.inner.context, run);
    if (Trace.fd >= 0) {
        VisitClockAccesses(run, 0, done, [](const PORT_CLOCK_ACCESS& access) {
            Record(access.isOut, access.port, access.isOut ? access.value : static_cast<uint8_t>(*access.sample));
        });
    }
    if (!Trace.pendingNote.empty()) {
        RecordNote();
    }
    return done;
}

void FlushAtExit() {
    EndRun();
    FlushTrace();
}

// Fails with the system's reason for error, and errno set to it.
int Refuse(int error, std::string* reason) {
    *reason = std::strerror(error);
    errno = error;
    return -1;
}

// A copy of an inherited descriptor that is open for writing (EBADF
// otherwise, and for one that was not open when the program started); a
// pipe must have its reader already (ENXIO, as for a FIFO).
int TakeInheritedDescriptor(int inherited, std::string* reason) {
    if (!OpenAtStart(inherited)) {
        return Refuse(EBADF, reason);
    }
    const int flags = fcntl(inherited, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        return Refuse(EBADF, reason);
    }
    struct stat status {};
    if (fstat(inherited, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        pollfd writable{inherited, POLLOUT, 0};
        if (poll(&writable, 1, 0) == 1 && (writable.revents & (POLLERR | POLLHUP)) != 0) {
            return Refuse(ENXIO, reason);
        }
    }
    const int fd = fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    return fd >= 0 ? fd : Refuse(errno, reason);
}

// Opens for writing without following a symbolic link and without waiting
// for a FIFO's reader (ENXIO when there is none), then blocks as usual.
int OpenTraceFile(const std::string& path, std::string* reason) {
    const int inherited = PortTraceDescriptor(path);
    if (inherited >= 0) {
        return TakeInheritedDescriptor(inherited, reason);
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return Refuse(errno, reason);
    }
    const int flags = fcntl(fd, F_GETFL);
    struct stat status {};
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || fstat(fd, &status) != 0 ||
        (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0)) {
        const int error = errno;
        close(fd);
        return Refuse(error, reason);
    }
    return fd;
}

}  // namespace

std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd != own) {
                fds.push_back(static_cast<int>(fd));
            }
        }
        closedir(dir);
        return fds;
    }
    for (int fd = 0; fd < START_SCAN_FDS; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            fds.push_back(fd);
        }
    }
    return fds;
}

void NoteStartDescriptors() {
    const std::vector<int> fds = OpenDescriptors();
    StartDescriptors = std::set<int>(fds.begin(), fds.end());
}

bool OpenAtStart(int fd) { return StartDescriptors.count(fd) != 0; }

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are symbolic
// links into /proc: such a trace is written to the descriptor itself, so a
// pipe (--trace >(gzip >t)) works without a link ever being followed.
int PortTraceDescriptor(const std::string& path) {
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t digits = path.size() - prefix.size();
        if (path.size() > prefix.size() && digits <= 6 && path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            return std::atoi(path.c_str() + prefix.size());
        }
    }
    return -1;
}

int FormatPortTraceLine(char* line, bool isOut, uint16_t port, uint8_t value) {
    static const char HEX[] = "0123456789abcdef";
    int n = 0;
    const char* verb = isOut ? "out 0x" : "in 0x";
    while (*verb != '\0') {
        line[n++] = *verb++;
    }
    // The full port address without leading zeros, the byte as two digits.
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (port >> shift) & 0xF;
        if (digit == 0 && leading && shift != 0) {
            continue;
        }
        leading = false;
        line[n++] = HEX[digit];
    }
    line[n++] = ' ';
    line[n++] = '0';
    line[n++] = 'x';
    line[n++] = HEX[value >> 4];
    line[n++] = HEX[value & 0xF];
    line[n++] = '\n';
    return n;
}

bool OpenPortTrace(const std::string& path, const std::string& name, uint64_t limitBytes,
                   const PORT_TRANSPORT& inner, PORT_TRANSPORT* traced, std::string* reason) {
    // Tracing an already traced transport would make the trace its own
    // inner transport, and the first access would recurse without end: a
    // new trace replaces the old one around the same transport.
    const PORT_TRANSPORT untraced = inner.in == TracedIn ? Trace.inner : inner;
    ClosePortTrace();
    if (limitBytes < PORT_TRACE_LIMIT_MIN) {
        *reason = "its limit of " + std::to_string(limitBytes) + " bytes is below the least of " +
                  std::to_string(PORT_TRACE_LIMIT_MIN);
        errno = EINVAL;
        return false;
    }
    const int fd = OpenTraceFile(path, reason);
    if (fd < 0) {
        return false;
    }
    // An inherited regular file may already hold lines of others (or be
    // opened for appending); a cut goes back to where this trace began.
    struct stat status {};
    const int flags = fcntl(fd, F_GETFL);
    const off_t start = flags >= 0 && (flags & O_APPEND) != 0 ? (fstat(fd, &status) == 0 ? status.st_size : -1)
                                                             : lseek(fd, 0, SEEK_CUR);
    Trace.regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && start >= 0;
    Trace.start = Trace.regular ? static_cast<uint64_t>(start) : 0;
    Trace.inner = untraced;
    Trace.fd = fd;
    Trace.name = name;
    Trace.limit = limitBytes;
    Trace.limitLine = "# trace limit of " + std::to_string(limitBytes) +
                      " bytes reached; later accesses are not recorded\n";
    Trace.written = 0;
    Trace.taken = 0;
    Trace.used = 0;
    Trace.pendingNote.clear();
    Trace.runActive = false;
    Trace.runRepeats = 0;
    if (!ExitFlushRegistered) {
        ExitFlushRegistered = std::atexit(FlushAtExit) == 0;
    }
    *traced = PORT_TRANSPORT{TracedIn, TracedOut, &Trace, TracedPasses};
    return true;
}

void FlushPortTrace() {
    if (Trace.fd >= 0) {
        EndRun();
        FlushTrace();
    }
}

void NotePortTraceFault(const std::string& text) {
    if (Trace.fd >= 0 && Trace.pendingNote.empty()) {
        Trace.pendingNote = text;
    }
}

void ClosePortTrace() {
    if (Trace.fd < 0) {
        return;
    }
    EndRun();
    FlushTrace();
    EndTrace();
    Trace.name.clear();
}
