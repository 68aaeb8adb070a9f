// The instrument's answer to the line changes. A stuck instrument ignores
// the start pulse (its status keeps showing RFR); a hung one starts a
// transfer that never ends, so the status stays 0 until ENABLE drops.
#include "sim/hm305.h"

Hm305::Hm305(const SIM_SETTINGS& settings)
    : state_(settings.state), hasPicture_(settings.state != SIM_STATE_NOT_READY) {
    SimSignalInit(&source_, settings);
    SimSignalFill(&source_, ch1_, ch2_);
}

void Hm305::BeginTransfer() {
    // Each transfer gets the picture anew, so the demo's phase moves from
    // one readout to the next.
    SimSignalFill(&source_, ch1_, ch2_);
    transferring_ = true;
    counter_ = 0;
    ++started_;
}

HM305_EDGE Hm305::ChangeLines(uint8_t lines) {
    const uint8_t before = lines_;
    lines_ = lines;
    const bool enable = (lines & SIM_LINE_ENABLE) != 0;
    const bool clockRose = (lines & SIM_LINE_CLOCK) != 0 && (before & SIM_LINE_CLOCK) == 0;
    const bool startRose = (lines & SIM_LINE_START) != 0 && (before & SIM_LINE_START) == 0;
    const bool startFell = (lines & SIM_LINE_START) == 0 && (before & SIM_LINE_START) != 0;

    if (!enable) {
        // ENABLE low ends whatever was going on.
        startArmed_ = false;
        transferring_ = false;
        return HM305_EDGE{clockRose};
    }
    if (startRose) {
        startArmed_ = true;
    }
    if (startFell && startArmed_) {
        startArmed_ = false;
        if (hasPicture_ && state_ != SIM_STATE_STUCK) {
            BeginTransfer();
        }
        return HM305_EDGE{false};
    }
    if (clockRose && transferring_) {
        AdvanceStream();
    }
    return HM305_EDGE{false};
}

void Hm305::EndStream() {
    if (state_ == SIM_STATE_HUNG) {
        counter_ = 0;  // keeps streaming; the status never shows RFR
    } else {
        transferring_ = false;
        ++completed_;
    }
}
