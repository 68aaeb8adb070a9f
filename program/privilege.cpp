// Least privilege once the port is open. No capability is left in the
// effective, permitted, inheritable or ambient set. The bounding set, which
// caps what any later exec could gain, is emptied where the process may do
// so (that takes CAP_SETPCAP: root, sudo, setuid root); a binary given only
// file capabilities cannot, and keeps the bounding set every process of its
// user has. Through sudo the process continues as the invoking user, a
// setuid-root or setgid binary as the user and group who started it; root
// itself stays user 0, without any capability. A start with borrowed
// rights leaves the drop not dumpable, made so while those rights still
// keep its user's processes out and after the last change that would undo
// it, so that there is no moment when its user could attach.
// The open port file stays usable and ioperm's grant survives setuid, so
// nothing the program does later needs what is given up here.
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program/startup.h"

namespace {

constexpr uid_t KEEP_UID = static_cast<uid_t>(-1);  // setresuid: this id stays as it is
constexpr gid_t KEEP_GID = static_cast<gid_t>(-1);

std::string SystemReason() { return std::strerror(errno); }

bool CapabilityGet(__user_cap_data_struct data[2]) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    return syscall(SYS_capget, &header, data) == 0;
}

bool CapabilitySetNone() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

uint64_t CapabilitySet(const __user_cap_data_struct data[2], __u32 __user_cap_data_struct::*set) {
    return uint64_t{data[0].*set} | (uint64_t{data[1].*set} << 32);
}

// After capset has emptied the sets, proves it: "" when none is held, else
// why not, from the failing call or from the sets themselves.
std::string CapabilitiesLeft() {
    __user_cap_data_struct data[2] = {};
    if (!CapabilityGet(data)) {
        return "capget failed: " + SystemReason();
    }
    return HeldCapabilities(CapabilitySet(data, &__user_cap_data_struct::effective),
                            CapabilitySet(data, &__user_cap_data_struct::permitted),
                            CapabilitySet(data, &__user_cap_data_struct::inheritable));
}

// The bounding set limits what any later exec could gain; dropping from it
// needs CAP_SETPCAP, so it goes first, while that may still be held. Without
// CAP_SETPCAP each drop fails and the set stays as it was.
void DropBoundingSet() {
    for (int cap = 0; cap <= CAP_LAST_CAP + 32; ++cap) {
        if (prctl(PR_CAPBSET_READ, cap, 0, 0, 0) < 0) {
            break;  // past the last capability this kernel knows
        }
        prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
}

// A decimal id from the environment; sudo sets these for the invoking user.
bool ParseId(const char* text, unsigned long* id) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    errno = 0;
    *id = std::strtoul(text, nullptr, 10);
    return errno == 0 && *id <= 0xFFFFFFFEul;
}

// Each way out of borrowed rights goes in two steps. The first sets the
// real, effective and file-system ids to the ones the program goes on as,
// and keeps one saved id privileged (root, or the set-group-ID group). The
// kernel makes a process dumpable again, by fs.suid_dumpable, at every
// change of its effective or file-system ids; the privileged saved id (or
// the capabilities still permitted) keeps every process of the user from
// attaching until the process is made non-dumpable in between. The second
// step changes only the saved ids, which leaves it so.

// Becomes the user who ran sudo: supplementary groups first (while still
// root), then the group, then the user; root stays the saved user.
int LeaveRoot(std::string* message) {
    unsigned long uid = 0;
    unsigned long gid = 0;
    if (!ParseId(std::getenv("SUDO_UID"), &uid) || !ParseId(std::getenv("SUDO_GID"), &gid)) {
        *message = "cannot drop root: SUDO_UID and SUDO_GID must both be decimal user and group ids";
        return STARTUP_CANNOT_OPEN;
    }
    if (uid == 0) {
        return STARTUP_OK;  // sudo run by root itself: there is no other user to become
    }
    const passwd* user = getpwuid(static_cast<uid_t>(uid));
    if (user != nullptr) {
        if (initgroups(user->pw_name, static_cast<gid_t>(gid)) != 0) {
            *message = "cannot drop root: setting the groups of " + std::string(user->pw_name) +
                       " failed: " + SystemReason();
            return STARTUP_CANNOT_OPEN;
        }
    } else if (setgroups(0, nullptr) != 0) {
        *message = "cannot drop root: clearing the supplementary groups failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    if (setresgid(static_cast<gid_t>(gid), static_cast<gid_t>(gid), KEEP_GID) != 0) {
        *message = "cannot drop root: setgid(" + std::to_string(gid) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    if (setresuid(static_cast<uid_t>(uid), static_cast<uid_t>(uid), KEEP_UID) != 0) {
        *message = "cannot drop root: setuid(" + std::to_string(uid) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    return STARTUP_OK;
}

// A binary installed setuid root runs with root as its effective user only:
// it goes back to the real user and group, root staying the saved user.
int LeaveSetuidRoot(std::string* message) {
    const gid_t gid = getgid();
    const uid_t uid = getuid();
    if (setresgid(gid, gid, KEEP_GID) != 0) {
        *message = "cannot drop root: setgid(" + std::to_string(gid) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    if (setresuid(uid, uid, KEEP_UID) != 0) {
        *message = "cannot drop root: setuid(" + std::to_string(uid) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    return STARTUP_OK;
}

// A binary installed set-group-ID holds that group as its effective and
// saved group: back to the real group as the effective one, the borrowed
// group staying the saved group.
int LeaveSetgid(std::string* message) {
    const gid_t real = getgid();
    if (getegid() != real && setresgid(real, real, KEEP_GID) != 0) {
        *message = "cannot drop the group: setgid(" + std::to_string(real) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    return STARTUP_OK;
}

// The second step: the saved ids become the real ones, so that the
// borrowed ones cannot return. The ids the kernel watches stay as they are.
int LeaveSavedIds(std::string* message) {
    if (setresgid(KEEP_GID, KEEP_GID, getgid()) != 0) {
        *message = "cannot drop the group: setgid(" + std::to_string(getgid()) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    if (setresuid(KEEP_UID, KEEP_UID, getuid()) != 0) {
        *message = "cannot drop root: setuid(" + std::to_string(getuid()) + ") failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    return STARTUP_OK;
}

// Proves that nothing borrowed is left in the ids: each of the three user
// and group ids is the real one, and a user other than root cannot regain
// root.
int ProveIdsLeft(std::string* message) {
    uid_t uid[3] = {};
    gid_t gid[3] = {};
    if (getresuid(&uid[0], &uid[1], &uid[2]) != 0 || getresgid(&gid[0], &gid[1], &gid[2]) != 0) {
        *message = "cannot drop root: getresuid failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    if (uid[1] != uid[0] || uid[2] != uid[0] ||
        (uid[0] != 0 && (setuid(0) == 0 || seteuid(0) == 0 || geteuid() == 0))) {
        *message = "cannot drop root: root could be regained after setuid";
        return STARTUP_CANNOT_OPEN;
    }
    if (gid[1] != gid[0] || gid[2] != gid[0]) {
        *message = "cannot drop the group: the set-group-ID group is still held";
        return STARTUP_CANNOT_OPEN;
    }
    return STARTUP_OK;
}

// Whether this start holds rights its user does not have: the kernel's
// secure-execution flag (setuid, setgid, file capabilities), root through
// sudo for another user, or ids that differ from the real ones.
bool BorrowedRights() {
    unsigned long sudoUid = 0;
    uid_t uid[3] = {};
    gid_t gid[3] = {};
    getresuid(&uid[0], &uid[1], &uid[2]);
    getresgid(&gid[0], &gid[1], &gid[2]);
    return getauxval(AT_SECURE) != 0 ||
           (uid[1] == 0 && ParseId(std::getenv("SUDO_UID"), &sudoUid) && sudoUid != 0) || uid[1] != uid[0] ||
           uid[2] != uid[0] || gid[1] != gid[0] || gid[2] != gid[0];
}

}  // namespace

bool InvokingUser(uid_t* uid, gid_t* gid) {
    unsigned long sudoUid = 0;
    unsigned long sudoGid = 0;
    if (geteuid() == 0 && getuid() != 0) {
        *uid = getuid();
        *gid = getgid();
        return true;
    }
    if (geteuid() == 0 && ParseId(std::getenv("SUDO_UID"), &sudoUid) && ParseId(std::getenv("SUDO_GID"), &sudoGid) &&
        sudoUid != 0) {
        *uid = static_cast<uid_t>(sudoUid);
        *gid = static_cast<gid_t>(sudoGid);
        return true;
    }
    if (getegid() != getgid()) {
        *uid = getuid();
        *gid = getgid();
        return true;
    }
    return false;
}

int DropPrivileges(std::string* message) {
    std::string ignored;
    if (message == nullptr) {
        message = &ignored;
    }
    const bool borrowed = BorrowedRights();
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    DropBoundingSet();

    int result = STARTUP_OK;
    if (geteuid() == 0 && getuid() != 0) {
        result = LeaveSetuidRoot(message);
    } else if (geteuid() == 0 && std::getenv("SUDO_UID") != nullptr) {
        result = LeaveRoot(message);
    }
    if (result == STARTUP_OK) {
        result = LeaveSetgid(message);
    }
    if (result != STARTUP_OK) {
        return result;
    }
    // No core, no ptrace attach, /proc entries that stay root's: set while
    // the saved id or the permitted capabilities still keep the user's
    // processes out, and after the last change of the ids that would undo
    // it. What follows only narrows (saved ids, capabilities), which
    // leaves it so, and the program changes no id and makes no exec later.
    if (borrowed && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        *message = "cannot keep other processes out: prctl(PR_SET_DUMPABLE) failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    result = LeaveSavedIds(message);
    if (result == STARTUP_OK) {
        result = ProveIdsLeft(message);
    }
    if (result != STARTUP_OK) {
        return result;
    }

    // After setuid to a non-root user the kernel has already cleared the
    // permitted and effective sets; this covers root without sudo and a
    // binary given capabilities with setcap. The ambient set can hold only
    // what is permitted, so it is empty with the permitted set.
    if (!CapabilitySetNone()) {
        *message = "cannot drop capabilities: capset failed: " + SystemReason();
        return STARTUP_CANNOT_OPEN;
    }
    const std::string left = CapabilitiesLeft();
    if (!left.empty()) {
        *message = "cannot drop capabilities: " + left;
        return STARTUP_CANNOT_OPEN;
    }
    if (borrowed && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        *message = "cannot keep other processes out: the process is dumpable again after the drop";
        return STARTUP_CANNOT_OPEN;
    }
    return STARTUP_OK;
}

std::string HeldCapabilities(uint64_t effective, uint64_t permitted, uint64_t inheritable) {
    if (effective == 0 && permitted == 0 && inheritable == 0) {
        return "";
    }
    char text[160];
    std::snprintf(text, sizeof text, "still held after capset: CapEff 0x%llx CapPrm 0x%llx CapInh 0x%llx",
                  static_cast<unsigned long long>(effective), static_cast<unsigned long long>(permitted),
                  static_cast<unsigned long long>(inheritable));
    return text;
}
