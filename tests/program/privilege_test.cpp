// The privilege drop, each case in a forked child so the test process keeps
// what it has: no effective, permitted, inheritable or ambient capability,
// the bounding set empty where the process may empty it, under sudo the
// invoking user's ids with root out of reach while a port opened before
// still works; and with raised rights, another port file refused.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port/port_direct.h"
#include "platform/port/portio.h"
#include "program/site.h"
#include "program/startup.h"

namespace {

// Runs body in a child; returns what it reported ("" when all was well).
std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string failure = body();
        if (!failure.empty() && write(fds[1], failure.data(), failure.size()) < 0) {
            _exit(3);
        }
        close(fds[1]);
        _exit(failure.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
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
    std::ifstream status("/proc/self/status");
    std::string left;
    for (std::string line; std::getline(status, line);) {
        for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:", "CapBnd:"}) {
            if (!withBounding && std::strcmp(set, "CapBnd:") == 0) {
                continue;
            }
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
            const unsigned long long eff = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (eff & (1ull << 8)) != 0;  // CAP_SETPCAP
        }
    }
    return false;
}

TEST(DropPrivileges, LeavesNoCapabilityAndEmptiesTheBoundingSetWhereItMay) {
    const bool canDropBounding = HadSetPcap();
    const std::string failure = RunInChild([&]() -> std::string {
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
    char lockFolder[] = "/tmp/karvo-locks-XXXXXX";  // the card's lock file goes here, not to /run/lock
    ASSERT_NE(mkdtemp(lockFolder), nullptr);
    const std::string failure = RunInChild([&]() -> std::string {
        unsetenv("SUDO_UID");
        std::string message;
        if (DropPrivileges(&message) != STARTUP_OK) {
            return "DropPrivileges: " + message;
        }
        STARTUP_OPTIONS options;
        options.port = "direct";
        if (OpenStartupPort(options, &message, lockFolder) != STARTUP_CANNOT_OPEN) {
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
    unlink((std::string(lockFolder) + "/karvo-scan-0x300.lock").c_str());
    rmdir(lockFolder);
    EXPECT_EQ(failure, "");
}

// Opens the port as root and gives root up as sudo's nobody would; "" when
// both went well, otherwise what failed.
std::string OpenAndDropAsNobody(const STARTUP_OPTIONS& options, std::string* message) {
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
        char pattern[] = "/tmp/karvo-priv-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        path = pattern;
        std::string content(0x304, '\0');
        content[0x302] = 0x10;
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        fchmod(fd, 0600);  // only root may open it
        close(fd);
    }
    void TearDown() override {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    static std::string Contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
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
        gid_t groups[64];
        const int count = getgroups(64, groups);
        for (int g = 0; g < count; ++g) {
            if (groups[g] == 0) {
                return "still in group 0";
            }
        }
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
    unlink((dir + "/trace.txt").c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(failure, "");
}

// ParseStartupOptions on the words given, as a process with rights.
int ParseAs(const STARTUP_RIGHTS& rights, std::vector<std::string> args, STARTUP_OPTIONS* options,
            std::string* message) {
    args.insert(args.begin(), "karvo");
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    return ParseStartupOptions(static_cast<int>(argv.size()), argv.data(), options, message, nullptr, &rights);
}

// Installed setuid root, the command line cannot aim root's rights at a
// file: a port file other than /dev/port is refused before anything is
// opened, the file stays as it was, and the start still leaves root.
TEST_F(SudoDropTest, ASetuidRootStartIsRefusedAnotherFileAndLeavesRoot) {
    const std::string file = path;
    const std::string before = Contents(file);
    const std::string failure = RunInChild([&]() -> std::string {
        unsetenv("SUDO_UID");
        unsetenv("SUDO_GID");
        if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) {
            return "could not act as a setuid-root start";
        }
        STARTUP_RIGHTS rights;  // what AT_SECURE gives such a start
        rights.kind = RIGHTS_SECURE_EXEC;
        rights.siteSettings = file + ".no-such-settings";
        STARTUP_OPTIONS options;
        std::string message;
        if (ParseAs(rights, {"--port", file, "--base", "0"}, &options, &message) != STARTUP_BAD_OPTION) {
            return "the root-only file was accepted: " + message;
        }
        if (message.find("raised rights") == std::string::npos || PortIn(0x302) != 0xFF) {
            return "refused wrongly: " + message;
        }
        options = STARTUP_OPTIONS{};
        if (ParseAs(rights, {"--port", "sim", "--base", "0"}, &options, &message) != STARTUP_OK ||
            OpenStartupPort(options, &message) != STARTUP_OK) {
            return "the simulated card was refused: " + message;
        }
        if (DropPrivileges(&message) != STARTUP_OK) {
            return "DropPrivileges: " + message;
        }
        if (getuid() != 65534 || geteuid() != 65534 || getgid() != 65534 || getegid() != 65534) {
            return "still root in some id";
        }
        if (setuid(0) == 0 || seteuid(0) == 0 || setegid(0) == 0) {
            return "root could be regained";
        }
        PortOut(0x3, 0x8B);
        if (PortIn(0x2) != 0x10) {
            return "the simulated card does not answer after the drop";
        }
        CloseStartupPort();
        return "";
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Contents(file), before);
}

// Through sudo, the same: the rights are seen as raised, and a file of the
// user's choosing is refused.
TEST_F(SudoDropTest, ThroughSudoAnotherFileIsRefused) {
    const std::string file = path;
    const std::string before = Contents(file);
    const std::string failure = RunInChild([&]() -> std::string {
        setenv("SUDO_UID", "65534", 1);
        setenv("SUDO_GID", "65534", 1);
        STARTUP_RIGHTS rights = ProcessRights();
        if (rights.kind != RIGHTS_SUDO) {
            return "root through sudo is not seen as raised rights";
        }
        rights.siteSettings = file + ".no-such-settings";
        STARTUP_OPTIONS options;
        std::string message;
        if (ParseAs(rights, {"--port=" + file, "--base=0"}, &options, &message) != STARTUP_BAD_OPTION ||
            message.find("through sudo") == std::string::npos) {
            return "not refused: " + message;
        }
        return "";
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Contents(file), before);
}

// Only root that came through sudo for another user is raised; root itself,
// sudo run by root, and a user who sets SUDO_UID keep their own rights.
TEST_F(SudoDropTest, RightsAreRaisedOnlyForRootThroughSudo) {
    const struct {
        const char* sudoUid;  // nullptr: unset
        bool asNobody;
        STARTUP_RIGHTS_KIND kind;
    } cases[] = {
        {nullptr, false, RIGHTS_OWN},
        {"1000", false, RIGHTS_SUDO},
        {"0", false, RIGHTS_OWN},
        {"x", false, RIGHTS_SUDO},  // malformed: held to the settings, and the drop refuses it
        {"1000", true, RIGHTS_OWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sudoUid != nullptr ? c.sudoUid : "unset");
        const std::string failure = RunInChild([&]() -> std::string {
            if (c.sudoUid != nullptr) {
                setenv("SUDO_UID", c.sudoUid, 1);
            } else {
                unsetenv("SUDO_UID");
            }
            if (c.asNobody && setresuid(65534, 65534, 65534) != 0) {
                return "setresuid failed";
            }
            const STARTUP_RIGHTS rights = ProcessRights();
            if (rights.kind != c.kind || rights.siteSettings != "/etc/karvo-scan.conf") {
                return "rights " + std::to_string(rights.kind) + " from " + rights.siteSettings;
            }
            return "";
        });
        EXPECT_EQ(failure, "");
    }
}

// Installed set-group-ID: the group goes from the effective and saved ids.
TEST_F(SudoDropTest, ASetgidStartLeavesItsGroup) {
    const std::string failure = RunInChild([]() -> std::string {
        unsetenv("SUDO_UID");
        if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 65534, 65534) != 0) {
            return "could not act as a set-group-ID start";
        }
        std::string message;
        if (DropPrivileges(&message) != STARTUP_OK) {
            return "DropPrivileges: " + message;
        }
        gid_t real = 0;
        gid_t effective = 0;
        gid_t saved = 0;
        getresgid(&real, &effective, &saved);
        if (real != 65534 || effective != 65534 || saved != 65534 || setegid(0) == 0) {
            return "the group is still held: " + std::to_string(effective) + "/" + std::to_string(saved);
        }
        return "";
    });
    EXPECT_EQ(failure, "");
}

// Each start with borrowed rights ends the drop not dumpable, with every
// user and group id the invoking user's; the user's own start (root that
// started the program itself) stays dumpable. The order that leaves no
// moment to attach is the real-kernel test's: here fs.suid_dumpable is
// the machine's.
TEST_F(SudoDropTest, BorrowedRightsEndNotDumpableTheUsersOwnStayDumpable) {
    const struct {
        const char* start;
        uid_t uid[3];  // real, effective, saved before the drop
        gid_t gid[3];
        const char* sudoUid;
        int dumpable;
    } cases[] = {
        {"root itself", {0, 0, 0}, {0, 0, 0}, nullptr, 1},
        {"through sudo", {0, 0, 0}, {0, 0, 0}, "65534", 0},
        {"setuid root", {65534, 0, 0}, {65534, 65534, 65534}, nullptr, 0},
        {"setuid and setgid root", {65534, 0, 0}, {65534, 0, 0}, nullptr, 0},
        {"setgid", {65534, 65534, 65534}, {65534, 0, 0}, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string failure = RunInChild([&]() -> std::string {
            if (c.sudoUid != nullptr) {
                setenv("SUDO_UID", c.sudoUid, 1);
                setenv("SUDO_GID", c.sudoUid, 1);
            } else {
                unsetenv("SUDO_UID");
            }
            if (setresgid(c.gid[0], c.gid[1], c.gid[2]) != 0 || setresuid(c.uid[0], c.uid[1], c.uid[2]) != 0 ||
                prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
                return "could not act as such a start";
            }
            std::string message;
            if (DropPrivileges(&message) != STARTUP_OK) {
                return "DropPrivileges: " + message;
            }
            uid_t uid[3] = {};
            gid_t gid[3] = {};
            getresuid(&uid[0], &uid[1], &uid[2]);
            getresgid(&gid[0], &gid[1], &gid[2]);
            const uid_t user = c.sudoUid != nullptr ? 65534 : c.uid[0];
            const gid_t group = c.sudoUid != nullptr ? 65534 : c.gid[0];
            if (uid[0] != user || uid[1] != user || uid[2] != user || gid[0] != group || gid[1] != group ||
                gid[2] != group) {
                return "ids left: uid " + std::to_string(uid[1]) + "/" + std::to_string(uid[2]) + ", gid " +
                       std::to_string(gid[1]) + "/" + std::to_string(gid[2]);
            }
            const int dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
            return dumpable == c.dumpable ? "" : "dumpable " + std::to_string(dumpable);
        });
        EXPECT_EQ(failure, "");
    }
}

TEST_F(SudoDropTest, MalformedSudoIdsStopTheStart) {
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
            if (message.find("SUDO_UID") == std::string::npos) {
                return "message: " + message;
            }
            if (getuid() != 0) {
                return "changed ids anyway";
            }
            return "";
        });
        EXPECT_EQ(failure, "");
    }
}

// A capability left after a capset that succeeded is told as the sets
// that hold it; errno, which no failing call set, plays no part.
TEST(HeldCapabilities, NamesTheSetsNotAStaleErrno) {
    errno = EPERM;
    EXPECT_EQ(HeldCapabilities(0, 0, 0), "");
    const uint64_t rawio = uint64_t{1} << 17;  // CAP_SYS_RAWIO
    EXPECT_EQ(HeldCapabilities(rawio, rawio | (uint64_t{1} << 40), 0),
              "still held after capset: CapEff 0x20000 CapPrm 0x10000020000 CapInh 0x0");
}

}  // namespace
