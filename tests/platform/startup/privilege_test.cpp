// The privilege drop, each case in a forked child so the test process keeps
// what it has: no capability left in any set, and under sudo the invoking
// user's ids with root out of reach, while a port opened before still works.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/port/port_direct.h"
#include "platform/port/portio.h"
#include "platform/startup/startup.h"

namespace {

// Runs body in a child; returns what it reported ("" when all was well).
std::string RunInChild(const std::function<std::string()>& body) {
    // The pipe carries the child's failure text to the parent, since an exit status has room for a
    // small number only.
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    // The child leaves through _exit on every path, so it neither returns into the test runner nor
    // flushes output buffers copied from the parent, which would then appear twice.
    if (pid == 0) {
        close(fds[0]);
        const std::string failure = body();
        // If the text cannot be sent, exit code 3 still tells the parent that something failed,
        // and the parent reports that code because the text is empty.
        if (!failure.empty() && write(fds[1], failure.data(), failure.size()) < 0) {
            _exit(3);
        }
        close(fds[1]);
        _exit(failure.empty() ? 0 : 1);
    }
    // The parent has to give up its own copy of the write end, otherwise the read below would
    // never see the end of the pipe and would wait forever.
    close(fds[1]);
    std::string report;
    char buffer[256];
    // Reading comes before waitpid: a report larger than the pipe holds would block the child in
    // write while the parent waited for it to exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so it is reported whatever text it sent before.
    if (!WIFEXITED(status)) {
        return "child did not exit normally";
    }
    if (WEXITSTATUS(status) != 0 && report.empty()) {
        return "child failed with exit code " + std::to_string(WEXITSTATUS(status));
    }
    return report;
}

// The capability sets of this process that are not empty.
std::string CapabilitiesLeft(bool withBounding) {
    // The file describes the process that reads it, so a check of the drop has to call this inside
    // the child.
    std::ifstream status("/proc/self/status");
    std::string left;
    for (std::string line; std::getline(status, line);) {
        for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:", "CapBnd:"}) {
            // Lowering the bounding set takes CAP_SETPCAP, so a caller without it has to leave
            // that set out of the verdict.
            if (!withBounding && std::strcmp(set, "CapBnd:") == 0) {
                continue;
            }
            // The value is a hexadecimal mask after a tab. A mask of all zeros leaves nothing to
            // find and the set counts as empty; 0000000000000100 stops the search at its 1 and the
            // whole line is kept for the report.
            if (line.rfind(set, 0) == 0 && line.find_first_not_of("0\t ", std::strlen(set)) != std::string::npos) {
                left += line + "; ";
            }
        }
    }
    return left;
}

bool HadSetPcap() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) {
            // Skipping 7 characters passes "CapEff:", and strtoull skips the tab itself. Bit 8 is
            // the mask 0x100.
            const unsigned long long eff = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (eff & (1ull << 8)) != 0;  // CAP_SETPCAP
        }
    }
    return false;
}

TEST(DropPrivileges, LeavesNoCapabilityInAnySet) {
    // Asked before the drop, because afterwards the effective set is empty and the answer would be
    // no in any case. The forked child starts with the same capabilities, so the parent's answer
    // holds for it.
    const bool canDropBounding = HadSetPcap();
    const std::string failure = RunInChild([&]() -> std::string {
        // Without these variables, a test run that was itself started through sudo does not turn
        // this into the sudo case.
        unsetenv("SUDO_UID");
        unsetenv("SUDO_GID");
        std::string message;
        if (DropPrivileges(&message) != STARTUP_OK) {
            return "DropPrivileges: " + message;
        }
        const std::string left = CapabilitiesLeft(canDropBounding);
        return left.empty() ? "" : "left: " + left;
    });
    EXPECT_EQ(failure, "");
}

TEST(DropPrivileges, DirectPortsAreRefusedOnceCapabilitiesAreGone) {
    const std::string failure = RunInChild([]() -> std::string {
        unsetenv("SUDO_UID");
        std::string message;
        if (DropPrivileges(&message) != STARTUP_OK) {
            return "DropPrivileges: " + message;
        }
        STARTUP_OPTIONS options;
        options.port = "direct";
        if (OpenStartupPort(options, &message) != STARTUP_CANNOT_OPEN) {
            return "direct opened without cap_sys_rawio";
        }
        // The remedy depends on why: no permission (root that lost its
        // capabilities is told so, never to become root), no such call in
        // this kernel, or no port instructions at all.
        const bool noPermission = message.find(std::strerror(EPERM)) != std::string::npos;
        const char* expected[] = {
            "direct port access to 0x300-0x303",
            DirectPortsSupported() ? "ioperm: " : "x86",
            noPermission ? (geteuid() == 0 ? "lacks cap_sys_rawio" : "setcap cap_sys_rawio+ep") : "--port sim",
        };
        if (geteuid() == 0 && message.find("Run as root") != std::string::npos) {
            return "root told to run as root: " + message;
        }
        for (const char* piece : expected) {
            if (message.find(piece) == std::string::npos) {
                return "message lacks \"" + std::string(piece) + "\": " + message;
            }
        }
        return "";
    });
    EXPECT_EQ(failure, "");
}

// Opens the port as root and gives root up as sudo's nobody would; "" when
// both went well, otherwise what failed.
std::string OpenAndDropAsNobody(const STARTUP_OPTIONS& options, std::string* message) {
    // The port is opened first because the file behind it is readable by root alone. Environment,
    // ids and the open port belong to the whole process, so this is to be called only inside a
    // forked child.
    setenv("SUDO_UID", "65534", 1);
    setenv("SUDO_GID", "65534", 1);
    if (OpenStartupPort(options, message) != STARTUP_OK) {
        return "open: " + *message;
    }
    if (DropPrivileges(message) != STARTUP_OK) {
        return "DropPrivileges: " + *message;
    }
    return "";
}

class SudoDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "leaving root through SUDO_UID needs the test to run as root";
        }
        // A plain file plays the port space, with the port number as the offset: 0x304 bytes reach
        // up to port 0x303, and the byte at 0x302 is what PortIn(0x302) must return.
        char pattern[] = "/tmp/karvo-priv-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        // Kept as soon as the file exists, so that TearDown removes it even if a later step of the
        // set-up fails.
        path = pattern;
        std::string content(0x304, '\0');
        content[0x302] = 0x10;
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        fchmod(fd, 0600);  // only root may open it
        close(fd);
    }
    void TearDown() override {
        // TearDown also runs after a skipped set-up, when no file was made and path is still
        // empty.
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    std::string path;
};

TEST_F(SudoDropTest, ContinuesAsTheInvokingUserWithTheOpenPortStillWorking) {
    const std::string file = path;
    const std::string failure = RunInChild([&]() -> std::string {
        STARTUP_OPTIONS options;
        options.port = file;
        std::string message;
        const std::string failure = OpenAndDropAsNobody(options, &message);
        if (!failure.empty()) {
            return failure;
        }
        std::ostringstream ids;
        if (getuid() != 65534 || geteuid() != 65534 || getgid() != 65534 || getegid() != 65534) {
            ids << "ids " << getuid() << "/" << geteuid() << "/" << getgid() << "/" << getegid();
            return ids.str();
        }
        // Supplementary groups are separate from the group id: group 0 left in this list would
        // still open files meant for root's group.
        gid_t groups[64];
        const int count = getgroups(64, groups);
        for (int g = 0; g < count; ++g) {
            if (groups[g] == 0) {
                return "still in group 0";
            }
        }
        // Both calls succeed if the saved user id is still 0, which getuid and geteuid do not
        // show.
        if (setuid(0) == 0 || seteuid(0) == 0) {
            return "root could be regained";
        }
        const std::string left = CapabilitiesLeft(false);
        if (!left.empty()) {
            return "left: " + left;
        }
        // The port opened as root keeps working; opening it anew does not.
        if (PortIn(0x302) != 0x10) {
            return "port read failed after the drop";
        }
        // The file gives back what was written, so reading 0x0A proves that the descriptor kept
        // its write access too.
        PortOut(0x300, 0x0A);
        if (PortIn(0x300) != 0x0A) {
            return "port write failed after the drop";
        }
        if (open(file.c_str(), O_RDWR) >= 0) {
            return "the root-only file could still be opened";
        }
        // Refused for want of permission: that is where rights are the remedy.
        if (OpenStartupPort(options, &message) != STARTUP_CANNOT_OPEN) {
            return "the root-only file opened as the user";
        }
        const char* expected[] = {std::strerror(EACCES), "Run as root", "read and write permission", "setcap"};
        for (const char* piece : expected) {
            if (message.find(piece) == std::string::npos) {
                return "message lacks \"" + std::string(piece) + "\": " + message;
            }
        }
        CloseStartupPort();
        return "";
    });
    EXPECT_EQ(failure, "");
}

// The trace is opened after the drop: the file belongs to the invoking user,
// and a place only root may write stays out of reach.
TEST_F(SudoDropTest, TheTraceIsMadeWithTheInvokingUsersRights) {
    char dirPattern[] = "/tmp/karvo-trace-XXXXXX";
    ASSERT_NE(mkdtemp(dirPattern), nullptr);
    const std::string dir = dirPattern;
    // mkdtemp makes the folder with mode 0700 for root, so without this the child, by then user
    // 65534, could not create the trace in it.
    chmod(dir.c_str(), 0777);
    const std::string file = path;
    const std::string failure = RunInChild([&]() -> std::string {
        STARTUP_OPTIONS options;
        options.port = file;
        std::string message;
        const std::string failure = OpenAndDropAsNobody(options, &message);
        if (!failure.empty()) {
            return failure;
        }
        options.traceFile = dir + "/trace.txt";
        if (OpenStartupTrace(options, &message) != STARTUP_OK) {
            return "trace: " + message;
        }
        PortOut(0x303, 0x80);
        CloseStartupPort();
        struct stat info {};
        if (stat(options.traceFile.c_str(), &info) != 0 || info.st_uid != 65534) {
            return "the trace file is not the invoking user's";
        }
        // The first port is closed and its root-only file cannot be opened again after the drop,
        // so the second attempt uses the default simulated card. The refusal then comes from the
        // trace path alone.
        if (OpenStartupPort(STARTUP_OPTIONS{}, &message) != STARTUP_OK) {
            return "sim: " + message;
        }
        options.traceFile = "/root/karvo-trace.txt";
        if (OpenStartupTrace(options, &message) != STARTUP_CANNOT_OPEN) {
            return "a trace could be written where only root may write";
        }
        if (message.find("folder you can write to") == std::string::npos) {
            return "message: " + message;
        }
        return "";
    });
    // The clean-up is done by the parent, which is still root, and before the verdict. The file
    // goes first because rmdir removes only an empty folder.
    unlink((dir + "/trace.txt").c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(failure, "");
}

// Installed setuid root: root is only the effective user, and it goes.
TEST_F(SudoDropTest, ASetuidRootStartContinuesAsTheRealUser) {
    const std::string file = path;
    const std::string failure = RunInChild([&]() -> std::string {
        // With no sudo variables set, the real ids are all that tells who started the program.
        unsetenv("SUDO_UID");
        unsetenv("SUDO_GID");
        STARTUP_OPTIONS options;
        options.port = file;
        std::string message;
        if (OpenStartupPort(options, &message) != STARTUP_OK) {
            return "open: " + message;
        }
        // The arguments are the real, effective and saved id. Real 65534 with the other two at 0
        // is the state in which a setuid-root program begins when user 65534 starts it.
        if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) {
            return "could not act as a setuid-root start";
        }
        if (DropPrivileges(&message) != STARTUP_OK) {
            return "DropPrivileges: " + message;
        }
        if (getuid() != 65534 || geteuid() != 65534 || getgid() != 65534 || getegid() != 65534) {
            return "still root in some id";
        }
        if (setuid(0) == 0 || seteuid(0) == 0) {
            return "root could be regained";
        }
        if (PortIn(0x302) != 0x10) {
            return "port read failed after the drop";
        }
        CloseStartupPort();
        return "";
    });
    EXPECT_EQ(failure, "");
}

TEST_F(SudoDropTest, MalformedSudoIdsStopTheStart) {
    // Each pair has one bad half, so both variables are checked by themselves. The -1 matters
    // because the calls that set ids read it as "leave this id unchanged".
    const struct {
        const char* uid;
        const char* gid;
    } cases[] = {{"abc", "65534"}, {"65534", ""}, {"-1", "65534"}, {"65534", "12x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const std::string failure = RunInChild([&]() -> std::string {
            setenv("SUDO_UID", c.uid, 1);
            setenv("SUDO_GID", c.gid, 1);
            std::string message;
            if (DropPrivileges(&message) != STARTUP_CANNOT_OPEN) {
                return "accepted";
            }
            // The message names SUDO_UID even when the group id is the malformed one.
            if (message.find("SUDO_UID") == std::string::npos) {
                return "message: " + message;
            }
            // The refusal has to come before the user id changes, so the child must still be root
            // here.
            if (getuid() != 0) {
                return "changed ids anyway";
            }
            return "";
        });
        EXPECT_EQ(failure, "");
    }
}

}  // namespace
