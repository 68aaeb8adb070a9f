// The table's numbers are formatted with "%g" under the C locale and then
// get their decimal comma; a line is its numbers joined by tabs. As a scale
// has only 1000 times and 256 volt values per channel, these are made once
// per scale and the lines copied together from them.
#include "export/textlines.h"

#include <cstring>

#include "display/cformat.h"
#include "signal/samples.h"

namespace {

constexpr char TAB = 9;
constexpr char CR = 13;
constexpr char LF = 10;

void FormatNumber(TEXT_NUMBER* number, double value) {
    char text[32];
    int length = FormatCNumbers(text, sizeof text, "%g", value);
    if (length < 0 || length > TEXT_NUMBER_MAX) {
        length = 0;  // cannot happen for a double; an empty column rather than a cut one
    }
    // Decimal commas for the spreadsheets of the instrument's users.
    for (int k = 0; k < length; ++k) {
        number->text[k] = text[k] == '.' ? ',' : text[k];
    }
    number->text[length] = '\0';
    number->length = static_cast<uint8_t>(length);
}

char* Append(char* out, const TEXT_NUMBER& number) {
    std::memcpy(out, number.text, number.length);
    return out + number.length;
}

// The volts of a raw value: from the table for what the instrument
// delivers, formatted on the spot for anything wider.
char* AppendVolts(char* out, const TEXT_NUMBER* table, double voltsPerDiv, uint16_t raw) {
    if (raw < TEXT_RAW_VALUES) {
        return Append(out, table[raw]);
    }
    TEXT_NUMBER number;
    FormatNumber(&number, SampleToVolts(raw, voltsPerDiv));
    return Append(out, number);
}

}  // namespace

// The instrument's 1024 samples span 10.24 divisions over 1023 intervals;
// the factors are applied in this order (1023, 10 and 1000 as exact
// single-precision constants).
double TextTimeMs(int r, double secondsPerDiv) {
    return r / static_cast<double>(1023.0f) * secondsPerDiv * static_cast<double>(10.0f) *
           static_cast<double>(1000.0f) * 1.024;
}

void PrepareTextTable(TEXT_TABLE_SCALE* scale, double ch1VoltsPerDiv, double ch2VoltsPerDiv,
                      double secondsPerDiv) {
    scale->ch1VoltsPerDiv = ch1VoltsPerDiv;
    scale->ch2VoltsPerDiv = ch2VoltsPerDiv;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        FormatNumber(&scale->timeMs[r], TextTimeMs(r, secondsPerDiv));
    }
    for (int raw = 0; raw < TEXT_RAW_VALUES; ++raw) {
        FormatNumber(&scale->ch1Volts[raw], SampleToVolts(static_cast<uint16_t>(raw), ch1VoltsPerDiv));
        FormatNumber(&scale->ch2Volts[raw], SampleToVolts(static_cast<uint16_t>(raw), ch2VoltsPerDiv));
    }
}

int WriteTextTable(char* out, const TEXT_TABLE_SCALE& scale, int mode, const uint16_t* ch1,
                   const uint16_t* ch2) {
    char* write = out;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        write = Append(write, scale.timeMs[r]);
        *write++ = TAB;
        if (mode == CHANNEL_MODE_CH1) {
            write = AppendVolts(write, scale.ch1Volts, scale.ch1VoltsPerDiv, ch1[r]);
        } else if (mode == CHANNEL_MODE_CH2) {
            write = AppendVolts(write, scale.ch2Volts, scale.ch2VoltsPerDiv, ch2[r]);
        } else {
            write = AppendVolts(write, scale.ch1Volts, scale.ch1VoltsPerDiv, ch1[r]);
            *write++ = TAB;
            write = AppendVolts(write, scale.ch2Volts, scale.ch2VoltsPerDiv, ch2[r]);
        }
        *write++ = CR;
        *write++ = LF;
    }
    return static_cast<int>(write - out);
}
