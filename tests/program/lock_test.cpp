// One program per card: a second process on the same port file or the same
// base is refused and told which process holds it; the simulator is never
// locked; the shared lock folder cannot be turned against the files of
// others. The first program is a forked child that holds what it took.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port/portio.h"
#include "program/card_lock.h"
#include "platform/text/quote.h"
#include "program/startup.h"

namespace {

// A second program: a child named name that runs take and, when it gave
// STARTUP_OK, holds what it took until Release.
class Holder {
public:
    int Start(const char* name, const std::function<int()>& take) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return -1;
        }
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            prctl(PR_SET_NAME, name, 0, 0, 0);
            const int result = take();
            if (write(ready[1], &result, sizeof result) != sizeof result) {
                _exit(2);
            }
            char byte;
            while (read(release[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        int result = -1;
        if (read(ready[0], &result, sizeof result) != sizeof result) {
            result = -1;
        }
        close(ready[0]);
        return result;
    }
    void Release() {
        if (pid > 0) {
            close(release[1]);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Holder() { Release(); }
    pid_t pid = -1;

private:
    int release[2] = {-1, -1};
};

class CardLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/karvo-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        lockFile = dir + "/karvo-scan-0x300.lock";
    }
    void TearDown() override {
        CloseStartupPort();
        std::error_code ignored;  // a folder left behind in /tmp fails no test
        std::filesystem::remove_all(dir, ignored);
    }
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int Open(const std::string& port, uint16_t base, std::string* message) {
        STARTUP_OPTIONS options;
        options.port = port;
        options.base = base;
        return OpenStartupPort(options, message, dir.c_str());
    }
    std::string InUseBy(const Holder& holder, const char* name) {
        return "is in use by process " + std::to_string(holder.pid) + " (" + QuotedName(name) +
               "); only one program may drive a card at a time: end that one first";
    }
    std::string dir;
    std::string lockFile;
};

TEST_F(CardLockTest, ASecondProgramOnThePortFileIsRefusedAndToldWhoHasIt) {
    const std::string port = File("port", std::string(0x400, '\0'));
    const std::string alias = dir + "/alias";
    ASSERT_EQ(symlink(port.c_str(), alias.c_str()), 0);
    Holder first;
    ASSERT_EQ(first.Start("karvo-read", [&] {
        std::string message;
        return Open(port, 0x300, &message);
    }), STARTUP_OK);
    // The file is the card, whatever its name and whichever base.
    for (const auto& [path, base] : {std::pair{port, 0x300}, std::pair{alias, 0x2A0}}) {
        SCOPED_TRACE(path);
        std::string message;
        EXPECT_EQ(Open(path, static_cast<uint16_t>(base), &message), STARTUP_CANNOT_OPEN);
        char range[32];
        std::snprintf(range, sizeof range, "0x%x-0x%x", base, base + 3);
        EXPECT_EQ(message,
                  "port file " + QuotedName(path) + " for " + range + " " + InUseBy(first, "karvo-read"));
        EXPECT_EQ(PortIn(0x302), 0xFF);  // nothing installed
    }
    first.Release();
    std::string message;
    EXPECT_EQ(Open(port, 0x300, &message), STARTUP_OK) << message;
}

TEST_F(CardLockTest, ASecondProgramOnTheBaseIsRefusedAndTheLockEndsWithTheOpen) {
    Holder first;
    const char* name = "kar\x1b[2Jvo";  // a process names itself: quoted
    ASSERT_EQ(first.Start(name, [&] {
        std::string message;
        return LockCardBase(0x300, dir, "0x300-0x303", &message);
    }), STARTUP_OK);
    struct stat info {};
    ASSERT_EQ(lstat(lockFile.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(Read(lockFile), std::to_string(first.pid) + "\n");

    std::string message;
    EXPECT_EQ(Open("direct", 0x300, &message), STARTUP_CANNOT_OPEN);
    EXPECT_EQ(message, "the card at 0x300-0x303 " + InUseBy(first, name));
    // Another base is another card (whether this kernel then grants it).
    message.clear();
    Open("direct", 0x280, &message);
    EXPECT_EQ(message.find("in use"), std::string::npos) << message;
    CloseStartupPort();
    first.Release();

    // Now it is free. A refused open keeps no lock; a granted one keeps
    // it until the port is closed.
    message.clear();
    if (Open("direct", 0x300, &message) == STARTUP_OK) {
        CloseStartupPort();
    }
    EXPECT_EQ(message.find("in use"), std::string::npos) << message;
    Holder next;
    EXPECT_EQ(next.Start("karvo", [&] {
        std::string ignored;
        return LockCardBase(0x300, dir, "0x300-0x303", &ignored);
    }), STARTUP_OK);
}

TEST_F(CardLockTest, TheSimulatorIsNotLocked) {
    Holder first;
    ASSERT_EQ(first.Start("karvo", [&] {
        std::string message;
        return Open("sim", 0x300, &message);
    }), STARTUP_OK);
    std::string message;
    EXPECT_EQ(Open("sim", 0x300, &message), STARTUP_OK) << message;
    EXPECT_NE(access(lockFile.c_str(), F_OK), 0);
}

// The kernel's port file reaches the same ports as direct, under any name.
TEST_F(CardLockTest, TheKernelsPortFileSharesTheLockOfDirect) {
    const std::string node = dir + "/port-device";
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 4)) != 0) {
        GTEST_SKIP() << "cannot make a character device 1:4 here: " << std::strerror(errno);
    }
    EXPECT_TRUE(IsKernelPortFile(node));
    EXPECT_FALSE(IsKernelPortFile(File("port", std::string(0x400, '\0'))));
    EXPECT_FALSE(IsKernelPortFile("direct"));
    Holder first;
    ASSERT_EQ(first.Start("karvo", [&] {
        std::string message;
        return LockCardBase(0x300, dir, "0x300-0x303", &message);
    }), STARTUP_OK);
    std::string message;
    EXPECT_EQ(Open(node, 0x300, &message), STARTUP_CANNOT_OPEN);
    EXPECT_EQ(message, "the card at 0x300-0x303 " + InUseBy(first, "karvo"));
}

// What another user may leave in the shared folder: nothing is followed or
// written but a lock file of this user's own, and nothing holds the start.
TEST_F(CardLockTest, TheLockFolderCannotBeTurnedAgainstOtherFiles) {
    const std::string victim = File("victim", "precious\n");
    const struct {
        const char* name;
        std::function<int()> plant;  // 0 when planted
        int result;
        std::string lockContent;     // after the lock was taken; "-" not looked at
        const char* message;
    } cases[] = {
        {"a symbolic link", [&] { return symlink(victim.c_str(), lockFile.c_str()); }, STARTUP_CANNOT_OPEN,
         "-", "it is a symbolic link, which is never followed"},
        {"a hard link", [&] { return link(victim.c_str(), lockFile.c_str()); }, STARTUP_OK, "precious\n", ""},
        {"a FIFO", [&] { return mkfifo(lockFile.c_str(), 0666); }, STARTUP_CANNOT_OPEN, "-",
         "it is not a plain file"},
        {"a directory", [&] { return mkdir(lockFile.c_str(), 0755); }, STARTUP_CANNOT_OPEN, "-",
         "it is not a plain file"},
        {"another user's file",
         [&] {
             File("karvo-scan-0x300.lock", "4321\n");
             return chown(lockFile.c_str(), 65534, 65534);
         },
         STARTUP_OK, "4321\n", ""},
        {"an old lock of ours", [&] { File("karvo-scan-0x300.lock", "999999\n"); return 0; }, STARTUP_OK,
         std::to_string(getpid()) + "\n", ""},
        {"a new lock under umask 077", [&] { umask(077); return 0; }, STARTUP_OK,
         std::to_string(getpid()) + "\n", ""},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mode_t mask = umask(022);
        umask(mask);
        if (std::string(c.name) == "another user's file" && geteuid() != 0) {
            skipped = true;
            continue;
        }
        ASSERT_EQ(c.plant(), 0) << std::strerror(errno);
        std::string message;
        EXPECT_EQ(LockCardBase(0x300, dir, "0x300-0x303", &message), c.result) << message;
        umask(mask);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(Read(victim), "precious\n");
        if (c.lockContent != "-") {
            EXPECT_EQ(Read(lockFile), c.lockContent);
        }
        if (c.result == STARTUP_OK && std::string(c.name) == "a new lock under umask 077") {
            struct stat info {};
            ASSERT_EQ(stat(lockFile.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0644u);
        }
        UnlockCard();
        unlink(lockFile.c_str());
        rmdir(lockFile.c_str());
    }
    if (skipped) {
        GTEST_SKIP() << "the case of another user's lock file needs root, to give the file away";
    }
}

TEST_F(CardLockTest, ALockFolderThatCannotBeUsedIsNamed) {
    std::string message;
    EXPECT_EQ(LockCardBase(0x300, dir + "/none", "0x300-0x303", &message), STARTUP_CANNOT_OPEN);
    EXPECT_EQ(message, "cannot lock the ports 0x300-0x303 with the lock file " +
                           QuotedName(dir + "/none/karvo-scan-0x300.lock") + ": the lock folder does not exist");
    if (geteuid() != 0) {
        GTEST_SKIP() << "a folder closed to another user needs root to try";
    }
    chmod(dir.c_str(), 0755);
    Holder user;
    EXPECT_EQ(user.Start("karvo", [&] {
        std::string refused;
        return setresuid(65534, 65534, 65534) == 0 &&
                       LockCardBase(0x300, dir, "0x300-0x303", &refused) == STARTUP_CANNOT_OPEN &&
                       refused.find(std::string(std::strerror(EACCES)) +
                                    "; the lock folder must let every user make files (mode 1777)") !=
                           std::string::npos
                   ? 0
                   : 1;
    }), 0);
}

// The lock is held through a descriptor that can only read, and a start
// that fails removes the lock file it made, but never one it found.
TEST_F(CardLockTest, TheLockIsReadOnlyAndAFailedStartLeavesNoLockFile) {
    std::string message;
    ASSERT_EQ(LockCardBase(0x300, dir, "0x300-0x303", &message), STARTUP_OK) << message;
    int held = -1;
    for (int fd = 0; fd < 1024; ++fd) {
        held = IsCardLockDescriptor(fd) ? fd : held;
    }
    ASSERT_GE(held, 0);
    EXPECT_EQ(fcntl(held, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(Read(lockFile), std::to_string(getpid()) + "\n");
    UnlockCard();
    EXPECT_EQ(access(lockFile.c_str(), F_OK), 0) << "a start that went well keeps its lock file";

    ASSERT_EQ(LockCardBase(0x300, dir, "0x300-0x303", &message), STARTUP_OK) << message;
    UnlockCard(true);
    EXPECT_EQ(access(lockFile.c_str(), F_OK), 0) << "a lock file found, not made, was removed";

    unlink(lockFile.c_str());
    ASSERT_EQ(LockCardBase(0x300, dir, "0x300-0x303", &message), STARTUP_OK) << message;
    UnlockCard(true);
    EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << "the failed start left its lock file behind";

    // Where this machine refuses the ports, the start fails and leaves nothing.
    bool refused = false;
    for (const char* port : {"direct", "/dev/port"}) {
        SCOPED_TRACE(port);
        if (Open(port, 0x300, &message) == STARTUP_OK) {
            CloseStartupPort();
            unlink(lockFile.c_str());
            continue;
        }
        refused = true;
        EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << message;
    }
    if (!refused) {
        GTEST_SKIP() << "this machine grants both ways to the ports, so no start fails";
    }
}

// Through sudo the lock file is made as the user the program goes on as,
// so that a start failing after it has left root can still remove it; a
// lock file of root's that it finds is locked, never written.
TEST_F(CardLockTest, ThroughSudoTheLockFileIsTheInvokingUsers) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "starting as root through sudo needs root";
    }
    chmod(dir.c_str(), 01777);
    const pid_t child = fork();
    if (child == 0) {
        setenv("SUDO_UID", "65534", 1);
        setenv("SUDO_GID", "65534", 1);
        std::string message;
        struct stat info {};
        bool ok = LockCardBase(0x300, dir, "0x300-0x303", &message) == STARTUP_OK &&
                  stat(lockFile.c_str(), &info) == 0 && info.st_uid == 65534 && info.st_gid == 65534;
        UnlockCard(true);
        ok = ok && access(lockFile.c_str(), F_OK) != 0;
        // Root's own lock file: locked, its text left as it was.
        ok = ok && (std::ofstream(lockFile) << "root\n").good();
        ok = ok && LockCardBase(0x300, dir, "0x300-0x303", &message) == STARTUP_OK;
        UnlockCard(true);
        std::ifstream in(lockFile);
        std::string text;
        ok = ok && std::getline(in, text) && text == "root";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
