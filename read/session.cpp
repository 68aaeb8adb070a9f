// The session file is put together in memory as a zip archive
// (read/ziparchive) and written out as one whole file (read/wholefile): "version", the "metadata" INI, and one
// "analog-1-N-1" file of little-endian 32-bit floats per channel, named as
// libsigrok 0.5 names them, so its session loader takes the file as its own.
#include "read/session.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "display/cformat.h"
#include "export/textlines.h"
#include "read/wholefile.h"
#include "read/ziparchive.h"
#include "signal/samples.h"

namespace {

constexpr const char* SESSION_WHAT = "sigrok session";
constexpr const char* SESSION_VERSION = "2";  // the srzip layout with analog channels
// The libsigrok release whose files this layout follows; its readers
// take the line as information only.
constexpr const char* SESSION_SIGROK_VERSION = "0.5.2";

struct SESSION_CHANNEL {
    const char* name;
    const uint16_t* samples;
    double voltsPerDiv;
};

int SessionChannels(const READ_OPTIONS& options, const uint16_t* ch1, const uint16_t* ch2,
                    SESSION_CHANNEL channels[2]) {
    int count = 0;
    if (options.channelMode != CHANNEL_MODE_CH2) {
        channels[count++] = {"CH1", ch1, VoltDivTable[options.ch1VoltIndex].volts};
    }
    if (options.channelMode != CHANNEL_MODE_CH1) {
        channels[count++] = {"CH2", ch2, VoltDivTable[options.ch2VoltIndex].volts};
    }
    return count;
}

// The volts of one channel as the file holds them, whatever the host's byte order.
std::string ChannelFloats(const SESSION_CHANNEL& channel) {
    std::string bytes(SAMPLE_COUNT * sizeof(uint32_t), '\0');
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const float volts = static_cast<float>(SampleToVolts(channel.samples[i], channel.voltsPerDiv));
        uint32_t bits = 0;
        std::memcpy(&bits, &volts, sizeof bits);
        for (size_t k = 0; k < sizeof bits; ++k) {
            bytes[i * sizeof bits + k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
        }
    }
    return bytes;
}

// The archive's bytes, made in memory: nothing reaches the disk until the
// whole file is in hand.
bool BuildSession(const READ_OPTIONS& options, const uint16_t* ch1, const uint16_t* ch2, std::vector<char>* out,
                  std::string* reason) {
    SESSION_CHANNEL channels[2];
    const int count = SessionChannels(options, ch1, ch2, channels);
    const std::string version = SESSION_VERSION;
    const std::string metadata = SessionMetadata(options);
    std::string floats[2];
    std::string names[2];
    for (int k = 0; k < count; ++k) {
        floats[k] = ChannelFloats(channels[k]);
        names[k] = "analog-1-" + std::to_string(k + 1) + "-1";
    }

    ZIP_MEMBER members[4] = {{"version", &version}, {"metadata", &metadata}};
    for (int k = 0; k < count; ++k) {
        members[2 + k] = ZIP_MEMBER{names[k].c_str(), &floats[k]};
    }
    return MakeZipArchive(members, 2 + count, std::time(nullptr), out, reason);
}

}  // namespace

uint64_t SessionSampleRateHz(double secondsPerDiv) {
    const double lastMs = TextTimeMs(SAMPLE_COUNT - 1, secondsPerDiv);
    return static_cast<uint64_t>(std::llround(1000.0 * (SAMPLE_COUNT - 1) / lastMs));
}

std::string SessionMetadata(const READ_OPTIONS& options) {
    SESSION_CHANNEL channels[2];
    const int count = SessionChannels(options, nullptr, nullptr, channels);
    char rate[64];
    FormatCNumbers(rate, sizeof rate, "samplerate=%llu Hz\n",
                   static_cast<unsigned long long>(SessionSampleRateHz(TimeDivTable[options.timeDivIndex].seconds)));
    std::string text = std::string("[global]\nsigrok version=") + SESSION_SIGROK_VERSION + "\n\n[device 1]\n" + rate +
                       "total analog=" + std::to_string(count) + "\n";
    for (int k = 0; k < count; ++k) {
        text += "analog" + std::to_string(k + 1) + "=" + channels[k].name + "\n";
    }
    return text;
}

bool CheckFrameSession(const std::string& path, std::string* message) {
    return CheckWholeFile(SESSION_WHAT, path, message);
}

bool WriteFrameSession(const READ_OPTIONS& options, const std::string& path, const uint16_t* ch1,
                       const uint16_t* ch2, std::string* message) {
    std::vector<char> bytes;
    std::string reason;
    if (!BuildSession(options, ch1, ch2, &bytes, &reason)) {
        *message = WholeFileMessage(SESSION_WHAT, path, "the archive could not be made: " + reason);
        return false;
    }
    WHOLE_FILE file;
    if (!BeginWholeFile(SESSION_WHAT, path, &file, message)) {
        return false;
    }
    if (!WriteWholeFile(&file, bytes.data(), bytes.size(), &reason)) {
        AbandonWholeFile(&file);
    } else if (FinishWholeFile(&file, &reason)) {
        return true;
    }
    *message = WholeFileMessage(SESSION_WHAT, path, reason);
    return false;
}
