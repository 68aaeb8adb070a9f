// The port file under odd files: a regular file too short for the card is
// refused at start and never grown, one that shrinks while open is never
// written past its end, and a read that fails shows no ready bit.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/port/port_file.h"
#include "platform/port/portio.h"
#include "program/startup.h"
#include "tests/platform/port/temp_folder.h"

namespace {

// Each test builds its own file in a fresh folder and opens it through the startup code, so what
// is checked is the path from options to installed port, not the file transport alone.
class PortFileTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so an open port does not carry over into the
    // next test.
    void TearDown() override { CloseStartupPort(); }
    void MakeFile(size_t size, char fill) { WriteWholeFile(path, std::string(size, fill)); }
    // Gives -1 when stat fails, which no expected size equals, so a missing file fails the
    // comparison.
    off_t FileSize() const {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
    }

    TEMP_FOLDER folder;
    // Must stay declared after folder: members are initialised in declaration order and this one
    // calls folder.
    const std::string path = folder.Path("port");
};

TEST_F(PortFileTest, RegularFileShorterThanTheCardIsRefusedAndNotGrown) {
    const struct {
        uint16_t base;
        size_t size;
        bool opens;
    } cases[] = {
        {0x300, 0, false},      {0x300, 0x303, false}, {0x300, 0x304, true},
        {0x2A0, 0x2A3, false},  {0x2A0, 0x2A4, true},  {0xFFFC, 0xFFFF, false},
        {0xFFFC, 0x10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base 0x" << std::hex << c.base << ", " << std::dec << c.size
                                        << " bytes");
        MakeFile(c.size, '\x10');
        STARTUP_OPTIONS options;
        options.port = path;
        options.base = c.base;
        std::string message;
        const int result = OpenStartupPort(options, &message);
        if (c.opens) {
            EXPECT_EQ(result, STARTUP_OK) << message;
        } else {
            EXPECT_EQ(result, STARTUP_CANNOT_OPEN);
            // The card takes four addresses, so base 0x300 needs 0x304 = 772 bytes and 771 are
            // refused. The sum is an int, so base 0xFFFC gives 65536 instead of wrapping to 0.
            const std::string needed = std::to_string(c.base + 4);
            EXPECT_NE(message.find("holds " + std::to_string(c.size) + " bytes"), std::string::npos) << message;
            EXPECT_NE(message.find("needs " + needed), std::string::npos) << message;
            EXPECT_NE(message.find("never grown"), std::string::npos) << message;
            EXPECT_EQ(message.find("root"), std::string::npos) << "no rights are missing: " << message;
            // The file is filled with 0x10, so 0xFF cannot have come from it.
            EXPECT_EQ(PortIn(c.base), 0xFF);  // nothing installed
        }
        CloseStartupPort();
        // Checked for refused and opened files alike: neither the attempt nor the close may change
        // the length.
        EXPECT_EQ(FileSize(), static_cast<off_t>(c.size));
    }
}

TEST_F(PortFileTest, FileThatShrinksWhileOpenIsNeverWrittenPastItsEnd) {
    MakeFile(0x304, '\x10');
    STARTUP_OPTIONS options;
    options.port = path;
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    // Leaves offsets 0 to 0x300, so port 0x300 is the last byte still there and 0x301 to 0x303 lie
    // past the end.
    ASSERT_EQ(truncate(path.c_str(), 0x301), 0);
    testing::internal::CaptureStderr();
    PortOut(0x303, 0x80);
    PortOut(0x300, 0x0A);  // still inside the file
    const uint8_t status = PortIn(0x302);
    const uint8_t data = PortIn(0x301);
    PortOut(0x303, 0x8B);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    // A write at 0x303 that went through would have extended the file to 0x304.
    EXPECT_EQ(FileSize(), 0x301);
    EXPECT_EQ(status, 0x00) << "a status that cannot be read is not ready";
    EXPECT_EQ(data, 0x00);
    EXPECT_EQ(PortIn(0x300), 0x0A);
    // The write to 0x303 is the first access to fail, so the message names that port.
    EXPECT_NE(stderrText.find("writing port 0x303"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("ends before this address"), std::string::npos) << stderrText;
}

TEST_F(PortFileTest, TraceRecordsTheFailureAfterTheAccess) {
    MakeFile(0x304, '\x10');
    STARTUP_OPTIONS options;
    options.port = path;
    options.traceFile = folder.Path("trace");
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    ASSERT_EQ(OpenStartupTrace(options, &message), STARTUP_OK) << message;
    // Ports 0x300 and 0x301 remain, which makes the read of 0x302 the first failure.
    ASSERT_EQ(truncate(path.c_str(), 0x302), 0);
    testing::internal::CaptureStderr();
    PortOut(0x300, 0x00);
    PortIn(0x302);
    PortOut(0x303, 0x8B);  // told once only
    testing::internal::GetCapturedStderr();
    CloseStartupPort();
    // The whole text is compared, so a second failure note after the write to 0x303 would fail the
    // test too.
    EXPECT_EQ(ReadWholeFile(options.traceFile),
              "out 0x300 0x00\nin 0x302 0x00\n# reading port 0x302 through \"" + path +
                  "\" failed: the file ends before this address\nout 0x303 0x8b\n");
}

}  // namespace
