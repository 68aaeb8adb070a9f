// KERNEL's global memory and procedure instances. Blocks are real
// allocations behind small checked handles: a freed or unknown handle is
// refused, never dereferenced. Procedure instances need no thunk here.
#include <map>
#include <memory>
#include <new>

#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

constexpr uintptr_t HGLOBAL_FIRST = 0x40000;  // apart from windows and GDI objects
constexpr uintptr_t HGLOBAL_LAST = 0x4FFFF;
constexpr DWORD GLOBAL_BLOCK_LIMIT_BYTES = 16u * 1024u * 1024u;  // largest block the system gave

struct GLOBAL_BLOCK {
    std::unique_ptr<uint8_t[]> bytes;
    DWORD size = 0;
    int locks = 0;
};

std::map<uintptr_t, GLOBAL_BLOCK>& Blocks() {
    static auto* blocks = new std::map<uintptr_t, GLOBAL_BLOCK>;
    return *blocks;
}

uintptr_t NextBlockValue = HGLOBAL_FIRST;
int AllocFailuresPending = 0;  // set by FailGlobalAllocs

GLOBAL_BLOCK* FindBlock(HGLOBAL hMem) {
    auto found = Blocks().find(reinterpret_cast<uintptr_t>(hMem));
    return found == Blocks().end() ? nullptr : &found->second;
}

uintptr_t FreeBlockValue() {
    for (uintptr_t tried = 0; tried <= HGLOBAL_LAST - HGLOBAL_FIRST; ++tried) {
        const uintptr_t value = NextBlockValue;
        NextBlockValue = value == HGLOBAL_LAST ? HGLOBAL_FIRST : value + 1;
        if (Blocks().count(value) == 0) return value;
    }
    return 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (AllocFailuresPending > 0) {
        --AllocFailuresPending;
        return nullptr;
    }
    if (bytes > GLOBAL_BLOCK_LIMIT_BYTES) return nullptr;
    const uintptr_t value = FreeBlockValue();
    if (value == 0) return nullptr;
    GLOBAL_BLOCK block;
    const size_t size = bytes ? bytes : 1;  // an empty block still has an address
    block.bytes.reset((flags & GMEM_ZEROINIT) ? new (std::nothrow) uint8_t[size]()
                                              : new (std::nothrow) uint8_t[size]);
    if (!block.bytes) return nullptr;
    block.size = bytes;
    Blocks()[value] = std::move(block);
    return reinterpret_cast<HGLOBAL>(value);
}

void* GlobalLock(HGLOBAL hMem) {
    GLOBAL_BLOCK* block = FindBlock(hMem);
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

// Non-zero while the block stays locked, zero once the last lock is gone
// (or for a bad handle).
BOOL GlobalUnlock(HGLOBAL hMem) {
    GLOBAL_BLOCK* block = FindBlock(hMem);
    if (!block || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    auto found = Blocks().find(reinterpret_cast<uintptr_t>(hMem));
    if (found == Blocks().end()) return hMem;
    Blocks().erase(found);
    return nullptr;
}

DWORD GlobalSize(HGLOBAL hMem) {
    const GLOBAL_BLOCK* block = FindBlock(hMem);
    return block ? block->size : 0;
}

int LiveGlobalBlockCount() { return static_cast<int>(Blocks().size()); }

void FailGlobalAllocs(int n) { AllocFailuresPending = n > 0 ? n : 0; }

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE) { return proc; }
void FreeProcInstance(DLGPROC) {}
