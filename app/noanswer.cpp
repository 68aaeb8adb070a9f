// The stop box for an instrument that did not answer in time. AutoScan goes
// on behind a box (its modal loop still delivers the timer), and a silent
// instrument would raise a box on every tick: AutoScan tells it once, and
// again only after a scan has completed in time. While the box is up no
// second one is stacked on it.
#include "app/noanswer.h"

#include "app/karvo.h"
#include "link/scope.h"

namespace {

// What every such box says, around what the request has probably lost.
#define NO_ANSWER_HEAD "HM 305 antwortet nicht\nDas HM 305 hat nicht innerhalb von 2 s geantwortet. "
#define NO_ANSWER_CHECKS                                                                                 \
    "\nBitte pr\xC3\xBC" "fen: Ist das Kabel an Karte und HM 305 fest gesteckt, ist das HM 305 eingeschaltet " \
    "und steht es im Speicherbetrieb?"
constexpr LPCSTR NO_ANSWER_SCAN_TEXT =
    NO_ANSWER_HEAD "Die angezeigten Daten sind wahrscheinlich nicht g\xC3\xBCltig." NO_ANSWER_CHECKS;
constexpr LPCSTR NO_ANSWER_RESET_TEXT = NO_ANSWER_HEAD "Der Reset hat es wahrscheinlich nicht erreicht." NO_ANSWER_CHECKS;
#undef NO_ANSWER_CHECKS
#undef NO_ANSWER_HEAD

bool BoxUp = false;
bool ToldInAutoScan = false;

}  // namespace

LPCSTR NoAnswerText(NO_ANSWER_REQUEST request) {
    return request == NO_ANSWER_RESET ? NO_ANSWER_RESET_TEXT : NO_ANSWER_SCAN_TEXT;
}

void TellIfNoAnswer(NO_ANSWER_REQUEST request) {
    if (!LastRequestTimedOut()) {
        if (request != NO_ANSWER_RESET) {
            ToldInAutoScan = false;  // a scan in time: the next silence is news again
        }
        return;
    }
    if (request == NO_ANSWER_AUTOSCAN) {
        const bool told = ToldInAutoScan;
        ToldInAutoScan = true;  // told now, or by the box that is up
        if (told || BoxUp) {
            return;
        }
    } else if (BoxUp) {
        return;
    }
    BoxUp = true;
    ShowErrorBox(NoAnswerText(request));
    BoxUp = false;
}

void ForgetNoAnswer() {
    BoxUp = false;
    ToldInAutoScan = false;
}
