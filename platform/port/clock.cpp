// The millisecond counter behind TimerCount: the system's monotonic clock
// cut to 32 bits, so it wraps as the original counter did, or a virtual
// clock that a test installs to run long waits without waiting.
#include "platform/port/clock.h"

#include <ctime>

namespace {

uint32_t MonotonicMs(void* /*context*/) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Only differences are used; the cut to 32 bits keeps them right across
    // the wrap.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

MILLISECOND_CLOCK ActiveClock = MonotonicMs;
void* ActiveContext = nullptr;

}  // namespace

void SetMillisecondClock(MILLISECOND_CLOCK clock, void* context) {
    if (clock == nullptr) {
        ActiveClock = MonotonicMs;
        ActiveContext = nullptr;
        return;
    }
    ActiveClock = clock;
    ActiveContext = context;
}

uint32_t ReadMillisecondClock() { return ActiveClock(ActiveContext); }

BOOL TimerCount(TIMERINFO* info) {
    if (info == nullptr || info->dwSize != sizeof(TIMERINFO)) {
        return FALSE;
    }
    // The program runs in one process: time since start and time of "this
    // virtual machine" are the same reading.
    const uint32_t ms = ReadMillisecondClock();
    info->dwmsSinceStart = ms;
    info->dwmsThisVM = ms;
    return TRUE;
}
