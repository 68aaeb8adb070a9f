// The screen as looked at before Qt starts: the whole-number scale of a
// resolution, Xft.dpi read from the resource text, the resolution that
// decides, and the display check's verdict for the platforms Qt may use.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/user/user_screen.h"

namespace {

// Checks the scale arithmetic with tables of cases, and the display probe by changing the
// environment it looks at. SCOPED_ENV changes one variable for a scope and puts the old value
// back, so settings can be nested and the next test starts from the same environment. The last
// test also binds a real Unix socket, probing before and after it listens, to tell a silent
// Wayland display from one that answers.
struct SCALE_CASE {
    int dpi;
    int scale;
};

TEST(ScreenScale, WholeNumbersByResolution) {
    // The cases sit on both sides of each step: 143 stays at 1 and 144 gives 2, 239 stays at 2 and
    // 240 gives 3. The steps are thus 1.5 and 2.5 times 96. The scale is 1 even for 0 dpi and
    // still 3 at 480, five times 96.
    const SCALE_CASE cases[] = {{0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2},
                                {192, 2}, {239, 2}, {240, 3}, {288, 3}, {480, 3}};
    for (const SCALE_CASE& c : cases) EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

struct RESOURCES_CASE {
    const char* text;
    int dpi;
};

TEST(ScreenScale, XftDpiIsReadFromItsOwnLine) {
    // A fraction is cut off, so 144.6 gives 144. The last line needs no newline, and the name must
    // match from the start of its line, which rules out XXft.dpi. A missing or empty value gives
    // 0.
    const RESOURCES_CASE cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi: 144.6\nXft.hinting:\t1\n", 144},
        {"Xft.dpi:96", 96},
        {"*background:\tgrey\n", 0},
        {"Xft.dpi:\n", 0},
        {"XXft.dpi:\t192\n", 0},
        {"", 0},
    };
    for (const RESOURCES_CASE& c : cases) EXPECT_EQ(XftDpiOfResources(c.text), c.dpi) << c.text;
}

TEST(ScreenScale, XftDpiDecidesBeforeThePhysicalResolution) {
    // The Xft value comes first in the pair and wins whether it is the larger or the smaller; only
    // a 0 there lets the physical one decide.
    EXPECT_EQ(DecidingDpi({192, 96}), 192);
    EXPECT_EQ(DecidingDpi({96, 192}), 96);
    EXPECT_EQ(DecidingDpi({0, 192}), 192);
}

// Sets an environment variable for the life of the object, then restores it.
class SCOPED_ENV {
public:
    SCOPED_ENV(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~SCOPED_ENV() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a value set since.
    SCOPED_ENV(const SCOPED_ENV&) = delete;
    SCOPED_ENV& operator=(const SCOPED_ENV&) = delete;

private:
    const char* name_;
    // Tells a variable that was unset from one that was set but empty; old_ is empty in both
    // cases.
    bool had_ = false;
    std::string old_;
};

TEST(DisplayProbe, PlatformsWithoutADisplayAreLeftToQt) {
    const SCOPED_ENV display("DISPLAY", nullptr);
    const SCOPED_ENV platform("QT_QPA_PLATFORM", "offscreen");
    std::string message;
    EXPECT_TRUE(ProbeDisplay(&message, nullptr));
    EXPECT_TRUE(message.empty());
}

// A platform that is not installed is one line, not Qt's abort; one
// installed platform among those named is enough.
TEST(DisplayProbe, AnUnknownPlatformIsNamedWithTheInstalledOnes) {
    const SCOPED_ENV display("DISPLAY", nullptr);
    for (const char* chosen : {"nosuch", "nosuch;other:arg=1"}) {
        const SCOPED_ENV platform("QT_QPA_PLATFORM", chosen);
        std::string message;
        EXPECT_FALSE(ProbeDisplay(&message, nullptr)) << chosen;
        // rfind from position 0 can match only at the very start, so a result of 0 means the
        // message begins with this text.
        EXPECT_EQ(message.rfind(std::string("cannot start: QT_QPA_PLATFORM=\"") + chosen +
                                    "\" names no Qt platform installed here (", 0), 0u) << message;
        EXPECT_NE(message.find("offscreen"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
    const SCOPED_ENV platform("QT_QPA_PLATFORM", "nosuch;OFFSCREEN");
    std::string message;
    EXPECT_TRUE(ProbeDisplay(&message, nullptr)) << message;
}

TEST(DisplayProbe, XWithoutDisplaySaysWhatToSet) {
    const SCOPED_ENV display("DISPLAY", nullptr);
    const SCOPED_ENV wayland("WAYLAND_DISPLAY", nullptr);
    for (const char* platform : {"xcb", ""}) {
        // The empty entry becomes null, which unsets the variable: xcb by name and no choice at
        // all must give the same advice.
        const SCOPED_ENV chosen("QT_QPA_PLATFORM", *platform ? platform : nullptr);
        std::string message;
        EXPECT_FALSE(ProbeDisplay(&message, nullptr)) << platform;
        EXPECT_EQ(message.rfind("cannot open a display: DISPLAY is not set", 0), 0u) << message;
        EXPECT_NE(message.find("DISPLAY=:0"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

TEST(DisplayProbe, AnUnansweredDisplayIsNamedQuoted) {
    // The value holds a real newline, which the message has to show as a backslash and an n.
    const SCOPED_ENV display("DISPLAY", "/nonexistent/socket\n:9");
    const SCOPED_ENV platform("QT_QPA_PLATFORM", "xcb");
    std::string message;
    EXPECT_FALSE(ProbeDisplay(&message, nullptr));
    EXPECT_NE(message.find("DISPLAY=\"/nonexistent/socket\\n:9\""), std::string::npos) << message;
}

// A Wayland display that answers is enough (with Qt's Wayland plugin, which
// the set-up installs); the socket of one that does not is named, found
// in XDG_RUNTIME_DIR when WAYLAND_DISPLAY is a bare name.
TEST(DisplayProbe, AWaylandSessionNeedsItsCompositor) {
    const std::string folder = testing::TempDir();
    const std::string name = "karvo-wayland-" + std::to_string(getpid());
    const std::string path = folder + name;
    const SCOPED_ENV display("DISPLAY", nullptr);
    const SCOPED_ENV platform("QT_QPA_PLATFORM", nullptr);
    const SCOPED_ENV wayland("WAYLAND_DISPLAY", path.c_str());
    std::string message;
    // In order: no platform chosen, so X and Wayland are both reported; a bare name joined to the
    // runtime folder; a bare name without such a folder, reported as it stands. These settings end
    // with each pass, so the probe after the loop sees the full path again.
    const struct {
        const char* platform;
        const char* waylandDisplay;
        const char* runtime;
        std::string says;
    } silent[] = {
        {nullptr, path.c_str(), nullptr, "DISPLAY is not set and no Wayland display answers at \"" + path + "\""},
        {"wayland", name.c_str(), folder.c_str(), "no Wayland display answers at \"" + path + "\""},
        {"wayland", name.c_str(), nullptr, "no Wayland display answers at \"" + name + "\""},
    };
    for (const auto& c : silent) {
        const SCOPED_ENV chosen("QT_QPA_PLATFORM", c.platform);
        const SCOPED_ENV socketName("WAYLAND_DISPLAY", c.waylandDisplay);
        const SCOPED_ENV runtime("XDG_RUNTIME_DIR", c.runtime);
        message.clear();
        EXPECT_FALSE(ProbeDisplay(&message, nullptr)) << "nothing listens yet";
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }

    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the terminating NUL copied below fits too.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A client can connect as soon as the socket listens, without an accept, so this one thread
    // can serve the socket and probe it in turn.
    ASSERT_EQ(listen(server, 1), 0);
    message.clear();
    EXPECT_TRUE(ProbeDisplay(&message, nullptr)) << message;
    {
        const SCOPED_ENV onlyX("QT_QPA_PLATFORM", "xcb");
        EXPECT_FALSE(ProbeDisplay(&message, nullptr)) << "X was asked for";
    }
    close(server);
    // Closing a bound Unix socket leaves its file behind, so it is removed by name.
    unlink(path.c_str());
}

}  // namespace
