// The millisecond clock behind TOOLHELP's TimerCount: monotonic, wrapping at
// 2^32. Tests put a virtual clock in its place to run the 2000 ms waits
// without waiting.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

typedef uint32_t (*MILLISECOND_CLOCK)(void* context);

// nullptr restores the monotonic system clock.
void SetMillisecondClock(MILLISECOND_CLOCK clock, void* context);
uint32_t ReadMillisecondClock();

// Fills dwmsSinceStart and dwmsThisVM from the clock; FALSE when dwSize is
// not sizeof(TIMERINFO) (12).
BOOL TimerCount(TIMERINFO* info);
