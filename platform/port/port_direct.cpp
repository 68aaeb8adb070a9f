// x86 port instructions, issued by the program itself as on the original
// system. ioperm's grant passes to every thread made after it and survives
// the later setuid, so the instructions keep working once root and every
// capability are gone. It survives fork and exec as well: a child that
// fork() makes (a D-Bus helper that a library launches) gives it up before
// it runs anything.
#include "platform/port/port_direct.h"

#include <unistd.h>

#include <climits>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <pthread.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>
#define KARVO_DIRECT_PORTS 1
#endif

namespace {

constexpr unsigned long PORT_COUNT = 4;  // port A, port B, port C, control register

#ifdef KARVO_DIRECT_PORTS
constexpr unsigned long PORT_SPACE = 0x10000;  // every port ioperm can grant

uint16_t GrantedBase = 0;
bool Granted = false;
bool ChildrenRevoke = false;

// Runs in the child of every fork(), from any thread, before fork returns
// there. Each thread holds its own copy of the grant, taken over from the
// thread that made it, so the whole port space goes, whatever this one held.
void RevokeInChild() {
    syscall(SYS_ioperm, 0ul, PORT_SPACE, 0);
    Granted = false;
}

uint8_t DirectIn(void* /*context*/, uint16_t port) {
    uint8_t value;
    __asm__ __volatile__("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void DirectOut(void* /*context*/, uint16_t port, uint8_t value) {
    __asm__ __volatile__("outb %0, %1" : : "a"(value), "Nd"(port));
}
#endif

}  // namespace

std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "the karvo binary";
    }
    path[n] = '\0';
    return path;
}

bool DirectPortsSupported() {
#ifdef KARVO_DIRECT_PORTS
    return true;
#else
    return false;
#endif
}

bool OpenDirectPorts(uint16_t base, PORT_TRANSPORT* transport, std::string* reason, std::string* remedy) {
#ifdef KARVO_DIRECT_PORTS
    if (!ChildrenRevoke && (errno = pthread_atfork(nullptr, nullptr, RevokeInChild)) != 0) {
        *reason = std::string("pthread_atfork: ") + std::strerror(errno);
        *remedy = "The grant would pass to every program this one starts; free some memory and try again, "
                  "or use --port sim.";
        return false;
    }
    ChildrenRevoke = true;
    if (syscall(SYS_ioperm, static_cast<unsigned long>(base), PORT_COUNT, 1) != 0) {
        const int error = errno;
        *reason = std::string("ioperm: ") + std::strerror(error);
        if (error == ENOSYS) {
            // Some kernels and sandboxes have no port permission bitmap.
            *remedy = "This kernel grants no port access; attach the card to Comedi and use --port comedi, "
                      "or a port file such as /dev/port, or --port sim.";
        } else if (error != EPERM) {
            *remedy = "Use Comedi (--port comedi), a port file such as /dev/port, or --port sim.";
        } else if (geteuid() == 0) {
            *remedy = "Root was refused too: this process lacks cap_sys_rawio (containers withhold it); "
                      "use a machine where root reaches the card, or --port sim.";
        } else {
            *remedy = "Run as root, or grant the binary raw port access: setcap cap_sys_rawio+ep " +
                      ExecutablePath();
        }
        return false;
    }
    GrantedBase = base;
    Granted = true;
    *transport = PORT_TRANSPORT{DirectIn, DirectOut, nullptr};
    return true;
#else
    (void)base;
    (void)transport;
    *reason = "port instructions exist only on x86 processors under Linux";
    *remedy = "Use Comedi (--port comedi), --port sim, or a port file such as /dev/port.";
    return false;
#endif
}

void CloseDirectPorts() {
#ifdef KARVO_DIRECT_PORTS
    if (Granted) {
        syscall(SYS_ioperm, static_cast<unsigned long>(GrantedBase), PORT_COUNT, 0);
        Granted = false;
    }
#endif
}
