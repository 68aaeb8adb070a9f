// An instrument that lit RFR and then did not answer within the link's
// wait: SingleScan and Reset tell it in a stop box every time, AutoScan once
// until a scan completes in time again; the not-ready box stays as it was.
#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/noanswer.h"
#include "link/ppi.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"

namespace {

constexpr uint32_t CLOCK_STEP_MS = 250;  // a wait of 2000 ms runs out after a few readings

// One request a step: S SingleScan, R Reset, A an AutoScan tick, each with
// an instrument that does not answer; s, r, a the same answered in time.
struct NO_ANSWER_CASE {
    const char* steps;
    const char* boxes;  // one letter per box shown: S the scan text, R the reset text
};

void PrintTo(const NO_ANSWER_CASE& c, std::ostream* os) { *os << c.steps; }

class NoAnswerTest : public MainDialogTest, public testing::WithParamInterface<NO_ANSWER_CASE> {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        clock.stepMs = CLOCK_STEP_MS;
        clock.Install();
    }

    void Run(char step) {
        const bool answered = step >= 'a';
        const char request = char(answered ? step - 'a' + 'A' : step);
        // A readout waits for port C to clear, a reset for it to turn non-zero.
        if (request == 'R') {
            port.portCScript = answered ? std::vector<uint8_t>{STATUS_RFR} : std::vector<uint8_t>{STATUS_RFR, 0};
        } else {
            port.portCScript = answered ? std::vector<uint8_t>{STATUS_RFR, 0} : std::vector<uint8_t>{STATUS_RFR};
        }
        port.portCNext = 0;
        switch (request) {
        case 'S': ClickControl(Item(IDC_SINGLESCAN)); break;
        case 'R': ClickControl(Item(IDC_RESET)); break;
        default:
            AutoScanOn = 1;
            SendMessage(hDlg, WM_TIMER, 0, 0);
            AutoScanOn = 0;
            break;
        }
    }

    VIRTUAL_CLOCK clock;
};

TEST_P(NoAnswerTest, TellsSingleScanAndResetEveryTimeAndAutoScanOnce) {
    for (const char* step = GetParam().steps; *step != '\0'; ++step) {
        Run(*step);
    }
    std::string shown;
    for (const MESSAGE_BOX_RECORD& box : MessageBoxLog()) {
        EXPECT_EQ(box.caption, "KARVO-Scan");
        EXPECT_EQ(box.type, MB_ICONHAND);
        const bool reset = box.text == NoAnswerText(NO_ANSWER_RESET);
        EXPECT_TRUE(reset || box.text == NoAnswerText(NO_ANSWER_SCAN)) << box.text;
        shown += reset ? 'R' : 'S';
    }
    EXPECT_EQ(shown, GetParam().boxes);
}

const NO_ANSWER_CASE NO_ANSWER_CASES[] = {
    {"sra", ""},
    {"SS", "SS"},
    {"RR", "RR"},
    {"AAA", "S"},
    {"AAaAA", "SS"},
    {"AAsA", "SS"},
    {"AArA", "S"},  // a reset is no scan: AutoScan stays silent
    {"ASA", "SS"},
};

INSTANTIATE_TEST_SUITE_P(Requests, NoAnswerTest, testing::ValuesIn(NO_ANSWER_CASES));

TEST(NoAnswerText, SaysInGermanWhatToCheck) {
    for (NO_ANSWER_REQUEST request : {NO_ANSWER_SCAN, NO_ANSWER_RESET}) {
        const std::string text = NoAnswerText(request);
        EXPECT_EQ(text.rfind("HM 305 antwortet nicht\n", 0), 0u) << text;
        for (const char* part : {"2 s", "Kabel", "eingeschaltet", "Speicherbetrieb"}) {
            EXPECT_NE(text.find(part), std::string::npos) << part;
        }
    }
    EXPECT_NE(std::string(NoAnswerText(NO_ANSWER_SCAN)).find("Daten"), std::string::npos);
}

}  // namespace
