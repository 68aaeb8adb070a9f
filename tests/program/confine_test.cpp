// A privileged start once its port is open: the environment cut down to
// what names the display, the user and the language, every descriptor the
// start-up opened closed but the card's lock, and only platforms of the
// user's own display taken; the user's own rights keep everything.
// ConfineRaisedStart runs in a forked child.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/port/port_trace.h"
#include "program/card_lock.h"
#include "program/site.h"
#include "program/startup.h"

namespace {

TEST(ConfinedEnvironment, KeepsOnlyWhatNamesNoCodeToLoad) {
    const struct {
        const char* entry;
        bool kept;
    } cases[] = {
        {"DISPLAY=:0", true},
        {"XAUTHORITY=/home/alice/.Xauthority", true},
        {"WAYLAND_DISPLAY=wayland-0", true},
        {"XDG_RUNTIME_DIR=/run/user/1000", true},
        {"HOME=/home/alice", true},
        {"LANG=de_DE.UTF-8", true},
        {"LC_NUMERIC=de_DE.UTF-8", true},
        {"LC_ALL=C", true},
        {"LANGUAGE=de:en", true},
        {"TZ=Europe/Berlin", true},
        {"TZ=:Europe/Berlin", true},
        {"TERM=xterm-256color", true},
        {"QT_QPA_PLATFORM=xcb", true},
        {"QT_QPA_PLATFORM=wayland;xcb", true},
        {"QT_SCALE_FACTOR=2", true},
        {"QT_SCREEN_SCALE_FACTORS=1;2", true},
        {"QT_ENABLE_HIGHDPI_SCALING=0", true},
        {"QT_FONT_DPI=96", true},
        // Whatever makes Qt, the loader or a library load code.
        {"QT_PLUGIN_PATH=/tmp/evil", false},
        {"QT_QPA_PLATFORM_PLUGIN_PATH=/tmp/evil", false},
        {"QT_QPA_GENERIC_PLUGINS=evdevmouse", false},
        {"QT_QPA_PLATFORMTHEME=gtk3", false},
        {"QT_STYLE_OVERRIDE=fusion", false},
        {"LD_PRELOAD=/tmp/evil.so", false},
        {"LD_LIBRARY_PATH=/tmp", false},
        {"GCONV_PATH=/tmp", false},
        {"GTK_MODULES=evil", false},
        {"PATH=/usr/bin", false},
        {"SUDO_UID=1000", false},
        {"FONTCONFIG_FILE=/tmp/fonts.conf", false},
        // A value that would name a file of the user's to load from.
        {"LANG=/tmp/locale", false},
        {"LC_CTYPE=../../tmp/x", false},
        {"TZ=/tmp/zone", false},
        {"TZ=:/tmp/zone", false},
        {"TZ=Europe/../../../tmp/zone", false},
        {"TERM=../../tmp/term", false},
        {"QT_QPA_PLATFORM=vnc:port=5900", false},
        {"QT_QPA_PLATFORM=/tmp/plugin", false},
        {"LC_=x", false},
        {"DISPLAY", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfinedEnvironmentKeeps(c.entry), c.kept) << c.entry;
    }
}

// Runs ConfineRaisedStart with rights of kind in a child, after opening a
// descriptor of the start-up's own and setting two variables; the child's
// exit code tells what was left: 1 the descriptor, 2 the loader's variable,
// 4 the display lost, 8 the lock lost.
int ConfineInChild(STARTUP_RIGHTS_KIND kind, const std::string& lockFolder) {
    const pid_t child = fork();
    if (child == 0) {
        NoteStartDescriptors();
        std::string message;
        if (LockCardBase(0x2a0, lockFolder, "0x2a0-0x2a3", &message) != STARTUP_OK) {
            _exit(64);
        }
        const int own = open("/dev/null", O_RDWR | O_CLOEXEC);
        setenv("QT_PLUGIN_PATH", "/tmp/evil", 1);
        setenv("DISPLAY", ":7", 1);
        STARTUP_RIGHTS rights;
        rights.kind = kind;
        ConfineRaisedStart(rights);
        int left = 0;
        left |= fcntl(own, F_GETFD) != -1 ? 1 : 0;
        left |= std::getenv("QT_PLUGIN_PATH") != nullptr ? 2 : 0;
        const char* display = std::getenv("DISPLAY");
        left |= display == nullptr || std::string(display) != ":7" ? 4 : 0;
        bool locked = false;
        for (int fd = 0; fd < 1024; ++fd) {
            locked = locked || (IsCardLockDescriptor(fd) && fcntl(fd, F_GETFD) != -1);
        }
        left |= locked ? 0 : 8;
        _exit(left);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(ConfineRaisedStart, ClosesWhatTheStartOpenedAndCutsTheEnvironment) {
    char pattern[] = "/tmp/karvo-confine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    EXPECT_EQ(ConfineInChild(RIGHTS_SECURE_EXEC, dir), 0);
    EXPECT_EQ(ConfineInChild(RIGHTS_SUDO, dir), 0);
    EXPECT_EQ(ConfineInChild(RIGHTS_OWN, dir), 1 | 2) << "the user's own rights keep everything";
    unlink((dir + "/karvo-scan-0x2a0.lock").c_str());
    rmdir(dir.c_str());
}

}  // namespace

TEST(CheckRaisedPlatform, RaisedRightsTakeOnlyPlatformsOfTheUsersOwnDisplay) {
    const struct {
        const char* chosen;
        bool taken;
    } cases[] = {
        {nullptr, true},  // Qt's default, xcb
        {"", true},
        {"xcb", true},
        {"wayland", true},
        {"offscreen", true},
        {"wayland;xcb", true},
        {"XCB", true},
        {"vnc", false},
        {"vnc:size=800x600", false},
        {"linuxfb", false},
        {"eglfs", false},
        {"minimal", false},
        {"minimalegl", false},
        {"vkkhrdisplay", false},
        {"wayland-egl", false},
        {"xcb;vnc", false},
        {"VNC", false},
        {"Offscreen", true},
        {"xcb;Wayland", true},
        {"offscreen:configfile=/tmp/screens.json", false},  // arguments are refused, not dropped later
        {"xcb:", false},
        {"Xcb;vnc", false},
    };
    for (const auto& c : cases) {
        const std::string shown = c.chosen != nullptr ? c.chosen : "(unset)";
        for (const STARTUP_RIGHTS_KIND kind : {RIGHTS_SECURE_EXEC, RIGHTS_SUDO}) {
            STARTUP_RIGHTS rights;
            rights.kind = kind;
            std::string message;
            const int result = CheckRaisedPlatform(rights, c.chosen, &message);
            EXPECT_EQ(result, c.taken ? STARTUP_OK : STARTUP_CANNOT_OPEN) << shown;
            if (!c.taken) {
                EXPECT_EQ(message.find("QT_QPA_PLATFORM=\"" + shown + "\" is refused: the program runs with raised rights"),
                          0u)
                    << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
        // One judgement: what the check takes is what the confined environment hands to Qt.
        if (c.chosen != nullptr) {
            EXPECT_EQ(ConfinedEnvironmentKeeps(("QT_QPA_PLATFORM=" + shown).c_str()), c.taken) << shown;
        }
        std::string message;
        EXPECT_EQ(CheckRaisedPlatform(STARTUP_RIGHTS{}, c.chosen, &message), STARTUP_OK)
            << shown << ": the user's own rights take every platform";
    }
}
