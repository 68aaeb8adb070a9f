// Global memory blocks behind checked handles, procedure instances, the
// 3-D control calls, and what start-up fixes: the C number format and the
// program's icon.
#include <QApplication>
#include <QIcon>
#include <QImage>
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

// The icon of every window: a scope screen in the program's colours, drawn
// at the small sizes window managers show.
TEST(PlatformInitTest, EveryWindowShowsTheScopeScreenIcon) {
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    }
    const QImage picture = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    int black = 0, green = 0, red = 0, face = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
            black += pixel == 0x000000;
            green += pixel == 0x00FF00;
            red += pixel == 0xFF0000;
            face += pixel == 0xC0C0C0;
        }
    }
    EXPECT_GT(black, 48 * 48 / 5) << "the screen";
    EXPECT_GT(green, 20) << "channel 1";
    EXPECT_GT(red, 20) << "channel 2";
    EXPECT_GT(face, 48 * 4) << "the grey face around it";
}

}  // namespace
