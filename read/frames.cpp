// The formats of karvo-read. The table comes from the same line writer as
// the text copy; CSV numbers are the shortest decimal forms that read back
// to the same double, with LF line ends; raw frames are the bytes as read,
// channel 1 then channel 2.
#include "read/frames.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// Formats the samples of one readout as a text table, CSV lines or raw bytes, appended to the
// caller's string. PrepareFrameFormat has to run first: it fills the FRAME_FORMAT with the scales,
// the separator and the ready-made numbers, which the other functions then only read. FormatHeader
// supplies the CSV column line, and FormatFrame hands each frame to the writer of its format. A
// CSV line is put together from copied table entries; only a sample outside the tables is
// formatted on the spot.
constexpr char CRLF[] = "\r\n";  // ends a table frame when frames follow each other

// The shortest form, and with decimalComma the same digits with a comma,
// quoted as RFC 4180 has a field with a comma: a reader that splits at
// commas as well as at ';' (LibreOffice's Text Import does by default)
// keeps the number whole.
void FormatShortest(CSV_NUMBER* number, double value, bool decimalComma) {
    // The longest shortest form has 24 characters, such as -2.2250738585072014e-308, so to_chars
    // always has room and its error code need not be looked at. The other two places are for the
    // quotes added below.
    char digits[CSV_NUMBER_MAX];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Only a number with a point gets a comma and so needs quotes: 2.5 becomes "2,5" with its
    // quotes, while 10 stays 10.
    const bool quoted = decimalComma && std::find(digits, end, '.') != end;
    char* out = number->text;
    if (quoted) {
        *out++ = '"';
    }
    out = decimalComma ? std::replace_copy(digits, end, out, '.', ',') : std::copy(digits, end, out);
    if (quoted) {
        *out++ = '"';
    }
    // No NUL is written after the digits, so text may only be used together with length.
    number->length = static_cast<uint8_t>(out - number->text);
}

void AppendNumber(std::string* out, const CSV_NUMBER& number) { out->append(number.text, number.length); }

void AppendVolts(std::string* out, const FRAME_FORMAT& format, const CSV_NUMBER* table, double voltsPerDiv,
                 uint16_t raw) {
    // The tables end at TEXT_RAW_VALUES - 1; a larger sample would index past them and is
    // converted here with the same scale instead.
    if (raw < TEXT_RAW_VALUES) {
        AppendNumber(out, table[raw]);
        return;
    }
    CSV_NUMBER number;
    FormatShortest(&number, SampleToVolts(raw, voltsPerDiv), format.decimalComma);
    AppendNumber(out, number);
}

void FormatTableFrame(const FRAME_FORMAT& format, const uint16_t* ch1, const uint16_t* ch2,
                      std::string* out) {
    const size_t start = out->size();
    // The writer needs a plain buffer, so the string is first grown by the largest size a table
    // can have and then cut back to the length written. What stood in *out before start is kept.
    out->resize(start + TEXT_ROWS * TEXT_LINE_MAX);
    const int length = WriteTextTable(out->data() + start, format.table, format.channelMode, ch1, ch2);
    out->resize(start + static_cast<size_t>(length));
    if (format.numbered) {
        out->append(CRLF);
    }
}

void FormatCsvFrame(const FRAME_FORMAT& format, uint64_t frame, int64_t utcMs, const uint16_t* ch1,
                    const uint16_t* ch2, std::string* out) {
    // The frame and utc fields are the same on each line of a frame, so they are built once. At
    // most they take 20 digits, a separator, 24 characters of time and another separator, 46 in
    // all.
    char lead[64] = "";
    int leadLength = 0;
    if (format.numbered) {
        leadLength = std::snprintf(lead, sizeof lead, "%llu%c", static_cast<unsigned long long>(frame),
                                   format.separator);
        leadLength += FormatUtc(lead + leadLength, utcMs);
        // This overwrites the NUL that FormatUtc left; from here on lead is valid only with
        // leadLength.
        lead[leadLength++] = format.separator;
    }
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        out->append(lead, static_cast<size_t>(leadLength));
        AppendNumber(out, format.csvTimeMs[i]);
        // Each channel is left out only when the other one is asked for alone, so the mode for
        // both passes both tests. FormatHeader makes the same tests in the same order, and the two
        // must stay in step.
        if (format.channelMode != CHANNEL_MODE_CH2) {
            out->push_back(format.separator);
            AppendVolts(out, format, format.csvCh1Volts, format.ch1VoltsPerDiv, ch1[i]);
        }
        if (format.channelMode != CHANNEL_MODE_CH1) {
            out->push_back(format.separator);
            AppendVolts(out, format, format.csvCh2Volts, format.ch2VoltsPerDiv, ch2[i]);
        }
        out->push_back('\n');
    }
}

void FormatRawFrame(const uint16_t* ch1, const uint16_t* ch2, std::string* out) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        // One byte per sample: only the low eight bits go out, so 0x1FF would be written as 0xFF.
        out->push_back(static_cast<char>(ch1[i] & 0xFF));
    }
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        out->push_back(static_cast<char>(ch2[i] & 0xFF));
    }
}

}  // namespace

// The three scale indices are used unchecked and must be valid rows of their tables, as FindLabel
// returns them.
void PrepareFrameFormat(FRAME_FORMAT* format, const READ_OPTIONS& options) {
    format->format = options.format;
    format->channelMode = options.channelMode;
    format->numbered = ReadsSeveralFrames(options);
    format->decimalComma = options.decimalComma;
    format->separator = options.decimalComma ? ';' : ',';
    format->ch1VoltsPerDiv = VoltDivTable[options.ch1VoltIndex].volts;
    format->ch2VoltsPerDiv = VoltDivTable[options.ch2VoltIndex].volts;
    const double secondsPerDiv = TimeDivTable[options.timeDivIndex].seconds;
    PrepareTextTable(&format->table, format->ch1VoltsPerDiv, format->ch2VoltsPerDiv, secondsPerDiv);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        FormatShortest(&format->csvTimeMs[i], TextTimeMs(i, secondsPerDiv), format->decimalComma);
    }
    // The raw value itself is the index, which lets AppendVolts look a sample up without any
    // search.
    for (int raw = 0; raw < TEXT_RAW_VALUES; ++raw) {
        const uint16_t sample = static_cast<uint16_t>(raw);
        FormatShortest(&format->csvCh1Volts[raw], SampleToVolts(sample, format->ch1VoltsPerDiv), format->decimalComma);
        FormatShortest(&format->csvCh2Volts[raw], SampleToVolts(sample, format->ch2VoltsPerDiv), format->decimalComma);
    }
}

void FormatHeader(const FRAME_FORMAT& format, std::string* out) {
    if (format.format != READ_FORMAT_CSV) {
        return;
    }
    // A string, not a char: adding a char to a literal such as "frame" would move the pointer
    // instead of joining text.
    const std::string separator(1, format.separator);
    if (format.numbered) {
        out->append("frame" + separator + "utc" + separator);
    }
    out->append("time_ms");
    if (format.channelMode != CHANNEL_MODE_CH2) {
        out->append(separator + "ch1_V");
    }
    if (format.channelMode != CHANNEL_MODE_CH1) {
        out->append(separator + "ch2_V");
    }
    out->push_back('\n');
}

void FormatFrame(const FRAME_FORMAT& format, uint64_t frame, int64_t utcMs, const uint16_t* ch1,
                 const uint16_t* ch2, std::string* out) {
    switch (format.format) {
    case READ_FORMAT_TABLE:
        FormatTableFrame(format, ch1, ch2, out);
        return;
    case READ_FORMAT_CSV:
        FormatCsvFrame(format, frame, utcMs, ch1, ch2, out);
        return;
    case READ_FORMAT_RAW:
        FormatRawFrame(ch1, ch2, out);
        return;
    case READ_FORMAT_SR:
        return;  // each frame a file of its own (read/session)
    }
}

int FormatUtc(char* text, int64_t utcMs) {
    // utcMs must not be negative, because / and % round toward zero. For example 86400123 gives
    // second 86400 and 123 ms, written as 1970-01-02T00:00:00.123Z.
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return std::snprintf(text, 32, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                         utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(utcMs % 1000));
}
