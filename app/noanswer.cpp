// The stop box for an instrument that did not answer in time. It names the
// time the program actually waited (a scan waits twice), in tenths of a
// second with a decimal comma, the same under every locale. The AutoScan
// box says that AutoScan is off: the dialog switches it off before the box,
// so a silent instrument holds the window once, not on every tick.
#include "app/noanswer.h"

#include <cstdio>

#include "app/karvo.h"
#include "link/scope.h"

namespace {

constexpr uint32_t MS_PER_TENTH = 100;

// What every such box says after the time, around what the request has
// probably lost.
constexpr const char* NO_ANSWER_CHECKS =
    "\nBitte pr\xC3\xBC" "fen: Ist das Kabel an Karte und HM 305 fest gesteckt, ist das HM 305 eingeschaltet "
    "und steht es im Speicherbetrieb?";
constexpr const char* NO_ANSWER_SCAN_LOSS = "Die angezeigten Daten sind wahrscheinlich nicht g\xC3\xBCltig.";
constexpr const char* NO_ANSWER_RESET_LOSS = "Der Reset hat es wahrscheinlich nicht erreicht.";
constexpr const char* NO_ANSWER_AUTOSCAN_OFF = " AutoScan ist ausgeschaltet.";

// "4,0": seconds to a tenth, rounded, with a decimal comma.
std::string Seconds(uint32_t ms) {
    const uint32_t tenths = (ms + MS_PER_TENTH / 2) / MS_PER_TENTH;
    char text[16];
    std::snprintf(text, sizeof text, "%u,%u", static_cast<unsigned>(tenths / 10), static_cast<unsigned>(tenths % 10));
    return text;
}

}  // namespace

std::string NoAnswerText(NO_ANSWER_REQUEST request, uint32_t waitedMs) {
    std::string text = "HM 305 antwortet nicht\nDas Programm hat " + Seconds(waitedMs) +
                       " s auf eine Antwort des HM 305 gewartet. ";
    text += request == NO_ANSWER_RESET ? NO_ANSWER_RESET_LOSS : NO_ANSWER_SCAN_LOSS;
    if (request == NO_ANSWER_AUTOSCAN) {
        text += NO_ANSWER_AUTOSCAN_OFF;
    }
    return text + NO_ANSWER_CHECKS;
}

void TellIfNoAnswer(NO_ANSWER_REQUEST request) {
    if (LastRequestTimedOut()) {
        ShowErrorBox(NoAnswerText(request, LastRequestWaitedMs()).c_str());
    }
}
