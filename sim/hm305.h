// The HM 305's side of the special cable: it watches the ENABLE, CLOCK and
// START lines, drives the data byte and the status, and streams its stored
// picture out one byte per rising clock edge.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sim/sim_settings.h"
#include "sim/sim_signal.h"

constexpr uint8_t SIM_LINE_ENABLE = 0x02;  // high while the PC runs a sequence
constexpr uint8_t SIM_LINE_CLOCK = 0x04;   // each rising edge advances the address counter
constexpr uint8_t SIM_LINE_START = 0x08;   // a low-high-low pulse begins a transfer
constexpr uint8_t SIM_STATUS_RFR = 0x10;   // holds a stored picture, ready for readout

constexpr uint32_t SIM_STREAM_BYTES = 8192;  // bytes of one transfer
constexpr uint8_t SIM_FILL_BYTE = 0xE5;      // what the stream shows between samples

// Outcome of one change of the lines, for the card's fault count.
struct HM305_EDGE {
    bool clockRoseEnableLow;
};

class Hm305 {
public:
    explicit Hm305(const SIM_SETTINGS& settings);

    // The lines after a write to port A (or a mode word that cleared it).
    // Nearly every write of a readout only moves the clock while ENABLE is
    // high and START stays as it was; that case is handled here inline, and
    // it does nothing but advance a running transfer on a rising edge.
    HM305_EDGE SetLines(uint8_t lines) {
        const uint8_t before = lines_;
        if ((lines & SIM_LINE_ENABLE) == 0 || ((lines ^ before) & SIM_LINE_START) != 0) {
            return ChangeLines(lines);
        }
        lines_ = lines;
        if ((lines & ~before & SIM_LINE_CLOCK) != 0 && transferring_) {
            AdvanceStream();
        }
        return HM305_EDGE{false};
    }

    // True when writing `low` and then `high` to the lines, pass after pass,
    // takes SetLines' inline case every time: the two differ in CLOCK alone,
    // which is low in `low`, ENABLE is high, and START stays as it is now.
    bool PulsesOnlyClock(uint8_t low, uint8_t high) const {
        return (low ^ high) == SIM_LINE_CLOCK && (high & SIM_LINE_CLOCK) != 0 && (low & SIM_LINE_ENABLE) != 0 &&
               ((low ^ lines_) & SIM_LINE_START) == 0;
    }

    // Passes first..end-1 of a readout, each SetLines(low), then on odd
    // passes the data byte read into the next sample (when samples is not
    // nullptr), then SetLines(high), for lines that PulsesOnlyClock
    // accepts: the falling edge changes nothing but the lines, and the
    // rising one advances a running transfer. A read gives `latched`
    // instead of the data byte while port B is not an input. Taken a
    // stretch at a time: up to the end of the stream the counter only
    // moves on by one per pass, so the reads are the stream's bytes in
    // turn.
    void ClockPulses(uint8_t high, int first, int end, uint16_t* samples, bool readStream, uint8_t latched) {
        lines_ = high;
        for (int pass = first; pass < end;) {
            const int stretch = transferring_ ? std::min(end - pass, int(SIM_STREAM_BYTES - counter_)) : end - pass;
            if (samples != nullptr) {
                // The reads of this stretch: the odd passes in it.
                const int firstRead = pass | 1;
                const int reads = firstRead < pass + stretch ? (pass + stretch - firstRead + 1) / 2 : 0;
                if (!readStream || !transferring_) {
                    std::fill_n(samples, reads, !readStream ? uint16_t(latched) : uint16_t(SIM_FILL_BYTE));
                } else {
                    StreamBytes(counter_ + uint32_t(firstRead - pass), reads, samples);
                }
                samples += reads;
            }
            pass += stretch;
            if (!transferring_) {
                return;
            }
            counter_ += uint32_t(stretch);
            if (counter_ >= SIM_STREAM_BYTES) {
                EndStream();
            }
        }
    }

    // Port B: byte `counter` of the transfer stream, the fill byte otherwise.
    uint8_t Data() const {
        if (!transferring_) {
            return SIM_FILL_BYTE;
        }
        return StreamByte(counter_);
    }
    // Port C: 0 during a transfer, RFR while a picture is held, else 0.
    uint8_t Status() const {
        if (transferring_) {
            return 0;
        }
        return hasPicture_ ? SIM_STATUS_RFR : 0;
    }

    uint8_t Lines() const { return lines_; }
    bool Transferring() const { return transferring_; }
    const uint8_t* Ch1() const { return ch1_; }
    const uint8_t* Ch2() const { return ch2_; }
    uint32_t TransfersStarted() const { return started_; }
    uint32_t TransfersCompleted() const { return completed_; }

private:
    // StreamByte of count, count + 2, ... for reads bytes, into samples:
    // one parity all along, so a stretch of one channel's samples in turn,
    // or of fill bytes.
    void StreamBytes(uint32_t count, int reads, uint16_t* samples) const {
        int done = 0;
        if ((count & 1u) != 0 && count < 2048) {
            // Odd counts count .. 2047: channel 1 from sample (count - 1) / 2 on.
            const int n = std::min(reads, int(2049 - count) / 2);
            const uint8_t* from = ch1_ + (count - 1) / 2;
            for (int k = 0; k < n; ++k) samples[k] = from[k];
            done = n;
            count += 2u * uint32_t(n);
        }
        if ((count & 1u) != 0 && count >= 2049 && count < 4096) {
            // Odd counts count .. 4095: channel 2 from sample (count - 2049) / 2 on.
            const int n = std::min(reads - done, int(4097 - count) / 2);
            const uint8_t* from = ch2_ + (count - 2049) / 2;
            for (int k = 0; k < n; ++k) samples[done + k] = from[k];
            done += n;
        }
        std::fill(samples + done, samples + reads, uint16_t(SIM_FILL_BYTE));
    }

    // Odd counts 1..2047 carry channel 1, odd counts 2049..4095 channel 2.
    uint8_t StreamByte(uint32_t count) const {
        if ((count & 1u) == 0) {
            return SIM_FILL_BYTE;
        }
        if (count < 2048) {
            return ch1_[(count - 1) / 2];
        }
        if (count < 4096) {
            return ch2_[(count - 2049) / 2];
        }
        return SIM_FILL_BYTE;
    }
    void BeginTransfer();
    // Every change of the lines, in full.
    HM305_EDGE ChangeLines(uint8_t lines);
    // A rising clock edge during a transfer: the next byte of the stream.
    void AdvanceStream() {
        ++counter_;
        if (counter_ >= SIM_STREAM_BYTES) {
            EndStream();
        }
    }
    // The counter has passed the last byte of the stream.
    void EndStream();

    SIM_STATE state_;
    SIM_SIGNAL_SOURCE source_;
    bool hasPicture_;
    uint8_t lines_ = 0;
    bool startArmed_ = false;  // START rose while ENABLE was high
    bool transferring_ = false;
    uint32_t counter_ = 0;
    uint32_t started_ = 0;
    uint32_t completed_ = 0;
    uint8_t ch1_[SIM_SAMPLE_COUNT];
    uint8_t ch2_[SIM_SAMPLE_COUNT];
};
