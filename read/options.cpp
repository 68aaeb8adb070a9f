// The option table of karvo-read. Values are checked where they are read,
// so every bad one ends the start with its option's name and the accepted
// forms in brief; scale labels are those of the dialog's lists, with or
// without the space before the unit and the 0 before the point.
#include "read/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/text/quote.h"

namespace {

// Turns karvo-read's own arguments into READ_OPTIONS by way of one table, which also supplies the
// error texts and the --help rows. ParseReadOption is the callback handed to the start-up parser:
// it finds the row, takes the value and lets ApplyReadOption check and store it. CheckReadOptions
// has to wait until the whole command line is read, since it judges combinations, partly from the
// option names that ApplyReadOption noted. PictureName later builds a file name from a pattern
// that passed this check.
enum READ_OPTION_ID {
    RO_FRAMES, RO_INTERVAL, RO_CHANNEL, RO_V_DIV1, RO_V_DIV2, RO_TIME_DIV, RO_FORMAT, RO_OUTPUT_SHORT,
    RO_OUTPUT, RO_PNG, RO_BW, RO_FOCUS, RO_RESET, RO_TIMEOUT, RO_ACCEPT_TIMEOUTS, RO_DECIMAL_COMMA
};

// A row may leave accepted null only if Accepted has a case for its id, because the default there
// builds a string from the pointer.
struct READ_OPTION_ROW {
    READ_OPTION_ID id;
    const char* name;
    const char* value;     // nullptr: takes no value
    const char* accepted;  // for error messages; the labels' options list their labels
    const char* help;
};

// The order here is the order of the --help rows. Lookup goes by name and handling by id, so rows
// can be moved freely without touching the enum.
const READ_OPTION_ROW READ_OPTION_ROWS[] = {
    {RO_FRAMES, "--frames", "N", "a whole number; 0 reads until interrupted",
     "readouts to make (default 1; 0: until interrupted)"},
    {RO_INTERVAL, "--interval", "MS", "a whole number of milliseconds up to 86400000",
     "milliseconds from one readout's start to the next's (default 0: as fast as the link goes)"},
    {RO_CHANNEL, "--channel", "1|2|12", "1, 2 or 12", "channels in the output (default 12)"},
    {RO_V_DIV1, "--v-div1", "LABEL", nullptr, "volts per division of channel 1 (default 2 V)"},
    {RO_V_DIV2, "--v-div2", "LABEL", nullptr, "volts per division of channel 2 (default 2 V)"},
    {RO_TIME_DIV, "--time-div", "LABEL", nullptr, "time per division (default 10 ms)"},
    {RO_FORMAT, "--format", "table|csv|raw|sr", "table, csv, raw or sr",
     "table: the text copy's bytes (default); csv; raw: the 2048 bytes as read; sr: a sigrok session "
     "file of each frame, into -o FILE (%d as for --png)"},
    {RO_DECIMAL_COMMA, "--decimal-comma", nullptr, "--decimal-comma alone, without a value",
     "csv with ';' between fields and decimal commas, as German spreadsheets read it"},
    {RO_OUTPUT_SHORT, "-o", "FILE", "the path of a file to write, or - for standard output",
     "write the data to FILE (- or none: standard output)"},
    {RO_OUTPUT, "--output", "FILE", "the path of a file to write, or - for standard output", "the same as -o"},
    {RO_PNG, "--png", "FILE", "the path of a PNG file to write; with more than one frame it holds one %d",
     "a PNG of the screen too; %d is the frame number"},
    {RO_BW, "--bw", nullptr, "--bw alone, without a value", "the --png picture in black and white"},
    {RO_FOCUS, "--focus", "1|2|3", "1, 2 or 3", "trace width of the --png picture (default 1 pixel)"},
    {RO_RESET, "--reset", nullptr, "--reset alone, without a value",
     "run the instrument's reset sequence, no readout"},
    {RO_TIMEOUT, "--timeout", "S", "seconds such as 5 or 0.5, up to 86400",
     "give up on a not-ready instrument after S seconds (default 0: never)"},
    {RO_ACCEPT_TIMEOUTS, "--accept-timeouts", nullptr, "--accept-timeouts alone, without a value",
     "exit 0 even when readouts waited out their limit"},
};

// Only the exact name matches, with no abbreviations: --frame finds nothing. The pointer returned
// leads into the constant table and stays valid.
const READ_OPTION_ROW* FindRow(const std::string& name) {
    for (const auto& row : READ_OPTION_ROWS) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// A scale label split into its number and its unit, in the form the lists
// write it: spaces around and between the two left out, and a number
// below 1 without its leading 0 (0.5 is the list's .5). Anything else, a
// trailing 0 or a space inside the number or the unit, is kept, so that
// only these spellings of a listed label match it.
struct LABEL_KEY {
    // Compared as text and not as a value, so 2 and 2.0 are different numbers here.
    std::string number;
    std::string unit;
};

LABEL_KEY KeyOfLabel(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    // Text that is empty or all spaces has no first character to start from and becomes an empty
    // key, which FindLabel turns down.
    const std::string trimmed = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    // Without a unit the search returns npos; the min makes that the end of the text, so the
    // number takes everything and the unit is empty.
    const size_t digits = std::min(trimmed.find_first_not_of("0123456789."), trimmed.size());
    // For " 0.5 V " the trimmed text is "0.5 V" and digits is 3, which gives "0.5" and " V"; the
    // steps below turn these into ".5" and "V".
    LABEL_KEY key{trimmed.substr(0, digits), trimmed.substr(digits)};
    key.unit.erase(0, std::min(key.unit.find_first_not_of(' '), key.unit.size()));
    if (key.number.rfind("0.", 0) == 0) {
        key.number.erase(0, 1);
    }
    return key;
}

// A label as the user may write it: the list's label, with or without the
// space before the unit and with or without a leading 0 (".5 V", "0.5V").
template <typename ROW>
int FindLabel(const ROW* rows, int count, const std::string& text) {
    const LABEL_KEY wanted = KeyOfLabel(text);
    for (int row = 0; row < count; ++row) {
        // The listed label goes through the same reduction as the user's text, so its own inner or
        // trailing spaces make no difference.
        const LABEL_KEY listed = KeyOfLabel(rows[row].label);
        // A text without a number never matches, whatever its unit. Units are compared with regard
        // to case, so 50MV is not taken for 50mV. The row number returned is what the options
        // store as the scale index.
        if (!wanted.number.empty() && wanted.number == listed.number && wanted.unit == listed.unit) {
            return row;
        }
    }
    return -1;
}

// A list's label without the trailing space of the five-character ones.
std::string ListedLabel(const char* label) {
    std::string text = label;
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The labels as the words of a --help row, each ending in a comma but the
// last, so that no line break falls inside a label.
template <typename ROW>
std::vector<std::string> LabelWords(const ROW* rows, int count) {
    std::vector<std::string> words;
    for (int row = 0; row < count; ++row) {
        words.push_back(ListedLabel(rows[row].label) + (row + 1 < count ? "," : ""));
    }
    return words;
}

// The labels in brief: the lists run in 1-2-5 steps from the first row to
// the last, and one example shows the spellings.
template <typename ROW>
std::string LabelRange(const ROW* rows, int count, const char* example) {
    // The range is named from the last row to the first, so count must be at least 1.
    return ListedLabel(rows[count - 1].label) + " to " + ListedLabel(rows[0].label) +
           " in 1-2-5 steps, such as " + example;
}

// Called for each option found, not just for bad values, because ParseReadOption passes the text
// along beforehand. The label options need their own cases, as their accepted field is null.
std::string Accepted(const READ_OPTION_ROW& row) {
    switch (row.id) {
    case RO_V_DIV1:
    case RO_V_DIV2:
        return LabelRange(VoltDivTable, VOLT_DIV_COUNT, "0.5 V or 50mV");
    case RO_TIME_DIV:
        return LabelRange(TimeDivTable, TIME_DIV_COUNT, "10 ms or 0.5us");
    default:
        return row.accepted;
    }
}

// Hands back the result of BadOptionValue, so that a caller can report and leave in one return
// statement.
int BadValue(const READ_OPTION_ROW& row, const std::string& value, std::string* message) {
    return BadOptionValue(row.name, value, Accepted(row), message);
}

bool ParseWhole(const std::string& text, uint64_t max, uint64_t* value) {
    // Letting only digits through keeps out signs, spaces and hex prefixes, and an empty value is
    // refused rather than read as 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // A number too large for 64 bits, such as 18446744073709551616, comes back as an error and is
    // not wrapped. *value is written only on success, so a refused text leaves the option as it
    // was.
    if (error != std::errc() || end != text.data() + text.size() || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// Seconds with an optional fraction, read the same in every locale.
bool ParseSeconds(const std::string& text, uint64_t* ms) {
    // from_chars alone would also take a minus sign, inf and nan; the character test stops these
    // first.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    // The end test catches what the character test lets through: in 1.2.3 reading stops at the
    // second point. An accepted value is rounded up to whole milliseconds, so 0.0001 becomes 1 and
    // not 0, which would mean no limit at all.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds > READ_TIMEOUT_MAX_S) {
        return false;
    }
    *ms = static_cast<uint64_t>(std::ceil(seconds * 1000.0));
    return true;
}

// A bad value returns at once and changes nothing in *options. An option given again overwrites
// its earlier value.
int ApplyReadOption(const READ_OPTION_ROW& row, const std::string& value, READ_OPTIONS* options,
                    std::string* message) {
    uint64_t number = 0;
    int index = -1;
    switch (row.id) {
    case RO_FRAMES:
        // The limit is the type's own, so only overflow is refused here; 0 is valid and means
        // reading until interrupted.
        if (!ParseWhole(value, UINT64_MAX, &options->frames)) return BadValue(row, value, message);
        break;
    case RO_INTERVAL:
        if (!ParseWhole(value, READ_INTERVAL_MAX_MS, &number)) return BadValue(row, value, message);
        options->intervalMs = static_cast<uint32_t>(number);
        break;
    case RO_CHANNEL:
        // The whole text is compared, so 21 or 01 is refused though each is made of valid digits.
        if (value == "1") options->channelMode = CHANNEL_MODE_CH1;
        else if (value == "2") options->channelMode = CHANNEL_MODE_CH2;
        else if (value == "12") options->channelMode = CHANNEL_MODE_BOTH;
        else return BadValue(row, value, message);
        break;
    case RO_V_DIV1:
    case RO_V_DIV2:
        index = FindLabel(VoltDivTable, VOLT_DIV_COUNT, value);
        if (index < 0) return BadValue(row, value, message);
        (row.id == RO_V_DIV1 ? options->ch1VoltIndex : options->ch2VoltIndex) = static_cast<int16_t>(index);
        break;
    case RO_TIME_DIV:
        index = FindLabel(TimeDivTable, TIME_DIV_COUNT, value);
        if (index < 0) return BadValue(row, value, message);
        options->timeDivIndex = static_cast<int16_t>(index);
        break;
    case RO_FORMAT:
        if (value == "table") options->format = READ_FORMAT_TABLE;
        else if (value == "csv") options->format = READ_FORMAT_CSV;
        else if (value == "raw") options->format = READ_FORMAT_RAW;
        else if (value == "sr") options->format = READ_FORMAT_SR;
        else return BadValue(row, value, message);
        break;
    case RO_OUTPUT_SHORT:
    case RO_OUTPUT:
        // An empty name must not be stored: CheckReadOptions takes an empty output to mean that no
        // file was given.
        if (value.empty()) return BadValue(row, value, message);
        options->output = value;
        break;
    case RO_PNG:
        // An empty png stands for no picture, so storing one would quietly drop the request.
        if (value.empty()) return BadValue(row, value, message);
        options->png = value;
        break;
    case RO_BW:
        options->blackWhite = true;
        break;
    case RO_FOCUS:
        // ParseWhole has only an upper limit, so 0 has to be turned away separately.
        if (!ParseWhole(value, 3, &number) || number < 1) return BadValue(row, value, message);
        options->focus = static_cast<int>(number);
        break;
    case RO_RESET:
        options->reset = true;
        break;
    case RO_TIMEOUT:
        if (!ParseSeconds(value, &options->timeoutMs)) return BadValue(row, value, message);
        break;
    case RO_ACCEPT_TIMEOUTS:
        options->acceptTimeouts = true;
        break;
    case RO_DECIMAL_COMMA:
        options->decimalComma = true;
        break;
    }
    // Notes names for the checks on combinations. --bw and --focus count as picture options, of
    // which the last one given is kept; of the options that ask for a readout the first is kept.
    // --reset, --timeout and --accept-timeouts are left out because they may go with a reset. A
    // new option that is valid with --reset must be added to this list, or the two together will
    // be refused.
    if (row.id == RO_BW || row.id == RO_FOCUS) {
        options->pictureOption = row.name;
    } else if (row.id != RO_RESET && row.id != RO_TIMEOUT && row.id != RO_ACCEPT_TIMEOUTS &&
               options->readoutOption.empty()) {
        options->readoutOption = row.name;
    }
    return STARTUP_OK;
}

// A picture name holds at most one %d, and % otherwise only as %%.
int CountFrameNumbers(const std::string& pattern) {
    int count = 0;
    for (size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] != '%') {
            continue;
        }
        // Both characters of a pair are consumed, so %%d is a literal % followed by a d and counts
        // as 0. The name a%%-%d.png counts as 1, and 100%.png gives -1 because its % starts
        // neither pair.
        if (k + 1 < pattern.size() && pattern[k + 1] == '%') {
            ++k;
        } else if (k + 1 < pattern.size() && pattern[k + 1] == 'd') {
            ++count;
            ++k;
        } else {
            return -1;
        }
    }
    return count;
}

// A file of each frame: one %d for the frame number when there are several.
bool CheckFramePattern(const char* option, const std::string& pattern, const char* extension,
                       const READ_OPTIONS& options, std::string* message) {
    const int numbers = CountFrameNumbers(pattern);
    // With several frames exactly one %d is required, or they would all share one name. With a
    // single frame it may be missing; if present, it is filled in all the same. The -1 for a stray
    // % fails the first test.
    if (numbers >= 0 && numbers <= 1 && (!ReadsSeveralFrames(options) || numbers == 1)) {
        return true;
    }
    *message = std::string(option) + ": bad value " + QuotedName(pattern) +
               "; accepted: a file name with one %d for the frame number, such as frame-%d." + extension +
               " (needed with more than one frame; % otherwise only as %%)";
    return false;
}

}  // namespace

int ParseReadOption(int argc, char** argv, int* i, void* context, std::string* message) {
    const std::string arg = argv[*i];
    // --frames=5 is looked up as --frames. Without an = the search gives npos, and substr then
    // takes the whole argument.
    const READ_OPTION_ROW* row = FindRow(arg.substr(0, arg.find('=')));
    if (row == nullptr) {
        // Tells the start-up parser that the argument belongs to someone else; neither *i nor
        // *message has been changed at this point.
        return STARTUP_NOT_MINE;
    }
    std::string value;
    const int taken = TakeOptionValue(argc, argv, i, row->name, row->value, Accepted(*row), &value, message);
    if (taken != STARTUP_OK) {
        return taken;
    }
    // context must point to a READ_OPTIONS, as it does in the STARTUP_EXTRA_OPTIONS that main
    // builds; the cast cannot check it.
    return ApplyReadOption(*row, value, static_cast<READ_OPTIONS*>(context), message);
}

// Stops at the first rule broken, so *message describes one conflict at a time; it is left alone
// when all is well.
int CheckReadOptions(const READ_OPTIONS& options, std::string* message) {
    // readoutOption holds the first such option given, so for --reset --frames 3 --png x.png the
    // message names --frames.
    if (options.reset && !options.readoutOption.empty()) {
        *message = "--reset makes no readout, so " + options.readoutOption + " cannot go with it";
        return STARTUP_BAD_OPTION;
    }
    if (options.decimalComma && options.format != READ_FORMAT_CSV) {
        *message = "--decimal-comma is for --format csv (the table has decimal commas already); "
                   "give --format csv as well";
        return STARTUP_BAD_OPTION;
    }
    // Without --png, settings such as --bw would have no effect, and the user is told so instead.
    if (options.png.empty() && !options.pictureOption.empty()) {
        *message = options.pictureOption + " is for the --png picture; give --png FILE as well";
        return STARTUP_BAD_OPTION;
    }
    if (!options.png.empty() && !CheckFramePattern("--png", options.png, "png", options, message)) {
        return STARTUP_BAD_OPTION;
    }
    if (options.format == READ_FORMAT_SR) {
        // An empty output and - both mean standard output, which cannot take a separate file for
        // each frame.
        if (options.output.empty() || options.output == "-") {
            *message = "--format sr writes a file of each frame, not a stream; give -o FILE.sr as well";
            return STARTUP_BAD_OPTION;
        }
        // The output path is a pattern only in this format; in the others a % in the name is not
        // checked here.
        if (!CheckFramePattern("-o", options.output, "sr", options, message)) {
            return STARTUP_BAD_OPTION;
        }
    }
    return STARTUP_OK;
}

std::string PictureName(const std::string& pattern, uint64_t frame) {
    std::string name;
    for (size_t k = 0; k < pattern.size(); ++k) {
        // Relies on CheckFramePattern having passed the pattern, so that d or % follows each %.
        // For frame 7, a%%-%d.png becomes a%-7.png. Given an unchecked pattern, another letter
        // after % would stay and the % would be lost.
        if (pattern[k] == '%' && k + 1 < pattern.size()) {
            ++k;
            name += pattern[k] == 'd' ? std::to_string(frame) : std::string(1, pattern[k]);
        } else {
            name += pattern[k];
        }
    }
    return name;
}

std::string ReadUsage(const char* programName) {
    std::string text = StartupUsage(programName);
    // Walks the table that the parser uses, so an option added there shows up in the help without
    // further work.
    for (const auto& row : READ_OPTION_ROWS) {
        std::string form = row.name;
        if (row.value != nullptr) {
            form += std::string(" ") + row.value;
        }
        AppendUsageRow(&text, form, row.help);
    }
    text += "Labels, also with a leading 0 or without the space (0.5 V, .5V):\n";
    // The label lists come from the scale tables themselves and so match what FindLabel accepts.
    AppendUsageRow(&text, "V/div", LabelWords(VoltDivTable, VOLT_DIV_COUNT));
    AppendUsageRow(&text, "time/div", LabelWords(TimeDivTable, TIME_DIV_COUNT));
    // These numbers are plain text, separate from the constants that main returns; a changed exit
    // code has to be changed here too.
    text += "Exit codes:\n";
    AppendUsageRow(&text, "0", "done");
    AppendUsageRow(&text, "1", "port, trace or output failed");
    AppendUsageRow(&text, "2", "bad option");
    AppendUsageRow(&text, "3", "not ready");
    AppendUsageRow(&text, "4", "readouts waited out their limit");
    return text;
}
