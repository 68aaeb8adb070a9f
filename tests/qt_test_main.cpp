// Entry point of the tests that drive the platform layer: the offscreen
// platform unless the environment chooses another, a private runtime
// directory when the session has none, and the C locale for numbers as in
// the program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/testing.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
        const std::string runtime = "/tmp/karvo-tests-" + std::to_string(getuid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    PlatformInit(&argc, argv);
    SetCallRecording(true);
    return RUN_ALL_TESTS();
}
