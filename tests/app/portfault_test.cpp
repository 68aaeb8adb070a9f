// Port faults on the screen: the German stop box with the file, the port
// and the reason, shown once the dialog's loop runs again (never inside a
// readout), once while AutoScan goes on failing behind it, and again only
// after the failed access has worked in between; after, never over, the
// program's other boxes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/ids.h"
#include "app/noanswer.h"
#include "app/portfault.h"
#include "link/ppi.h"
#include "platform/port/port_fault.h"
#include "platform/port/port_file.h"
#include "platform/port/portio.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"

namespace {

constexpr uint16_t LAST_PORT = 0x303;  // the card at 0x300

TEST(PortFaultText, NamesTheAccessTheFileAndTheReasonInGerman) {
    const struct {
        PORT_FAULT fault;
        std::string text;
    } cases[] = {
        {{PORT_FAULT_READ, "\"/tmp/port\"", 0x302, PORT_FAULT_END_OF_FILE},
         "Portzugriff fehlgeschlagen\nLesen von Port 0x302 \xC3\xBC" "ber \"/tmp/port\":\n"
         "Die Datei endet vor dieser Adresse."},
        {{PORT_FAULT_WRITE, "\"/dev/port\"", 0xfffc, EIO},
         "Portzugriff fehlgeschlagen\nSchreiben auf Port 0xfffc \xC3\xBC" "ber \"/dev/port\":\n" +
             std::string(std::strerror(EIO))},
        {{PORT_FAULT_TRACE, "\"/mnt/trace\"", 0, ENOSPC},
         "Portprotokoll beendet\nSchreiben in \"/mnt/trace\" fehlgeschlagen:\n" + std::string(std::strerror(ENOSPC)) +
             "\nDas Programm l\xC3\xA4uft ohne Protokoll weiter."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortFaultText(c.fault), c.text);
    }
}

// A library's own error code (comedilib's lie above the system's) has no
// system text: the transport's words are told, here and on stderr.
TEST(PortFaultText, TellsTheTransportsOwnReason) {
    const PORT_FAULT fault{PORT_FAULT_READ, "\"/dev/comedi0\"", 0x302, 0x1005, "the subdevice is not one for this"};
    EXPECT_EQ(PortFaultText(fault), "Portzugriff fehlgeschlagen\nLesen von Port 0x302 \xC3\xBC" "ber \"/dev/comedi0\":\n"
                                    "the subdevice is not one for this");
    EXPECT_EQ(DescribePortFault(fault),
              "reading port 0x302 through \"/dev/comedi0\" failed: the subdevice is not one for this");
}

// The port file behind a wrapper that notices an access begun while
// another is still running: what a box inside a readout would lead to,
// once AutoScan's ticks reach the card from the box's modal loop.
struct NESTING_WATCH {
    PORT_TRANSPORT inner{};
    int depth = 0;
    bool nested = false;
};
NESTING_WATCH Nesting;

uint8_t WatchedIn(void* /*context*/, uint16_t port) {
    Nesting.nested = Nesting.nested || Nesting.depth > 0;
    ++Nesting.depth;
    const uint8_t value = Nesting.inner.in(Nesting.inner.context, port);
    --Nesting.depth;
    return value;
}

void WatchedOut(void* /*context*/, uint16_t port, uint8_t value) {
    Nesting.nested = Nesting.nested || Nesting.depth > 0;
    ++Nesting.depth;
    Nesting.inner.out(Nesting.inner.context, port, value);
    --Nesting.depth;
}

class PortFaultBoxTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        char pattern[] = "/tmp/karvo-fault-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/port";
        std::ofstream(path, std::ios::binary) << std::string(LAST_PORT + 1, '\0');  // RFR dark
        std::string reason;
        ASSERT_TRUE(OpenPortFile(path, "\"" + path + "\"", LAST_PORT, &Nesting.inner, &reason))
            << reason;
        Nesting.depth = 0;
        Nesting.nested = false;
        SetPortTransport(PORT_TRANSPORT{WatchedIn, WatchedOut, nullptr});
        SetPortFaultHandler(ShowPortFault);
        ClearMessageBoxLog();
        SetMessageBoxAutoClose(true, 300);
    }
    void TearDown() override {
        SetPortFaultHandler(nullptr);
        ForgetPortFaults();
        SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
        ClosePortFile();
        unlink(path.c_str());
        rmdir(dir.c_str());
        MainDialogTest::TearDown();
    }
    void Resize(off_t bytes) { ASSERT_EQ(truncate(path.c_str(), bytes), 0); }
    // AutoScan on for ms milliseconds.
    void AutoScanFor(int ms) {
        ClickControl(Item(IDC_AUTOSCAN));
        PumpMessages(ms);
        ClickControl(Item(IDC_AUTOSCAN));
    }

    std::string dir;
    std::string path;
};

TEST_F(PortFaultBoxTest, ShownOnceAfterTheScanWhileAutoScanGoesOnFailing) {
    Resize(0x300);  // the control register and port A now lie past the end
    testing::internal::CaptureStderr();
    AutoScanFor(700);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_GT(Watch.timerTicks, 20);
    EXPECT_FALSE(Nesting.nested) << "a scan ran inside another one's port access";
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "Portzugriff fehlgeschlagen\nSchreiben auf Port 0x303 \xC3\xBC" "ber \"" + path +
                                           "\":\nDie Datei endet vor dieser Adresse.");
    EXPECT_EQ(MessageBoxLog()[0].caption, "KARVO-Scan");
    EXPECT_EQ(MessageBoxLog()[0].type, MB_ICONHAND);
    const std::string line = "karvo: writing port 0x303 through \"" + path +
                             "\" failed: the file ends before this address\n";
    EXPECT_NE(stderrText.find(line), std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find("karvo:"), stderrText.rfind("karvo:")) << "told more than once: " << stderrText;
}

TEST_F(PortFaultBoxTest, ShownAgainOnlyAfterTheFailedAccessWorkedInBetween) {
    Resize(0x302);  // the status port and the control register lie past the end
    testing::internal::CaptureStderr();
    AutoScanFor(400);
    EXPECT_EQ(MessageBoxLog().size(), 1u) << "port A still works, but the failed write has not";
    Resize(LAST_PORT + 1);
    AutoScanFor(100);
    EXPECT_EQ(MessageBoxLog().size(), 1u);
    Resize(0x302);
    AutoScanFor(400);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(MessageBoxLog().size(), 2u);
    EXPECT_FALSE(Nesting.nested);
}

TEST_F(PortFaultBoxTest, TraceThatEndedIsToldAfterTheBoxInFrontOfIt) {
    ShowPortFault({PORT_FAULT_READ, "\"a\"", 0x302, EIO});
    ShowPortFault({PORT_FAULT_TRACE, "\"t\"", 0, ENOSPC});
    ShowPortFault({PORT_FAULT_WRITE, "\"a\"", 0x300, EIO});  // the user is told about the file already
    EXPECT_TRUE(MessageBoxLog().empty()) << "shown inside the caller";
    PumpMessages(900);
    ASSERT_EQ(MessageBoxLog().size(), 2u);
    EXPECT_EQ(MessageBoxLog()[0].text.rfind("Portzugriff fehlgeschlagen\nLesen von Port 0x302", 0), 0u);
    EXPECT_EQ(MessageBoxLog()[1].text.rfind("Portprotokoll beendet", 0), 0u);
}


TEST_F(PortFaultBoxTest, AFaultThatCannotBeScheduledHoldsBackNoLaterOne) {
    FailTimerCreations(1);
    ShowPortFault({PORT_FAULT_READ, "\"a\"", 0x302, EIO});
    FailTimerCreations(0);
    PumpMessages(100);
    EXPECT_TRUE(MessageBoxLog().empty());
    ShowPortFault({PORT_FAULT_WRITE, "\"a\"", 0x303, EIO});
    PumpMessages(400);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text.rfind("Portzugriff fehlgeschlagen\nSchreiben auf Port 0x303", 0), 0u);
}

// A port fault told as a request starts whose own box follows at once
// (the instrument not ready, or silent): the fault's box waits for
// that box to close and comes next, never on top of it.
struct BOX_PAIR_CASE {
    const char* name;
    bool ready;           // RFR lit, and then the instrument never answers
    const char* firstBox; // the start of the request's own box
};

void PrintTo(const BOX_PAIR_CASE& c, std::ostream* os) { *os << c.name; }

class BoxPairTest : public MainDialogTest, public testing::WithParamInterface<BOX_PAIR_CASE> {};

TEST_P(BoxPairTest, TheFaultsBoxComesAfterTheRequestsBox) {
    VIRTUAL_CLOCK clock;
    clock.stepMs = 250;  // the waits run out without waiting
    clock.Install();
    port.portCScript = {uint8_t(GetParam().ready ? STATUS_RFR : 0)};
    port.portCNext = 0;
    SetPortFaultHandler(ShowPortFault);
    SetMessageBoxAutoClose(true, 200);
    ClearMessageBoxLog();
    // As the port layer tells a fault at the request's first access: the
    // box waits for the message loop, which the request's own box runs.
    testing::internal::CaptureStderr();
    ReportPortFault({PORT_FAULT_WRITE, "\"/tmp/port\"", 0x303, EIO});
    ClickControl(Item(IDC_SINGLESCAN));
    PumpMessages(400);
    testing::internal::GetCapturedStderr();
    SetPortFaultHandler(nullptr);
    ForgetPortFaults();
    ASSERT_EQ(MessageBoxLog().size(), 2u);
    EXPECT_EQ(MessageBoxLog()[0].text.rfind(GetParam().firstBox, 0), 0u) << MessageBoxLog()[0].text;
    EXPECT_EQ(MessageBoxLog()[1].text.rfind("Portzugriff fehlgeschlagen\nSchreiben auf Port 0x303", 0), 0u);
    for (const MESSAGE_BOX_RECORD& box : MessageBoxLog()) {
        EXPECT_EQ(box.othersUp, 0) << "opened over another box: " << box.text;
    }
}

const BOX_PAIR_CASE BOX_PAIR_CASES[] = {
    {"NotReadyThenPortFault", false, "HM 305 NOT READY\nRFR not lit ..."},
    {"NoAnswerThenPortFault", true, "HM 305 antwortet nicht\n"},
};

INSTANTIATE_TEST_SUITE_P(Pairs, BoxPairTest, testing::ValuesIn(BOX_PAIR_CASES),
                         [](const testing::TestParamInfo<BOX_PAIR_CASE>& info) { return info.param.name; });

}  // namespace
