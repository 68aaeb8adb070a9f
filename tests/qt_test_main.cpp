// Entry point of the tests that drive the platform layer: the offscreen
// platform unless the environment chooses another, and the C locale for
// numbers as in the program.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/testing.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    PlatformInit(&argc, argv);
    return RUN_ALL_TESTS();
}
