// An instrument that lit RFR and then did not answer within the link's
// wait: SingleScan, Reset and an AutoScan tick tell it in a stop box that
// says how long the program waited; AutoScan is switched off first and the
// box says so, and no AutoScan readout runs behind a box of the program.
#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/noanswer.h"
#include "link/ppi.h"
#include "link/scope.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"

namespace {

constexpr uint32_t CLOCK_STEP_MS = 250;  // a wait of 2000 ms runs out after a few readings
constexpr int BOX_OPEN_MS = 200;         // long enough for the timer to tick behind a box

// The boxes byte for byte, after both waits of a request ran out (2 x 2000 ms).
const std::string SCAN_TEXT =
    "HM 305 antwortet nicht\nDas Programm hat 4,0 s auf eine Antwort des HM 305 gewartet. "
    "Die angezeigten Daten sind wahrscheinlich nicht g\xC3\xBCltig.\nBitte pr\xC3\xBC"
    "fen: Ist das Kabel an Karte und HM 305 fest gesteckt, ist das HM 305 eingeschaltet und steht es im "
    "Speicherbetrieb?";
const std::string RESET_TEXT =
    "HM 305 antwortet nicht\nDas Programm hat 4,0 s auf eine Antwort des HM 305 gewartet. "
    "Der Reset hat es wahrscheinlich nicht erreicht.\nBitte pr\xC3\xBC"
    "fen: Ist das Kabel an Karte und HM 305 fest gesteckt, ist das HM 305 eingeschaltet und steht es im "
    "Speicherbetrieb?";
const std::string AUTOSCAN_TEXT =
    "HM 305 antwortet nicht\nDas Programm hat 4,0 s auf eine Antwort des HM 305 gewartet. "
    "Die angezeigten Daten sind wahrscheinlich nicht g\xC3\xBCltig. AutoScan ist ausgeschaltet.\nBitte pr\xC3\xBC"
    "fen: Ist das Kabel an Karte und HM 305 fest gesteckt, ist das HM 305 eingeschaltet und steht es im "
    "Speicherbetrieb?";

class NoAnswerTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        clock.stepMs = CLOCK_STEP_MS;
        clock.Install();
        ClearMessageBoxLog();
    }

    // A readout waits for port C to clear, a reset for it to turn non-zero.
    void AnswerStuck() {
        port.portCScript = {STATUS_RFR};
        port.portCNext = 0;
    }
    void AnswerStuckForReset() {
        port.portCScript = {STATUS_RFR, 0};
        port.portCNext = 0;
    }
    void TurnAutoScanOn() {
        ClickControl(Item(IDC_AUTOSCAN));
        ASSERT_EQ(AutoScanOn, 1);
    }
    // The boxes shown since the last ClearMessageBoxLog; each one must have
    // opened with no other box up.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const MESSAGE_BOX_RECORD& box : MessageBoxLog()) {
            EXPECT_EQ(box.caption, "KARVO-Scan");
            EXPECT_EQ(box.type, MB_ICONHAND);
            EXPECT_EQ(box.othersUp, 0) << "opened over another box: " << box.text;
            texts.push_back(box.text);
        }
        return texts;
    }

    VIRTUAL_CLOCK clock;
};

TEST_F(NoAnswerTest, SingleScanAndResetTellItEveryTimeWithTheTimeWaited) {
    AnswerStuck();
    ClickControl(Item(IDC_SINGLESCAN));
    AnswerStuck();
    ClickControl(Item(IDC_SINGLESCAN));
    AnswerStuckForReset();
    ClickControl(Item(IDC_RESET));
    AnswerReadyForScan();
    ClickControl(Item(IDC_SINGLESCAN));
    AnswerReadyForReset();
    ClickControl(Item(IDC_RESET));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{SCAN_TEXT, SCAN_TEXT, RESET_TEXT}));
}

TEST_F(NoAnswerTest, AutoScanLetsGoOfASilentInstrumentAndSaysSo) {
    AnswerStuck();
    TurnAutoScanOn();
    PumpMessages(100);
    EXPECT_EQ(Boxes(), std::vector<std::string>{AUTOSCAN_TEXT});
    EXPECT_EQ(AutoScanOn, 0);
    EXPECT_EQ(GetButtonCheck(Item(IDC_AUTOSCAN)), 0) << "the box says AutoScan is off";

    // No tick reaches the card any more.
    port.log.clear();
    Watch.Reset();
    PumpMessages(100);
    EXPECT_GT(Watch.timerTicks, 3);
    EXPECT_TRUE(port.log.empty()) << port.log.size() << " accesses after AutoScan let go";
    EXPECT_EQ(MessageBoxLog().size(), 1u);
}

TEST_F(NoAnswerTest, AutoScanThatAnswersOrFindsRfrDarkGoesOnSilently) {
    TurnAutoScanOn();  // RFR dark
    PumpMessages(60);
    AnswerReadyForScan();
    Watch.onTimer = [this](HWND) { port.portCNext = 0; };  // every tick answered in time
    PumpMessages(60);
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_EQ(AutoScanOn, 1);
    EXPECT_EQ(GetButtonCheck(Item(IDC_AUTOSCAN)), 1);
}

// A scan whose first wait ran out and whose second was answered in time
// tells the 2 s it waited; the panel shows the second readout.
TEST_F(NoAnswerTest, TheBoxSaysTheTimeOfTheWaitsThatRanOut) {
    // The ready test, then one reading of port C for each step of the clock
    // in the first wait, then the second readout finds it cleared.
    port.portCScript = std::vector<uint8_t>(1 + READY_TIMEOUT_MS / CLOCK_STEP_MS, STATUS_RFR);
    port.portCScript.push_back(0);
    port.portCNext = 0;
    ClickControl(Item(IDC_SINGLESCAN));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("HM 305 antwortet nicht\nDas Programm hat 2,0 s auf eine Antwort", 0), 0u)
        << Boxes()[0];
    EXPECT_EQ(NoAnswerText(NO_ANSWER_SCAN, 4049).find("4,0 s"), 40u) << "to a tenth, with a decimal comma";
    EXPECT_NE(NoAnswerText(NO_ANSWER_SCAN, 4050).find("4,1 s"), std::string::npos);
    EXPECT_NE(NoAnswerText(NO_ANSWER_SCAN, 12345).find("12,3 s"), std::string::npos);
}

// The not-ready box from SingleScan with AutoScan on, and the instrument
// lighting RFR and going silent while the box is up: the ticks behind the
// box do not reach the card, so no second box opens over the first; the
// tick after the box finds the silent instrument and lets go of it.
TEST_F(NoAnswerTest, NoAutoScanReadoutRunsBehindABox) {
    TurnAutoScanOn();
    SetMessageBoxAutoClose(true, BOX_OPEN_MS);
    int ticksBehindBox = 0;
    size_t accessesBehindBox = 0;
    size_t accessesBefore = 0;
    Watch.onTimer = [&](HWND) {
        if (MessageBoxLog().size() == 1 && accessesBefore == 0) {
            AnswerStuck();  // RFR comes on while the user reads the box
            accessesBefore = port.log.size();
        }
        if (MessageBoxLog().size() == 1) {
            ++ticksBehindBox;
            accessesBehindBox = port.log.size() - accessesBefore;
        }
    };
    Command(IDC_SINGLESCAN);  // RFR dark: the not-ready box
    EXPECT_GT(ticksBehindBox, 3);
    EXPECT_EQ(accessesBehindBox, 0u);
    Watch.onTimer = nullptr;
    PumpMessages(BOX_OPEN_MS + 100);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"HM 305 NOT READY\nRFR not lit ...", AUTOSCAN_TEXT}));
    EXPECT_EQ(AutoScanOn, 0);
}

}  // namespace
