#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "FakeBoardLink.h"
#include "app/DeploySettings.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/IOWords.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

// A port on a fake board with every output open when inactive, on empty IO words.
struct PortRig {
    PortRig() {
        for (int& level : params.output_inactive_level) {
            level = 0;
        }
    }

    std::unique_ptr<ControlPort> MakePort() {
        auto link = std::make_unique<FakeBoardLink>();
        board = link.get();
        auto port = std::make_unique<ControlPort>(std::move(link), &params);
        QObject::connect(port.get(), &ControlPort::outputsPublished, [this] { ++outputSignals; });
        return port;
    }

    SystemParams params;
    FakeBoardLink* board = nullptr;
    int outputSignals = 0;
};

class ControlPortTest : public MonitorTest, protected PortRig {};

}  // namespace

TEST_F(ControlPortTest, OneEdgePerRisingInput) {
    // Latest input word before each call of ReadInputEdge(0), and the edge expected.
    const struct {
        qint32 word;
        int edge;
    } steps[] = {{0x0, 0}, {0x1, 1}, {0x1, 0}, {0x3, 0}, {0x0, 0}, {0x1, 1}, {0x1, 0}};
    auto port = MakePort();
    for (const auto& s : steps) {
        port->words().storeLatestInput(s.word);
        EXPECT_EQ(port->ReadInputEdge(0), s.edge) << "word " << s.word;
        EXPECT_EQ(port->ReadIO(0, 0), s.word & 1);
    }
}

TEST_F(ControlPortTest, EdgesAreCountedPerInput) {
    auto port = MakePort();
    port->words().storeLatestInput(0x5);  // inputs 1 and 3
    EXPECT_EQ(port->ReadInputEdge(0), 1);
    // Input 3 has not been tested yet: its edge is still there, input 2 has none.
    EXPECT_EQ(port->ReadInputEdge(1), 0);
    EXPECT_EQ(port->ReadInputEdge(2), 1);
    EXPECT_EQ(port->ReadInputEdge(2), 0);
}

TEST_F(ControlPortTest, SpareInputStandsInForInputs1To3) {
    const struct {
        int spareFunction;
        qint32 boardWord;
        int input;  // 0-based
        int expectedLevel;
    } cases[] = {
        {2, 0x8, 1, 1},  // input 4 present: input 2 reads present
        {2, 0x2, 1, 0},  // input 2 present on the board, input 4 absent: reads absent
        {1, 0x8, 0, 1}, {3, 0x8, 2, 1}, {3, 0x4, 2, 0}, {0, 0x8, 1, 0},  // no substitution
        {2, 0x8, 0, 0},                                                  // other inputs untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "spare " << c.spareFunction << " word " << c.boardWord);
        PortRig rig;
        rig.params.spare_input_function = c.spareFunction;
        auto port = rig.MakePort();
        port->words().storeLatestInput(c.boardWord);
        EXPECT_EQ(port->ReadInputEdge(c.input), c.expectedLevel)
            << "spare " << c.spareFunction << " word " << c.boardWord;
        EXPECT_EQ(port->ReadIO(0, c.input), c.expectedLevel);
    }
}

TEST_F(ControlPortTest, OutputLevelsAndSpareMirror) {
    const struct {
        const char* name;
        int levels[10];
        int spareOutput;
        std::vector<std::pair<int, int>> setOutputs;  // (n, active)
        qint32 expectedWord;                          // bits 0..9
    } cases[] = {
        {"all open, nothing active", {}, 0, {}, 0x000},
        {"all open, clamp active", {}, 0, {{0, 1}}, 0x001},
        {"alarm closed when inactive", {0, 0, 1}, 0, {}, 0x004},
        {"alarm closed: activating clears bit 2", {0, 0, 1}, 0, {{2, 1}}, 0x000},
        {"spare output mirrors output 1", {}, 1, {{0, 1}}, 0x009},
        {"mirror follows the physical level", {1, 0, 0, 0}, 1, {{0, 1}}, 0x000},
        {"mirror of output 1 released", {1, 0, 0, 0}, 1, {{0, 1}, {0, 0}}, 0x009},
        {"spare output mirrors the alarm", {0, 0, 1, 0}, 3, {{2, 1}}, 0x000},
        {"mirror of output 2 ignores output 1", {}, 2, {{0, 1}}, 0x001},
        {"outputs 5-10", {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 0, {{9, 1}}, 0x1F0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortRig rig;
        std::copy(std::begin(c.levels), std::end(c.levels), rig.params.output_inactive_level);
        rig.params.spare_output_function = c.spareOutput;
        auto port = rig.MakePort();
        port->ApplyInitialOutputs();  // from every output at its inactive level
        for (const auto& [n, active] : c.setOutputs) {
            port->SetOutput(n, active);
        }
        EXPECT_EQ(port->outputWord() & 0x3FF, c.expectedWord) << c.name;
        for (int n = 0; n < 10; ++n) {
            EXPECT_EQ(port->ReadIO(1, n), (c.expectedWord >> n) & 1) << c.name << " output " << n;
        }
    }
}

// The first word published, before any IO thread can send one, blocks clamping; every other
// output is at its inactive level.
TEST_F(ControlPortTest, ConstructionPublishesTheClampHeld) {
    const struct {
        const char* name;
        int levels[10];
        int spareOutput;
        qint32 expectedWord;
    } cases[] = {
        {"all open", {}, 0, 0x001},
        {"alarm closed when inactive", {0, 0, 1}, 0, 0x005},
        {"clamp closed when inactive", {1, 0, 1}, 0, 0x004},
        {"spare output mirrors the clamp", {}, 1, 0x009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortRig rig;
        std::copy(std::begin(c.levels), std::end(c.levels), rig.params.output_inactive_level);
        rig.params.spare_output_function = c.spareOutput;
        auto port = rig.MakePort();
        EXPECT_EQ(port->words().publishedOutput() & 0x3FF, c.expectedWord) << c.name;
        EXPECT_EQ(port->ReadIO(1, 0), 1 ^ c.levels[0]) << c.name;
    }
    // Holding it again publishes nothing new.
    auto port = MakePort();
    port->SetOutput(0, 1);
    port->PublishOutputs();
    EXPECT_EQ(outputSignals, 0);
}

TEST_F(ControlPortTest, SameWordPublishedTwiceSignalsOnce) {
    auto port = MakePort();
    port->SetOutput(1, 1);
    port->PublishOutputs();
    port->PublishOutputs();
    EXPECT_EQ(outputSignals, 1);
    port->SetOutput(1, 0);
    port->PublishOutputs();
    EXPECT_EQ(outputSignals, 2);
}

TEST_F(ControlPortTest, SafetyDoorReleasesTheAlarmOnStandardMachinesOnly) {
    const struct {
        int machine;
        int alarmLevel;
        bool released;
    } cases[] = {
        {0, 0, true}, {0, 1, true}, {3, 0, true}, {1, 0, false}, {1, 1, false}, {2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << " level " << c.alarmLevel);
        PortRig rig;
        rig.params.running_machine_type = c.machine;
        rig.params.output_inactive_level[2] = c.alarmLevel;
        rig.params.spare_output_function = 3;
        auto port = rig.MakePort();
        port->words().storeLatestInput(0x2);  // door closed
        port->ReadInputEdge(1);
        port->SetOutput(2, 1);
        port->PublishOutputs();
        const qint32 alarmOn = port->outputWord() & 0x3FF;

        port->words().storeLatestInput(0x0);  // door opened; seen by the test of any input
        port->ReadInputEdge(0);
        // The clamp stays held as the port published it at construction.
        const qint32 expected = c.released ? (0x00C * c.alarmLevel) | 0x001 : alarmOn;
        EXPECT_EQ(port->outputWord() & 0x3FF, expected)
            << "machine " << c.machine << " level " << c.alarmLevel;
        EXPECT_EQ(port->words().publishedOutput() & 0x3FF, expected);
        EXPECT_EQ(port->doorReleased(), c.released);
    }
}

TEST_F(ControlPortTest, DoorReleaseWithoutAlarmOnlySetsTheFlag) {
    auto port = MakePort();
    port->words().storeLatestInput(0x2);
    port->ReadInputEdge(1);
    port->SetOutput(0, 1);
    port->PublishOutputs();
    port->words().storeLatestInput(0x0);
    port->ReadInputEdge(1);
    EXPECT_TRUE(port->doorReleased());
    EXPECT_EQ(port->outputWord() & 0x3FF, 0x001);
    // No further release once input 2 has been tested absent.
    port->clearDoorRelease();
    port->ReadInputEdge(0);
    EXPECT_FALSE(port->doorReleased());
}

TEST_F(ControlPortTest, IOThreadCarriesInputsAndOutputs) {
    auto port = MakePort();
    IOThread thread(port->link());
    port->SetIOThread(&thread);
    int inputSignals = 0;
    QObject guiReceiver;
    QObject::connect(&thread, &IOThread::inputsChanged, &guiReceiver, [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++inputSignals;
    });
    thread.start();

    board->SetInputs(0x005);
    ASSERT_TRUE(WaitFor([&] { return inputSignals >= 1; }));
    EXPECT_EQ(port->ReadInputEdge(2), 1);
    EXPECT_EQ(port->ReadIO(0, 0), 1);

    port->SetOutput(2, 1);
    port->PublishOutputs();
    ASSERT_TRUE(WaitFor([&] { return board->outputs() == 0x005; }));  // with the clamp held
    // The board took the word: no further rewrites while it keeps it. Every reply read from
    // here on was sent after the rewrite and shows the word.
    const int rewrites = board->setOutputCommands();
    const long long passes = thread.framePasses();
    ASSERT_TRUE(WaitFor([&] { return thread.framePasses() > passes + 20; }));
    EXPECT_EQ(board->setOutputCommands(), rewrites);
    // The same input word again is no change.
    QCoreApplication::processEvents();
    EXPECT_EQ(inputSignals, 1);
    EXPECT_TRUE(thread.Stop());
}

// Whoever takes the change signal reads the new word, stamped with the moment the board first
// reported it: a pass that reads the word before it is stored would see the edge a tick late.
TEST_F(ControlPortTest, InputChangeIsStoredWithItsReportTimeBeforeItIsSignalled) {
    auto port = MakePort();
    IOThread thread(port->link());
    port->SetIOThread(&thread);
    std::atomic<qint32> wordAtSignal{-1};
    std::atomic<qint64> seenAtSignal{-2};
    std::atomic<qint64> signalledAt{0};
    QObject::connect(
        &thread, &IOThread::inputsChanged, &thread,
        [&] {
            qint64 seen = -1;
            wordAtSignal = port->words().latestInput(&seen);
            seenAtSignal = seen;
            signalledAt = SteadyMs();
        },
        Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return board->writes() > 2; }));

    const qint64 before = SteadyMs();
    board->SetInputs(0x001);
    ASSERT_TRUE(WaitFor([&] { return signalledAt.load() > 0; }));
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(wordAtSignal.load(), 0x001);
    EXPECT_GE(seenAtSignal.load(), before);
    EXPECT_LE(seenAtSignal.load(), signalledAt.load());
}

TEST_F(ControlPortTest, WatchdogSilencesTheBoardUntilFedAgain) {
    auto port = MakePort();
    IOThread thread(port->link());
    port->SetIOThread(&thread);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return board->writes() > 5; }));

    // The GUI thread has been silent for 12 s and stays hung: WaitBlocked runs no event loop,
    // so the port's own timer does not feed the watchdog.
    WarningCollector warnings;
    const QString paused = QStringLiteral("main_thread > 10s");
    thread.SetHeartbeat(IOThread::NowStamp() - 12);
    // The pass under way finishes before the thread reports its pause.
    ASSERT_TRUE(WaitBlocked([&] { return warnings.Count(paused) >= 1; })) << warnings.Joined();
    const int writes = board->writes();
    // Two more pauses of a second each: not a frame meanwhile.
    ASSERT_TRUE(WaitBlocked([&] { return warnings.Count(paused) >= 3; })) << warnings.Joined();
    EXPECT_EQ(board->writes(), writes);

    port->FeedWatchdog();
    EXPECT_TRUE(WaitFor([&] { return board->writes() > writes + 5; }));
    EXPECT_TRUE(thread.Stop());
}

TEST_F(ControlPortTest, ClosedPortIdlesWithoutTraffic) {
    auto link = std::make_unique<FakeBoardLink>(false);
    FakeBoardLink* closed = link.get();
    ControlPort port(std::move(link), &params);
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    thread.start();
    // The loop has come round several times, finding the link closed each time.
    ASSERT_TRUE(WaitFor([&] { return closed->reopenAttempts() >= 5; }));
    EXPECT_EQ(closed->writes(), 0);
    EXPECT_EQ(thread.framePasses(), 0);
    EXPECT_TRUE(thread.Stop());
}

// A new input word counts only when two consecutive status replies carry it: one reply that
// differs (a double bit error keeping the sum) is neither stored nor signalled.
TEST_F(ControlPortTest, SingleDifferingStatusReplyIsIgnored) {
    auto port = MakePort();
    board->SetInputs(0x002);  // safety door closed
    IOThread thread(port->link());
    port->SetIOThread(&thread);
    int inputSignals = 0;
    QObject gui;
    QObject::connect(&thread, &IOThread::inputsChanged, &gui, [&] { ++inputSignals; });
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return inputSignals == 1 && port->words().latestInput() == 0x002; }));

    // Door open, then mould open: each in one reply between good ones.
    board->InjectStatusReplies({0x000});
    ASSERT_TRUE(WaitFor([&] { return board->injectedPending() == 0; }));
    const int writes = board->writes();
    board->InjectStatusReplies({0x003});
    ASSERT_TRUE(
        WaitFor([&] { return board->injectedPending() == 0 && board->writes() > writes + 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(inputSignals, 1);
    EXPECT_EQ(port->words().latestInput(), 0x002);

    // A real change is in every reply from now on: taken.
    board->SetInputs(0x003);
    ASSERT_TRUE(WaitFor([&] { return inputSignals == 2 && port->words().latestInput() == 0x003; }));
    EXPECT_TRUE(thread.Stop());
}

// The IO thread on the stack goes before the port that points to it: the port forgets it.
TEST_F(ControlPortTest, PortOutlivesItsIOThread) {
    auto port = MakePort();
    {
        IOThread thread(port->link());
        port->SetIOThread(&thread);
        thread.start();
        ASSERT_TRUE(WaitFor([&] { return board->writes() > 0; }));
    }
    EXPECT_EQ(port->ioThread(), nullptr);
    port->FeedWatchdog();
    EXPECT_TRUE(port->Shutdown());
}

TEST(IoDevicePath, PortNumberFillsThePattern) {
    const struct {
        QVariant setting;
        int port;
        QString expected;
    } cases[] = {
        {QVariant(), 0, QStringLiteral("/dev/ttyS0")},
        {QVariant(), 3, QStringLiteral("/dev/ttyS3")},
        {QStringLiteral("/dev/ttyUSB%1"), 1, QStringLiteral("/dev/ttyUSB1")},
        {QStringLiteral("/run/ioboard"), 5, QStringLiteral("/run/ioboard")},
        {QStringLiteral(""), 0, QString()},
    };
    for (const auto& c : cases) {
        if (c.setting.isValid()) {
            DeploySettings::Set(QStringLiteral("io/device"), c.setting);
        } else {
            DeploySettings::Load(QStringLiteral("/nonexistent/deploy.ini"));
        }
        EXPECT_EQ(IoDevicePath(c.port), c.expected);
    }
    EnterTestMode();
}
