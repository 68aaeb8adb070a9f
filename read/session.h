// A frame as a sigrok session file (srzip), the form PulseView and
// sigrok-cli open directly: the channels shown as analog channels "CH1" and
// "CH2" in volts, at the sample rate that the time/div gives.
#pragma once

#include <cstdint>
#include <string>

#include "read/options.h"

// Samples per second at a time/div, whole as the file holds it: the
// spacing of the CSV's time column, rounded to the nearest hertz.
uint64_t SessionSampleRateHz(double secondsPerDiv);

// The file's "metadata" text for the channels and time/div of options.
std::string SessionMetadata(const READ_OPTIONS& options);

// Whether a session file can go to path; false with a message naming it.
bool CheckFrameSession(const std::string& path, std::string* message);

// Writes ch1 and ch2 (SAMPLE_COUNT raw samples each) as a session file at
// path, whole or not at all. False with a message naming the file and the
// reason.
bool WriteFrameSession(const READ_OPTIONS& options, const std::string& path, const uint16_t* ch1,
                       const uint16_t* ch2, std::string* message);
