// The readout and reset handshakes. The instrument is clocked by
// back-to-back port writes with no delay; the only time measured is the wait
// for the status port, limited to READY_TIMEOUT_MS per sequence.
#include "link/scope.h"

#include "link/ppi.h"
#include "platform/port/portio.h"
#include "signal/samples.h"

uint32_t ReadyWaitsTimedOut = 0;

namespace {

uint32_t TimedOutWaitsMs = 0;  // the waits that ran out since the program started, added up

WAIT_SIGN WaitSign = nullptr;
bool WaitSignUp = false;
bool InRequest = false;  // the sign stays up from one sequence of a request to the next

void RaiseWaitSign() {
    if (!WaitSignUp && WaitSign) {
        WaitSignUp = true;
        WaitSign(TRUE);
    }
}

void LowerWaitSign() {
    if (WaitSignUp) {
        WaitSignUp = false;
        WaitSign(FALSE);
    }
}

constexpr int READOUT_PASSES = 8193;  // passes 0..8192: the instrument needs the extra one
constexpr int CH1_END_PASS = 2048;    // odd passes below this carry channel 1
constexpr int CH2_END_PASS = 4096;    // odd passes from CH1_END_PASS below this carry channel 2

uint16_t PortB() { return static_cast<uint16_t>(PpiBase + PPI_PORT_B); }
uint16_t PortC() { return static_cast<uint16_t>(PpiBase + PPI_PORT_C); }

// Takes note of a wait for the status port at one of its checks: raises the
// wait sign once it has lasted WAIT_SIGN_AFTER_MS, and once it reaches
// READY_TIMEOUT_MS counts it in ReadyWaitsTimedOut, adds its length to the
// waits that ran out and returns true, ending it. The limit is the unsigned
// difference from the reading taken at the start, which stays right when
// the 32-bit counter wraps (after 49.7 days); a precomputed deadline would
// wrap too and end the wait at its first check.
bool RecordWaitAndTimeOut(uint32_t startMs) {
    const uint32_t waitedMs = ElapsedMs() - startMs;
    if (waitedMs >= WAIT_SIGN_AFTER_MS) {
        RaiseWaitSign();
    }
    if (waitedMs < READY_TIMEOUT_MS) {
        return false;
    }
    ++ReadyWaitsTimedOut;
    TimedOutWaitsMs += waitedMs;
    return true;
}

// Readout passes first..end-1, each a low-high pulse of the clock. Port B
// is read only while the clock line is low, on the odd passes, into
// consecutive samples (none when samples is nullptr). Split by channel so
// that a pass tests nothing but its parity.
//
// Each pass is SetControlLine(LINE_CLOCK, 0) and SetControlLine(LINE_CLOCK,
// 1) with the shadow's two values worked out once: nothing but these passes
// changes the shadow while they run, and nothing reads it, so the same bytes
// go to port A and the shadow ends as SetControlLine leaves it. The run goes
// to the transport whole, so the simulated card takes it in one call rather
// than two indirect calls per pass.
inline void ClockPasses(int first, int end, uint16_t* samples) {
    if (first >= end) {
        return;
    }
    const auto clockLow = static_cast<uint16_t>(PortAShadow & ~LINE_CLOCK);
    const auto clockHigh = static_cast<uint16_t>(PortAShadow | LINE_CLOCK);
    PortClockPasses(PORT_CLOCK_PASSES{static_cast<uint16_t>(PpiBase + PPI_PORT_A), PortB(),
                                      static_cast<uint8_t>(clockLow & 0xFF), static_cast<uint8_t>(clockHigh & 0xFF),
                                      first, end, samples});
    PortAShadow = clockHigh;
}

void StartPulse() {
    SetControlLine(LINE_START, 0);
    SetControlLine(LINE_START, 1);
    SetControlLine(LINE_START, 0);
}

}  // namespace

void ReadScopeMemory() {
    const uint32_t startMs = ElapsedMs();
    SetControlLine(LINE_ENABLE, 1);
    StartPulse();

    // The instrument clears the status once it can be clocked. Running out of
    // time is not an error: the passes below still run and store whatever
    // port B shows.
    while (PortIn(PortC()) != 0) {
        if (RecordWaitAndTimeOut(startMs)) {
            break;
        }
    }

    ClockPasses(0, CH1_END_PASS, Ch1Samples);
    ClockPasses(CH1_END_PASS, CH2_END_PASS, Ch2Samples);
    ClockPasses(CH2_END_PASS, READOUT_PASSES, nullptr);

    SetControlLine(LINE_ENABLE, 0);
    if (!InRequest) {
        LowerWaitSign();
    }
}

void ClockScopeReset() {
    const uint32_t startMs = ElapsedMs();
    SetControlLine(LINE_ENABLE, 1);
    StartPulse();

    // The status is tested before each pulse, so a status already non-zero
    // gives no pulse at all. The pulse shape is high then low, the opposite
    // of a readout pass.
    while (PortIn(PortC()) == 0) {
        if (RecordWaitAndTimeOut(startMs)) {
            break;
        }
        SetControlLine(LINE_CLOCK, 1);
        SetControlLine(LINE_CLOCK, 0);
    }

    SetControlLine(LINE_ENABLE, 0);
    if (!InRequest) {
        LowerWaitSign();
    }
}

namespace {

uint32_t WaitsBeforeRequest = 0;  // ReadyWaitsTimedOut as the last request's sequences began
uint32_t WaitsAfterRequest = 0;   // and as they ended
uint32_t WaitedMsBeforeRequest = 0;  // TimedOutWaitsMs likewise
uint32_t WaitedMsAfterRequest = 0;

// Both requests program the card and test the ready bit first; a request
// that finds the instrument not ready touches nothing else.
BOOL RunTwiceIfReady(void (*sequence)()) {
    PpiInit();
    WaitsBeforeRequest = ReadyWaitsTimedOut;
    WaitsAfterRequest = ReadyWaitsTimedOut;
    WaitedMsBeforeRequest = TimedOutWaitsMs;
    WaitedMsAfterRequest = TimedOutWaitsMs;
    if (IsScopeReady() == 0) {
        return FALSE;
    }
    InRequest = true;
    sequence();
    sequence();
    InRequest = false;
    LowerWaitSign();
    WaitsAfterRequest = ReadyWaitsTimedOut;
    WaitedMsAfterRequest = TimedOutWaitsMs;
    return TRUE;
}

}  // namespace

// The second readout overwrites both buffers again.
BOOL AcquireScan() { return RunTwiceIfReady(ReadScopeMemory); }

BOOL AcquireReset() { return RunTwiceIfReady(ClockScopeReset); }

void SetWaitSign(WAIT_SIGN sign) {
    LowerWaitSign();
    WaitSign = sign;
}

BOOL LastRequestTimedOut() { return WaitsAfterRequest != WaitsBeforeRequest; }

uint32_t LastRequestWaitedMs() { return WaitedMsAfterRequest - WaitedMsBeforeRequest; }
