// Whether a process can reach an I/O port: attaches to it with ptrace and
// makes it run one "in al, dx" at its ELF entry point, code that no thread
// runs again once the program is up, so the process's other threads go on
// undisturbed. A helper of the real-kernel test, never installed.
//
// Usage: grant-probe PID PORT
// Prints one line and exits with
//   0  "read 0xNN"          the process holds the port (ioperm's grant)
//   1  "faulted (SIGSEGV)"  it does not
//   2  "attach refused: REASON"
//   3  "gone"               there is no such process (any more)
//   4  "probe failed: ..."  anything else
// and without a line after 15 s (SIGALRM) when the target does not stop.
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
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

static int Failed(const char* what) {
    printf("probe failed: %s: %s\n", what, strerror(errno));
    return PROBE_FAILED;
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

int main(int argc, char** argv) {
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
    int status = 0;
    if (ptrace(PTRACE_INTERRUPT, Target, NULL, NULL) != 0 || !NextStop(&status)) {
        printf("gone\n");
        return PROBE_GONE;
    }
    // A signal that was being delivered when the target stopped is kept
    // for it.
    if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP) {
        Pending = WSTOPSIG(status);
    }
    const unsigned long entry = EntryPoint();
    if (entry == 0) {
        return Failed("no AT_ENTRY in the target's auxiliary vector");
    }
    struct user_regs_struct saved;
    if (ptrace(PTRACE_GETREGS, Target, NULL, &saved) != 0) {
        return Failed("PTRACE_GETREGS");
    }
    errno = 0;
    const long code = ptrace(PTRACE_PEEKTEXT, Target, (void*)entry, NULL);
    if (errno != 0) {
        return Failed("PTRACE_PEEKTEXT");
    }
    long injected = code;
    ((unsigned char*)&injected)[0] = IN_AL_DX;
    ((unsigned char*)&injected)[1] = INT3;
    struct user_regs_struct regs = saved;
    regs.REG_IP = entry;
    regs.REG_DX = port;
    regs.REG_AX = 0;
    regs.REG_ORIG_AX = -1;  // no system call to restart in between
    if (ptrace(PTRACE_POKETEXT, Target, (void*)entry, (void*)injected) != 0) {
        return Failed("PTRACE_POKETEXT");
    }
    if (ptrace(PTRACE_SETREGS, Target, NULL, &regs) != 0) {
        return Failed("PTRACE_SETREGS");
    }
    int result = PROBE_FAILED;
    int value = -1;
    int fault = 0;
    while (result == PROBE_FAILED) {
        if (ptrace(PTRACE_CONT, Target, NULL, NULL) != 0 || !NextStop(&status)) {
            printf("gone\n");
            return PROBE_GONE;
        }
        const int signo = WSTOPSIG(status);
        if (status >> 16 != 0) {
            continue;  // a stop of ptrace's own: go on
        }
        if (signo == SIGTRAP) {
            struct user_regs_struct after;
            if (ptrace(PTRACE_GETREGS, Target, NULL, &after) != 0) {
                return Failed("PTRACE_GETREGS after the instruction");
            }
            value = (int)(after.REG_AX & 0xFF);
            result = PROBE_READ;
        } else if (signo == SIGSEGV || signo == SIGBUS) {
            fault = signo;
            result = PROBE_FAULTED;
        } else {
            Pending = signo;  // not the instruction's: held until the detach
        }
    }
    // Put back the code and the registers, and let the process go on as if
    // it had never stopped, the fault or the trap not delivered.
    if (ptrace(PTRACE_POKETEXT, Target, (void*)entry, (void*)code) != 0 ||
        ptrace(PTRACE_SETREGS, Target, NULL, &saved) != 0 ||
        ptrace(PTRACE_DETACH, Target, NULL, (void*)(long)Pending) != 0) {
        return Failed("restoring the target");
    }
    if (result == PROBE_READ) {
        printf("read 0x%02x\n", value);
    } else {
        printf("faulted (%s)\n", fault == SIGSEGV ? "SIGSEGV" : "SIGBUS");
    }
    return result;
}
