// The readout and reset handshakes with the HM 305 and the two requests that
// wrap them for the main dialog. Everything runs synchronously to its end;
// the only failure a caller sees is the ready flag.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

// Longest wait for the instrument's status in one sequence, in milliseconds.
constexpr uint32_t READY_TIMEOUT_MS = 2000;

// A wait for the instrument that has lasted this long raises the wait sign,
// in milliseconds: far longer than an answering instrument keeps a readout
// waiting, so that AutoScan's readouts do not flicker it.
constexpr uint32_t WAIT_SIGN_AFTER_MS = 100;

// The sign that the user is kept waiting (the hourglass), given TRUE when a
// wait has lasted WAIT_SIGN_AFTER_MS and FALSE once the request it belongs
// to (or the sequence called on its own) ends. nullptr: no sign, as at start.
typedef void (*WAIT_SIGN)(BOOL waiting);
void SetWaitSign(WAIT_SIGN sign);

// Sequences whose wait for the instrument ran out since the program
// started: readouts that went on to store whatever port B showed, resets the
// instrument never answered.
extern uint32_t ReadyWaitsTimedOut;

// Whether a wait of the last AcquireScan or AcquireReset that found the
// instrument ready ran out: its readings are probably not the instrument's,
// or its reset probably never arrived. FALSE after a request that found the
// instrument not ready (no wait was made).
BOOL LastRequestTimedOut();

// How long the waits of that request that ran out took together, in
// milliseconds: what the user sat through for an answer that never came.
// 0 when none ran out.
uint32_t LastRequestWaitedMs();

// One readout: start pulse, wait for port C to clear, then 8193 clock passes
// with channel 1 read on odd passes 1..2047 and channel 2 on 2049..4095.
void ReadScopeMemory();

// One reset: start pulse, then clock pulses until port C turns non-zero.
void ClockScopeReset();

// PpiInit, the ready test, then two readouts into Ch1Samples and Ch2Samples.
// FALSE (and nothing else done) when the instrument is not ready.
BOOL AcquireScan();

// PpiInit, the ready test, then two reset sequences; the buffers are not
// touched. FALSE (and nothing else done) when the instrument is not ready.
BOOL AcquireReset();
