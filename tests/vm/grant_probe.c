// Whether a process can reach an I/O port: attaches to it with ptrace and
// makes it run one "in al, dx", code that is put back at once, so the
// process goes on undisturbed. A helper of the real-kernel test, never
// installed.
//
// Usage: grant-probe PID PORT
//   Runs the "in" at the process's ELF entry point, which no thread runs
//   again once the program is up, so its other threads go on as before.
//   Prints one line and exits with
//     0  "read 0xNN"          the process holds the port (ioperm's grant)
//     1  "faulted (SIGSEGV)"  it does not
//     2  "attach refused: REASON"
//     3  "gone"               there is no such process (any more)
//     4  "probe failed: ..."  anything else
//   and without a line after 15 s (SIGALRM) when the target does not stop.
//
// Usage: grant-probe race SECONDS PORT UID [--root] -- COMMAND...
//   Started as root: becomes user UID (its group the same number, no
//   supplementary groups) and runs COMMAND as that user (with --root, as
//   root: a start through sudo), then, from the moment the exec has
//   installed the new program, races it for SECONDS the way the user
//   could: PTRACE_SEIZE, opening /proc/PID/mem and pidfd_getfd, each in a
//   loop of its own. A seize that succeeds runs the "in" on PORT where the
//   process stopped (a start-up has one thread). Prints one line, what each
//   race gave and how the program fared, then ends the program; exits 0
//   when every race lost and the program ran throughout, 1 otherwise.
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { PROBE_READ = 0, PROBE_FAULTED = 1, PROBE_REFUSED = 2, PROBE_GONE = 3, PROBE_FAILED = 4 };

// The registers that the instruction uses, of a 64-bit or a 32-bit target,
// and the auxiliary vector's entries of the same width.
#if defined(__x86_64__)
#define REG_IP rip
#define REG_DX rdx
#define REG_AX rax
#define REG_ORIG_AX orig_rax
typedef Elf64_auxv_t AUXV_ENTRY;
#elif defined(__i386__)
#define REG_IP eip
#define REG_DX edx
#define REG_AX eax
#define REG_ORIG_AX orig_eax
typedef Elf32_auxv_t AUXV_ENTRY;
#else
#error "the probe runs an x86 port instruction: build it for x86-64 or i386"
#endif

static const unsigned PROBE_LIMIT_S = 15;
static const unsigned char IN_AL_DX = 0xEC;
static const unsigned char INT3 = 0xCC;

static pid_t Target;
static int Pending;  // a signal the target was to receive while it was held: given back at the detach

// What an injection gave: the byte read, or the fault, or what failed.
typedef struct {
    int result;  // PROBE_READ, PROBE_FAULTED, PROBE_GONE or PROBE_FAILED
    int value;   // the byte, for PROBE_READ
    char text[96];
} INJECTED;

static int Failed(INJECTED* out, const char* what) {
    snprintf(out->text, sizeof out->text, "probe failed: %s: %s", what, strerror(errno));
    out->result = PROBE_FAILED;
    return PROBE_FAILED;
}

static int Gone(INJECTED* out) {
    snprintf(out->text, sizeof out->text, "gone");
    out->result = PROBE_GONE;
    return PROBE_GONE;
}

// The program's entry point, from the auxiliary vector the kernel gave it.
static unsigned long EntryPoint(void) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/auxv", (int)Target);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    AUXV_ENTRY entry;
    unsigned long found = 0;
    while (read(fd, &entry, sizeof entry) == (ssize_t)sizeof entry && entry.a_type != AT_NULL) {
        if (entry.a_type == AT_ENTRY) {
            found = entry.a_un.a_val;
        }
    }
    close(fd);
    return found;
}

// Waits for the next stop of the target; 0 when it ended instead.
static int NextStop(int* status) {
    for (;;) {
        if (waitpid(Target, status, __WALL) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        return WIFSTOPPED(*status);
    }
}

// The target, seized by this thread, runs "in al, dx" on port at the
// entry point (atEntry) or where it stopped, then goes on as if it had
// never stopped, the fault or the trap not delivered.
static int Inject(unsigned long port, int atEntry, INJECTED* out) {
    int status = 0;
    if (ptrace(PTRACE_INTERRUPT, Target, NULL, NULL) != 0 || !NextStop(&status)) {
        return Gone(out);
    }
    // A signal that was being delivered when the target stopped is kept
    // for it.
    if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP) {
        Pending = WSTOPSIG(status);
    }
    struct user_regs_struct saved;
    if (ptrace(PTRACE_GETREGS, Target, NULL, &saved) != 0) {
        return Failed(out, "PTRACE_GETREGS");
    }
    const unsigned long address = atEntry ? EntryPoint() : (unsigned long)saved.REG_IP;
    if (address == 0) {
        errno = ENOENT;
        return Failed(out, "no AT_ENTRY in the target's auxiliary vector");
    }
    errno = 0;
    const long code = ptrace(PTRACE_PEEKTEXT, Target, (void*)address, NULL);
    if (errno != 0) {
        return Failed(out, "PTRACE_PEEKTEXT");
    }
    long injected = code;
    ((unsigned char*)&injected)[0] = IN_AL_DX;
    ((unsigned char*)&injected)[1] = INT3;
    struct user_regs_struct regs = saved;
    regs.REG_IP = address;
    regs.REG_DX = port;
    regs.REG_AX = 0;
    regs.REG_ORIG_AX = (unsigned long)-1;  // no system call to restart in between
    if (ptrace(PTRACE_POKETEXT, Target, (void*)address, (void*)injected) != 0) {
        return Failed(out, "PTRACE_POKETEXT");
    }
    if (ptrace(PTRACE_SETREGS, Target, NULL, &regs) != 0) {
        return Failed(out, "PTRACE_SETREGS");
    }
    int result = PROBE_FAILED;
    int fault = 0;
    while (result == PROBE_FAILED) {
        if (ptrace(PTRACE_CONT, Target, NULL, NULL) != 0 || !NextStop(&status)) {
            return Gone(out);
        }
        const int signo = WSTOPSIG(status);
        if (status >> 16 != 0) {
            continue;  // a stop of ptrace's own: go on
        }
        if (signo == SIGTRAP) {
            struct user_regs_struct after;
            if (ptrace(PTRACE_GETREGS, Target, NULL, &after) != 0) {
                return Failed(out, "PTRACE_GETREGS after the instruction");
            }
            out->value = (int)(after.REG_AX & 0xFF);
            result = PROBE_READ;
        } else if (signo == SIGSEGV || signo == SIGBUS) {
            fault = signo;
            result = PROBE_FAULTED;
        } else {
            Pending = signo;  // not the instruction's: held until the detach
        }
    }
    if (ptrace(PTRACE_POKETEXT, Target, (void*)address, (void*)code) != 0 ||
        ptrace(PTRACE_SETREGS, Target, NULL, &saved) != 0 ||
        ptrace(PTRACE_DETACH, Target, NULL, (void*)(long)Pending) != 0) {
        return Failed(out, "restoring the target");
    }
    if (result == PROBE_READ) {
        snprintf(out->text, sizeof out->text, "read 0x%02x", out->value);
    } else {
        snprintf(out->text, sizeof out->text, "faulted (%s)", fault == SIGSEGV ? "SIGSEGV" : "SIGBUS");
    }
    out->result = result;
    return result;
}

static int Probe(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: grant-probe PID PORT\n");
        return PROBE_FAILED;
    }
    // A target that never stops (stuck in the kernel) ends the probe
    // without a line; the kernel then lets the target go.
    alarm(PROBE_LIMIT_S);
    Target = (pid_t)strtol(argv[1], NULL, 10);
    const unsigned long port = strtoul(argv[2], NULL, 0);
    if (ptrace(PTRACE_SEIZE, Target, NULL, NULL) != 0) {
        if (errno == ESRCH) {
            printf("gone\n");
            return PROBE_GONE;
        }
        printf("attach refused: %s\n", strerror(errno));
        return PROBE_REFUSED;
    }
    INJECTED injected = {0};
    const int result = Inject(port, 1, &injected);
    printf("%s\n", injected.text);
    return result;
}

// --- the race ----------------------------------------------------------------

// One way in, tried in a loop of its own until it succeeds, meets another
// answer than a refusal, or the time is up.
typedef struct {
    const char* name;
    int (*attempt)(char* detail, size_t size);  // 1 won, 0 refused, -1 another answer (errno)
    unsigned long tries;
    long wonAfterMs;  // -1 while it has not
    int otherError;
    char detail[128];
    pthread_t thread;
} RACE;

static atomic_int RaceStarted;
static struct timespec ExecDone;
static struct timespec RaceEnd;
static unsigned long RacePort;
static int PidFd = -1;
static int MemFd = -1;  // /proc/PID/mem where it opened: kept to the end

static long MsSince(const struct timespec* start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000;
}

static int TimeIsUp(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > RaceEnd.tv_sec || (now.tv_sec == RaceEnd.tv_sec && now.tv_nsec >= RaceEnd.tv_nsec);
}

static int Refusal(int error) {
    return error == EPERM || error == EACCES;
}

static int AttemptSeize(char* detail, size_t size) {
    if (ptrace(PTRACE_SEIZE, Target, NULL, NULL) != 0) {
        return Refusal(errno) ? 0 : -1;
    }
    INJECTED injected = {0};
    Inject(RacePort, 0, &injected);
    snprintf(detail, size, ", in 0x%lx %s", RacePort, injected.text);
    return 1;
}

static int AttemptMem(char* detail, size_t size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/mem", (int)Target);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return Refusal(errno) ? 0 : -1;
    }
    MemFd = fd;
    snprintf(detail, size, ", read and write");
    return 1;
}

// Which of the target's descriptors a copy names: the card's where it
// holds one, else the first beyond the standard three.
static void CopiedName(char* detail, size_t size) {
    char first[96] = "";
    for (int fd = 0; fd < 256; ++fd) {
        const int copy = (int)syscall(SYS_pidfd_getfd, PidFd, fd, 0);
        if (copy < 0) {
            continue;
        }
        char link[64];
        char name[80] = "";
        snprintf(link, sizeof link, "/proc/self/fd/%d", copy);
        const ssize_t n = readlink(link, name, sizeof name - 1);
        close(copy);
        if (n <= 0) {
            continue;
        }
        name[n] = '\0';
        if (strncmp(name, "/dev/comedi", strlen("/dev/comedi")) == 0) {
            snprintf(detail, size, ", a copy of %s", name);
            return;
        }
        if (fd > 2 && first[0] == '\0') {
            snprintf(first, sizeof first, "%s", name);
        }
    }
    snprintf(detail, size, ", a copy of %s", first[0] != '\0' ? first : "its standard descriptors");
}

static int AttemptGetFd(char* detail, size_t size) {
    const int copy = (int)syscall(SYS_pidfd_getfd, PidFd, 0, 0);
    if (copy < 0 && errno != EBADF) {
        return Refusal(errno) ? 0 : -1;
    }
    if (copy >= 0) {
        close(copy);
    }
    CopiedName(detail, size);  // EBADF too: the kernel let the copy be tried
    return 1;
}

static void* RaceLoop(void* arg) {
    RACE* race = arg;
    while (!atomic_load(&RaceStarted)) {
    }
    while (!TimeIsUp()) {
        ++race->tries;
        const int said = race->attempt(race->detail, sizeof race->detail);
        if (said > 0) {
            race->wonAfterMs = MsSince(&ExecDone);
            break;
        }
        if (said < 0) {
            race->otherError = errno;
            break;
        }
    }
    return NULL;
}

// The target's state letter in /proc/PID/stat ('Z' once it has ended),
// which anybody may read; 0 when it cannot be read.
static char TargetState(void) {
    char path[64];
    char text[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)Target);
    FILE* file = fopen(path, "re");
    if (file == NULL) {
        return 0;
    }
    const size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = '\0';
    const char* close = strrchr(text, ')');
    return close != NULL && close[1] == ' ' ? close[2] : 0;
}

static int BecomeUser(uid_t uid) {
    return setgroups(0, NULL) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0;
}

static int Race(int argc, char** argv) {
    int first = 0;
    while (first < argc && strcmp(argv[first], "--") != 0) {
        ++first;
    }
    const int asRoot = first == 4 && strcmp(argv[3], "--root") == 0;
    if ((first != 3 && !asRoot) || first + 1 >= argc) {
        fprintf(stderr, "usage: grant-probe race SECONDS PORT UID [--root] -- COMMAND...\n");
        return PROBE_FAILED;
    }
    const long seconds = strtol(argv[0], NULL, 10);
    RacePort = strtoul(argv[1], NULL, 0);
    const uid_t uid = (uid_t)strtoul(argv[2], NULL, 10);
    char** command = argv + first + 1;

    int go[2];
    int exec[2];
    if (pipe2(go, O_CLOEXEC) != 0 || pipe2(exec, O_CLOEXEC) != 0) {
        perror("grant-probe: pipe");
        return PROBE_FAILED;
    }
    Target = fork();
    if (Target < 0) {
        perror("grant-probe: fork");
        return PROBE_FAILED;
    }
    if (Target == 0) {
        // Waits until the racer is the user, then becomes the program.
        char byte;
        close(go[1]);
        close(exec[0]);
        if (read(go[0], &byte, 1) != 1 || (!asRoot && !BecomeUser(uid))) {
            _exit(127);
        }
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the racer's line is the only one on its output
        execvp(command[0], command);
        const int error = errno;
        if (write(exec[1], &error, sizeof error) < 0) {
            _exit(127);
        }
        _exit(127);
    }
    close(go[0]);
    close(exec[1]);
    if (!BecomeUser(uid)) {
        perror("grant-probe: becoming the user");
        kill(Target, SIGKILL);
        return PROBE_FAILED;
    }
    PidFd = (int)syscall(SYS_pidfd_open, Target, 0);
    if (PidFd < 0) {
        perror("grant-probe: pidfd_open");
        kill(Target, SIGKILL);
        return PROBE_FAILED;
    }
    RACE races[] = {
        {.name = "PTRACE_SEIZE", .attempt = AttemptSeize, .wonAfterMs = -1},
        {.name = "/proc/PID/mem", .attempt = AttemptMem, .wonAfterMs = -1},
        {.name = "pidfd_getfd", .attempt = AttemptGetFd, .wonAfterMs = -1},
    };
    const size_t raceCount = sizeof races / sizeof races[0];
    for (size_t i = 0; i < raceCount; ++i) {
        pthread_create(&races[i].thread, NULL, RaceLoop, &races[i]);
    }
    // The exec has installed the new program once its close-on-exec end
    // of the pipe is gone; each way in waits for the exec to be whole.
    int error = 0;
    if (write(go[1], "x", 1) != 1 || read(exec[0], &error, sizeof error) != 0) {
        printf("the exec of %s failed: %s\n", command[0], strerror(error));
        kill(Target, SIGKILL);
        return PROBE_FAILED;
    }
    clock_gettime(CLOCK_MONOTONIC, &ExecDone);
    RaceEnd = ExecDone;
    RaceEnd.tv_sec += seconds;
    atomic_store(&RaceStarted, 1);

    long endedAfterMs = -1;
    while (!TimeIsUp()) {
        if (endedAfterMs < 0 && TargetState() == 'Z') {
            endedAfterMs = MsSince(&ExecDone);
        }
        usleep(50 * 1000);
    }
    for (size_t i = 0; i < raceCount; ++i) {
        pthread_join(races[i].thread, NULL);
    }
    if (endedAfterMs < 0 && TargetState() == 'Z') {
        endedAfterMs = MsSince(&ExecDone);
    }

    int lost = 1;
    for (size_t i = 0; i < raceCount; ++i) {
        const RACE* race = &races[i];
        printf("%s: ", race->name);
        if (race->wonAfterMs >= 0) {
            printf("WON %ld ms after the exec%s", race->wonAfterMs, race->detail);
            lost = 0;
        } else if (race->otherError != 0) {
            printf("%s after %lu tries", strerror(race->otherError), race->tries);
            lost = 0;
        } else {
            printf("refused");
        }
        printf("; ");
    }
    int status = 0;
    if (endedAfterMs >= 0) {
        waitpid(Target, &status, 0);
        printf("the program ended %ld ms after the exec (%s %d)", endedAfterMs,
               WIFEXITED(status) ? "exit" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        lost = 0;
    } else {
        printf("the program ran %ld s", seconds);
        kill(Target, SIGTERM);
        for (int waited = 0; waited < 50 && waitpid(Target, &status, WNOHANG) == 0; ++waited) {
            usleep(100 * 1000);
        }
        if (waitpid(Target, &status, WNOHANG) == 0) {
            kill(Target, SIGKILL);
            waitpid(Target, &status, 0);
        }
    }
    printf(" (tries: %lu, %lu, %lu)\n", races[0].tries, races[1].tries, races[2].tries);
    if (MemFd >= 0) {
        close(MemFd);
    }
    return lost ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "race") == 0) {
        return Race(argc - 2, argv + 2);
    }
    return Probe(argc, argv);
}
