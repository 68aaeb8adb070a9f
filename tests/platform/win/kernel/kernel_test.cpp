// Global memory blocks behind checked handles, procedure instances and the
// 3-D control calls.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

// Exercises global memory, procedure instances and the 3-D control calls from the outside, through
// handles and return values. The memory tests allocate with the flags below and free what they
// were given, so no block passes from one test to the next. The allocation failures ordered in one
// test are used up inside it.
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
    // A lock taken after the count has fallen to zero must still find the last byte written.
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[DATA_BLOCK_BYTES - 1], 0x7F);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, FreedAndUnknownHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(DATA_BLOCK_FLAGS, 16);
    ASSERT_EQ(GlobalFree(block), nullptr);
    // For the null handle, a refusal by GlobalFree looks the same as success, since both return
    // null; the other three values tell them apart.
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
    // The two ordered failures are spent by now, so null here comes from the size alone.
    EXPECT_EQ(GlobalAlloc(DATA_BLOCK_FLAGS, 0xFFFFFFFFu), nullptr);  // more than any block
}

// Seven is neither TRUE nor FALSE, so the test sees the procedure's own value come back.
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

}  // namespace
