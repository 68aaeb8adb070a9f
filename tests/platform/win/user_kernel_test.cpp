// Global memory blocks behind checked handles, procedure instances, the
// 3-D control calls, the C number format that start-up fixes, and WinHelp:
// its record, the page it finds and the viewer it starts without a shell.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

constexpr UINT DATA_BLOCK_FLAGS = GMEM_FIXED | GMEM_NOCOMPACT | GMEM_ZEROINIT;  // 0x50
constexpr DWORD DATA_BLOCK_BYTES = 4128;

TEST(GlobalMemoryTest, BlocksAreZeroFilledAndKeepWhatIsWritten) {
    HGLOBAL block = GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (DWORD i = 0; i < DATA_BLOCK_BYTES; ++i) ASSERT_EQ(bytes[i], 0) << i;
    std::memset(bytes, 0x7F, DATA_BLOCK_BYTES);
    EXPECT_EQ(GlobalLock(block), bytes);  // fixed: the same address every time
    EXPECT_TRUE(GlobalUnlock(block));     // still locked once
    EXPECT_FALSE(GlobalUnlock(block));    // now not
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[DATA_BLOCK_BYTES - 1], 0x7F);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, FreedAndUnknownHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(DATA_BLOCK_FLAGS, 16);
    ASSERT_EQ(GlobalFree(block), nullptr);
    for (HGLOBAL bad : {block, HGLOBAL(nullptr), reinterpret_cast<HGLOBAL>(0x4FFFF),
                        reinterpret_cast<HGLOBAL>(0x10001)}) {
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalFree(bad), bad);
    }
    // A new block never takes the value of the one just freed.
    HGLOBAL next = GlobalAlloc(DATA_BLOCK_FLAGS, 16);
    EXPECT_NE(next, block);
    GlobalFree(next);
}

TEST(GlobalMemoryTest, FailGlobalAllocsFailsExactlyTheNextN) {
    FailGlobalAllocs(2);
    EXPECT_EQ(GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES), nullptr);
    EXPECT_EQ(GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES), nullptr);
    HGLOBAL third = GlobalAlloc(DATA_BLOCK_FLAGS, DATA_BLOCK_BYTES);
    EXPECT_NE(third, nullptr);
    GlobalFree(third);
    EXPECT_EQ(GlobalAlloc(DATA_BLOCK_FLAGS, 0xFFFFFFFFu), nullptr);  // more than any block
}

BOOL AnswerSeven(HWND, UINT, WPARAM, LPARAM) { return 7; }

TEST(ProcInstanceTest, AnInstanceCallsTheProcedure) {
    DLGPROC instance = MakeProcInstance(AnswerSeven, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(nullptr, WM_USER, 0, 0), 7);
    FreeProcInstance(instance);
}

TEST(Ctl3dTest, RegistersSubclassesAndUnregisters) {
    EXPECT_TRUE(Ctl3dRegister(nullptr));
    EXPECT_TRUE(Ctl3dAutoSubclass(nullptr));
    EXPECT_TRUE(Ctl3dUnregister(nullptr));
}

TEST(PlatformInitTest, NumbersFormatWithAPointUnderAGermanLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    char text[32];
    std::snprintf(text, sizeof text, "%3.2lf", 4.98);
    ASSERT_STREQ(text, "4,98");  // the German locale is really in force
    PlatformInit(nullptr, nullptr);
    std::snprintf(text, sizeof text, "%3.2lf", 4.98);
    EXPECT_STREQ(text, "4.98");
    std::setlocale(LC_ALL, "C.UTF-8");
}

class WinHelpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(Pages()));
        ASSERT_TRUE(QDir().mkpath(Viewed()));
        QFile page(Pages() + "/karvo.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>KARVO-Scan</body></html>");
        page.close();
        ClearWinHelpLog();
        SetHelpDirectory(Pages().toStdString());
        // The "viewer" copies the page it is given into the viewed directory.
        SetHelpViewerCommand("cp -t \"" + Viewed().toStdString() + "\"");
    }
    void TearDown() override {
        SetHelpDirectory("");
        SetHelpViewerCommand("");
    }
    // A directory name a shell would read as a second command.
    QString Pages() const { return scratch.filePath("help; touch pwned"); }
    QString Viewed() const { return scratch.filePath("viewed"); }
    bool WaitForViewed(const QString& name) {
        for (int i = 0; i < 300 && !QFile::exists(Viewed() + "/" + name); ++i) PumpMessages(10);
        return QFile::exists(Viewed() + "/" + name);
    }

    QTemporaryDir scratch;
};

TEST_F(WinHelpTest, OpensTheContentsPageAndRecordsTheCall) {
    EXPECT_TRUE(WinHelp(nullptr, "KARVO.HLP", HELP_CONTENTS, 0));
    EXPECT_TRUE(WaitForViewed("karvo.html"));
    ASSERT_EQ(WinHelpLog().size(), 1u);
    EXPECT_EQ(WinHelpLog()[0].helpFile, "KARVO.HLP");
    EXPECT_EQ(WinHelpLog()[0].command, HELP_CONTENTS);
    EXPECT_EQ(WinHelpLog()[0].data, 0u);
    // The page's odd path went to the viewer as one argument, not to a shell.
    PumpMessages(50);
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    EXPECT_FALSE(QFile::exists(scratch.filePath("pwned")));
}

TEST_F(WinHelpTest, OnlyTheFileNameChoosesThePage) {
    EXPECT_TRUE(WinHelp(nullptr, "../../elsewhere/Karvo.hlp", HELP_CONTENTS, 0));
    EXPECT_TRUE(WaitForViewed("karvo.html"));
}

TEST_F(WinHelpTest, AMissingPageOrOtherCommandAnswersFalseAndShowsNothing) {
    ClearMessageBoxLog();
    EXPECT_FALSE(WinHelp(nullptr, "OTHER.HLP", HELP_CONTENTS, 0));
    EXPECT_FALSE(WinHelp(nullptr, "KARVO.HLP", 1, 0));
    EXPECT_EQ(WinHelpLog().size(), 2u);
    EXPECT_TRUE(MessageBoxLog().empty());
}

}  // namespace
