// ControlPort and IOThread on a real serial line: the ioboard-sim board on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "FakeBoardLink.h"
#include "app/TextCatalogue.h"
#include "detection/ControlPortCycleIO.h"
#include "detection/CycleFakes.h"
#include "io/BoardLink.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/IOWords.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

QString SimulatorPath() {
    return QStringLiteral(MM_BINARY_DIR "/bin/ioboard-sim");
}

// The simulator as a child process: its first output line is the device path.
class Simulator {
  public:
    // firstLine: a control command sent at once (with --control).
    explicit Simulator(const QStringList& args, const QByteArray& firstLine = QByteArray()) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_stdout += m_process.readAllStandardOutput(); });
        m_process.start(SimulatorPath(), args);
        if (!firstLine.isEmpty()) {
            Send(firstLine);
        }
    }
    ~Simulator() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString Device() {
        WaitFor([this] { return m_stdout.contains('\n') || !Running(); }, 10000);
        return QString::fromLocal8Bit(m_stdout.left(m_stdout.indexOf('\n')));
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    void Send(const QByteArray& line) { m_process.write(line + '\n'); }
    // Waits for the text in standard output, from byte `from` on.
    bool WaitForOutput(const QByteArray& text, int timeout_ms = 10000, int from = 0) {
        return WaitFor([&] { return m_stdout.indexOf(text, from) >= 0; }, timeout_ms);
    }
    int OutputSize() const { return m_stdout.size(); }
    // Waits for the end (bounded by the scenario) and returns the exit code, -1 on a hang.
    int Finish(int timeout_ms = 30000) {
        m_process.closeWriteChannel();
        if (!WaitFor([this] { return !Running(); }, timeout_ms)) {
            return -1;
        }
        m_stdout += m_process.readAllStandardOutput();
        return m_process.exitCode();
    }
    // Everything the simulator printed so far.
    const QByteArray& output() const { return m_stdout; }
    QString SummaryLine() const {
        const QList<QByteArray> lines = m_stdout.trimmed().split('\n');
        return QString::fromLocal8Bit(lines.last());
    }

  private:
    QProcess m_process;
    QByteArray m_stdout;
};

// Empty IO words and the factory's output levels.
struct BoardRig {
    BoardRig() {
        for (int& level : params.output_inactive_level) {
            level = 0;
        }
        params.output_inactive_level[2] = 1;  // factory: alarm closed when inactive
    }

    SystemParams params;
};

class IoBoardSimTest : public MonitorTest, protected BoardRig {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(SimulatorPath())) << "build the ioboard-sim tool first";
    }
};

}  // namespace

TEST_F(IoBoardSimTest, InputEdgeReachesGuiAndPublishedOutputReachesBoard) {
    Simulator sim({QStringLiteral("--control"), QStringLiteral("--scenario"),
                   SourcePath(QStringLiteral("tools/ioboard-sim/board.json")),
                   QStringLiteral("--seconds"), QStringLiteral("60")});
    const QString device = sim.Device();
    ASSERT_TRUE(device.startsWith(QLatin1String("/dev/"))) << device.toStdString();

    ControlPort port(std::make_unique<SerialBoardLink>(device), &params);
    ASSERT_TRUE(port.link()->IsOpen());
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    QObject gui;
    int mouldOpenEdges = 0;
    QObject::connect(&thread, &IOThread::inputsChanged, &gui, [&] {
        EXPECT_EQ(QThread::currentThread(), gui.thread());
        mouldOpenEdges += port.ReadInputEdge(0);
        port.FeedWatchdog();
    });
    thread.start();

    // The board starts with door closed and ejector back; then the mould opens.
    ASSERT_TRUE(WaitFor([&] { return port.words().latestInput() == 0x006; }));
    EXPECT_EQ(mouldOpenEdges, 0);
    sim.Send("inputs 0x007");
    ASSERT_TRUE(WaitFor([&] { return mouldOpenEdges == 1; }));
    EXPECT_EQ(port.ReadIO(0, 0), 1);

    port.SetOutput(0, 1);  // clamp interlock
    port.SetOutput(2, 1);  // alarm: closed inactive level, so bit 2 clears
    port.PublishOutputs();
    EXPECT_TRUE(sim.WaitForOutput("outputs 0x001"));

    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(sim.Finish(), 0);
    EXPECT_TRUE(sim.SummaryLine().startsWith(QLatin1String("ioboard-sim: cycles=0 stalls=0")))
        << sim.SummaryLine().toStdString();
}

// The board goes away under a running IO thread (cable pulled): the line fault is logged once
// and so is the lost board, however often the device is tried again; the thread keeps its pace
// and stays stoppable.
TEST_F(IoBoardSimTest, LostBoardIsReportedOnce) {
    auto sim =
        std::make_unique<Simulator>(QStringList{QStringLiteral("--seconds"), QStringLiteral("60")});
    ControlPort port(std::make_unique<SerialBoardLink>(sim->Device()), &params);
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return thread.framePasses() > 10; }));

    WarningCollector warnings;
    sim.reset();  // killed: the pseudo-terminal's master side closes
    // Both reports come first, in either order: the line fault and the lost board.
    ASSERT_TRUE(WaitFor([&] {
        return !port.boardOnline() && warnings.Count(QStringLiteral("IO board:")) >= 1;
    })) << warnings.Joined();
    EXPECT_EQ(warnings.Count(QStringLiteral("IO board lost")), 1);
    // Quiet period after them: more than two reopen attempts, no further report.
    const long long passes = thread.framePasses();
    WaitFor([] { return false; }, 2500);
    const long long passesSinceLoss = thread.framePasses() - passes;
    EXPECT_TRUE(thread.Stop());

    EXPECT_EQ(warnings.Count(QStringLiteral("IO board:")), 1) << warnings.Joined();
    EXPECT_EQ(warnings.Count(QStringLiteral("IO board lost")), 1) << warnings.Joined();
    EXPECT_LE(passesSinceLoss, 550);  // never faster than the 5 ms pace, no busy loop
}

// Pulled and plugged in again, or a new board offered on the same path: the device is reopened
// about every second and the new board's inputs arrive without a restart.
TEST_F(IoBoardSimTest, UnpluggedBoardIsReopenedOnTheSamePath) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ioboard0"));
    auto board = [&](const char* inputs) {
        return std::make_unique<Simulator>(
            QStringList{QStringLiteral("--control"), QStringLiteral("--link"), path,
                        QStringLiteral("--seconds"), QStringLiteral("60")},
            QByteArray("inputs ") + inputs);
    };
    auto sim = board("0x001");
    ASSERT_TRUE(sim->Device().startsWith(QLatin1String("/dev/")));
    ControlPort port(std::make_unique<SerialBoardLink>(path), &params);
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    QTimer feeder;  // the GUI thread is alive
    QObject::connect(&feeder, &QTimer::timeout, [&] { port.FeedWatchdog(); });
    feeder.start(100);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return port.words().latestInput() == 0x001; }));

    WarningCollector warnings;
    sim.reset();  // the cable is pulled: the link now points nowhere
    ASSERT_TRUE(WaitFor([&] { return !port.boardOnline(); }));
    QThread::msleep(1500);  // a second and a half without a board: failed reopen attempts

    sim = board("0x005");  // a new board on the same path
    ASSERT_TRUE(
        WaitFor([&] { return port.words().latestInput() == 0x005 && port.boardOnline(); }, 10000))
        << warnings.Joined();
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(warnings.Count(QStringLiteral("IO board:")), 1) << warnings.Joined();
}

namespace {

QString WriteScenario(const QTemporaryDir& dir, const QString& name, const QByteArray& json) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(json);
    return path;
}

// A small stand-in for the detection cycle: on a rising cycle-start input it holds clamp and
// ejector, releases the ejector 100 ms later and the clamp 300 ms later.
class StandInMonitor {
  public:
    // kSlowJudge releases the ejector only after 2.5 s (a loaded PC still judging a good
    // part); kNgAlarm holds the ejector for good with its NG alarm (output 3) on.
    enum Behaviour { kObedient, kNeverReleasesEjector, kNeverHolds, kSlowJudge, kNgAlarm };

    StandInMonitor(ControlPort* port, IOThread* thread, Behaviour behaviour, uint32_t startInputs)
        : m_port(port) {
        if (behaviour == kNeverHolds) {
            // Not even the clamp that the port holds from its construction.
            m_port->ApplyInitialOutputs();
            m_port->PublishOutputs();
        }
        m_published.insert(m_port->outputWord() & 0x3FF);
        QObject::connect(thread, &IOThread::inputsChanged, &m_gui, [=] {
            m_port->FeedWatchdog();
            bool start = false;
            for (int n = 0; n < 10; ++n) {
                // Every input is tested each time, so no edge is left over for later.
                start = (m_port->ReadInputEdge(n) && ((startInputs >> n) & 1)) || start;
            }
            if (!start || behaviour == kNeverHolds) {
                return;
            }
            Set({{0, 1}, {1, 1}});
            if (behaviour == kNgAlarm) {
                Set({{2, 1}});
            }
            if (behaviour == kNeverReleasesEjector || behaviour == kNgAlarm) {
                return;
            }
            const int judgeMs = behaviour == kSlowJudge ? 2500 : 100;
            QTimer::singleShot(judgeMs, &m_gui, [this] { Set({{1, 0}}); });
            QTimer::singleShot(judgeMs + 200, &m_gui, [this] { Set({{0, 0}}); });
        });
    }

    // Every word published, bits 0..9.
    const QSet<qint32>& published() const { return m_published; }

  private:
    void Set(std::initializer_list<std::pair<int, int>> outputs) {
        for (const auto& [n, active] : outputs) {
            m_port->SetOutput(n, active);
        }
        m_port->PublishOutputs();
        m_published.insert(m_port->outputWord() & 0x3FF);
    }

    ControlPort* m_port;
    QObject m_gui;
    QSet<qint32> m_published;
};

// The machine asks for the ejector a second after the mould-open edge and moves only once the
// stand-in answered it; a stand-in released late by a loaded test machine has three seconds more
// before a held interlock counts as a stall.
const char kQuickTiming[] =
    R"("cycles": 2, "max_seconds": 30, "warmup_ms": 200, "inactive_levels": "0x004",
       "stall_ms": 3000, "timing_ms": {"closed": 300, "eject_after": 1000, "eject": 100,
       "close_after": 150, "closing": 100, "door_open": 100})";

}  // namespace

TEST_F(IoBoardSimTest, VirtualMachinesObeyAndReportTheMonitor) {
    const struct {
        const char* name;
        const char* machine;
        QStringList extraArgs;
        StandInMonitor::Behaviour behaviour;
        uint32_t startInputs;
        int exitCode;
        const char* summaryStart;
    } cases[] = {
        {"standard, obedient monitor",
         "standard",
         {},
         StandInMonitor::kObedient,
         0x1,
         0,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=0 latency_ms_median="},
        {"standard semi-automatic",
         "standard",
         {QStringLiteral("--semiauto")},
         StandInMonitor::kObedient,
         0x1,
         0,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=0 latency_ms_median="},
        {"two-colour",
         "two-colour",
         {},
         StandInMonitor::kObedient,
         0x1,
         0,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=0 latency_ms_median="},
        {"turntable, both stations",
         "turntable",
         {},
         StandInMonitor::kObedient,
         0x9,
         0,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=0 latency_ms_median="},
        {"ejector held for good",
         "standard",
         {},
         StandInMonitor::kNeverReleasesEjector,
         0x1,
         3,
         "ioboard-sim: cycles=0 stalls=1 interlock_violations=0"},
        {"monitor that never holds",
         "standard",
         {},
         StandInMonitor::kNeverHolds,
         0x1,
         3,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=4 latency_ms_median=na"},
    };
    QTemporaryDir dir;
    const QString scenario =
        WriteScenario(dir, QStringLiteral("quick.json"), QByteArray("{") + kQuickTiming + "}");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        Simulator sim(QStringList{QStringLiteral("--scenario"), scenario,
                                  QStringLiteral("--machine"), QLatin1String(c.machine)} +
                      c.extraArgs);
        ControlPort port(std::make_unique<SerialBoardLink>(sim.Device()), &rig.params);
        ASSERT_TRUE(port.link()->IsOpen()) << c.name;
        IOThread thread(port.link());
        port.SetIOThread(&thread);
        StandInMonitor monitor(&port, &thread, c.behaviour, c.startInputs);
        thread.start();

        EXPECT_EQ(sim.Finish(), c.exitCode) << c.name;
        EXPECT_TRUE(sim.SummaryLine().startsWith(QLatin1String(c.summaryStart)))
            << c.name << ": " << sim.SummaryLine().toStdString();
        EXPECT_TRUE(thread.Stop());
    }
}

// With the alarm as the operator's cue, a stall means the monitor held with an NG, however long
// a good judgement takes; the clock (here far beyond the run) only bounds a hung monitor.
TEST_F(IoBoardSimTest, MachineStallsOnTheNgAlarmNotOnASlowJudgement) {
    const struct {
        const char* name;
        StandInMonitor::Behaviour behaviour;
        int exitCode;
        const char* summaryStart;
    } cases[] = {
        {"slow judgement of good parts", StandInMonitor::kSlowJudge, 0,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=0 latency_ms_median="},
        {"ejector held with the NG alarm", StandInMonitor::kNgAlarm, 3,
         "ioboard-sim: cycles=0 stalls=1 interlock_violations=0"},
    };
    QTemporaryDir dir;
    QByteArray json = QByteArray("{") + kQuickTiming + "}";
    json.replace("\"stall_ms\": 3000", "\"stall_ms\": 600000, \"alarm_output\": 3");
    const QString scenario = WriteScenario(dir, QStringLiteral("alarm.json"), json);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        Simulator sim(QStringList{QStringLiteral("--scenario"), scenario,
                                  QStringLiteral("--machine"), QStringLiteral("standard")});
        ControlPort port(std::make_unique<SerialBoardLink>(sim.Device()), &rig.params);
        ASSERT_TRUE(port.link()->IsOpen());
        IOThread thread(port.link());
        port.SetIOThread(&thread);
        StandInMonitor monitor(&port, &thread, c.behaviour, 0x1);
        thread.start();

        EXPECT_EQ(sim.Finish(), c.exitCode);
        EXPECT_TRUE(sim.SummaryLine().startsWith(QLatin1String(c.summaryStart)))
            << sim.SummaryLine().toStdString();
        EXPECT_TRUE(thread.Stop());
    }
}

// Corrupt, stray, split, dropped and silent replies: the cycles still run, and the board never
// holds an output word the monitor did not publish.
TEST_F(IoBoardSimTest, GarbageOnTheLineNeverFlipsAnOutput) {
    QTemporaryDir dir;
    const QString scenario =
        WriteScenario(dir, QStringLiteral("faults.json"),
                      QByteArray(R"({"machine": "standard", "seed": 3, "faults": [
            {"kind": "corrupt", "at_ms": 0, "count": 40},
            {"kind": "stray", "at_ms": 300, "count": 40},
            {"kind": "split", "at_ms": 600, "count": 40, "gap_ms": 2},
            {"kind": "drop", "at_ms": 900, "count": 20},
            {"kind": "silence", "at_ms": 1200, "duration_ms": 200}], )") +
                          kQuickTiming + "}");
    const QString log = dir.filePath(QStringLiteral("board.csv"));
    Simulator sim({QStringLiteral("--scenario"), scenario, QStringLiteral("--log"), log});
    ControlPort port(std::make_unique<SerialBoardLink>(sim.Device()), &params);
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    StandInMonitor monitor(&port, &thread, StandInMonitor::kObedient, 0x1);
    thread.start();

    EXPECT_EQ(sim.Finish(), 0) << sim.SummaryLine().toStdString();
    EXPECT_TRUE(thread.Stop());

    QFile csv(log);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    int faults = 0, outputChanges = 0;
    for (const QByteArray& line : csv.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 5) {
            continue;
        }
        faults += fields[1] == "fault";
        if (fields[1] == "output") {
            ++outputChanges;
            const qint32 word = fields[3].mid(2).toInt(nullptr, 16);
            EXPECT_TRUE(monitor.published().contains(word)) << line.toStdString();
        }
    }
    EXPECT_GE(faults, 100);
    EXPECT_GE(outputChanges, 4);
}

// The machine shows the cameras its pictures: before the mould opens the cycle's product (or
// the planned defect), after ejection the cavity; the CSV log lists every change in order.
TEST_F(IoBoardSimTest, MachinePutsItsPicturesInFrontOfTheCameras) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("pictures"));
    const QString to = dir.filePath(QStringLiteral("work"));
    for (const char* name : {"product", "short-shot", "empty", "part-left"}) {
        QDir().mkpath(from + QStringLiteral("/camera1"));
        QFile file(from + QStringLiteral("/camera1/%1.bmp").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    const QString scenario =
        WriteScenario(dir, QStringLiteral("pictures.json"),
                      QByteArray("{") + kQuickTiming +
                          R"(, "pictures": {"cameras": 1, "plan": ["short-shot", "part-left"]}})");
    const QString log = dir.filePath(QStringLiteral("sim.csv"));
    Simulator sim({QStringLiteral("--scenario"), scenario, QStringLiteral("--machine"),
                   QStringLiteral("standard"), QStringLiteral("--pictures-from"), from,
                   QStringLiteral("--pictures-to"), to, QStringLiteral("--log"), log});
    ControlPort port(std::make_unique<SerialBoardLink>(sim.Device()), &params);
    ASSERT_TRUE(port.link()->IsOpen());
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    StandInMonitor monitor(&port, &thread, StandInMonitor::kObedient, 0x1);
    thread.start();
    EXPECT_EQ(sim.Finish(), 0) << sim.SummaryLine().toStdString();
    EXPECT_TRUE(thread.Stop());

    QFile csv(log);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    QStringList shown;
    for (const QByteArray& line : csv.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() >= 5 && fields[1] == "picture") {
            shown << QString::fromLatin1(fields[4]);
        }
    }
    EXPECT_EQ(shown, QStringList({"product short-shot", "cavity empty", "product product",
                                  "cavity part-left"}));
    QFile shownFile(to + QStringLiteral("/cammer15/template0.bmp"));
    ASSERT_TRUE(shownFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(shownFile.readAll(), QByteArray("part-left"));
}

namespace {

// A monitor on the board: the real port with its IO thread, the detection cycle on one fake
// camera, started in the main window's order.
struct MonitorOnBoard {
    MonitorOnBoard(const QString& device, const SystemParams* params, bool cameraOk)
        : port(std::make_unique<SerialBoardLink>(device), params), io(port) {
        camera.verdicts = {cameraOk, cameraOk};
        IOThread* thread = port.StartIOThread();
        cycle = std::make_unique<DetectionController>(io, screen, services,
                                                      std::vector<CycleCamera*>{&camera});
        CycleSettings settings;
        settings.stageDelay_tenths = {0, 0};
        cycle->ApplySettings(settings);
        QObject::connect(thread, &IOThread::inputsChanged, cycle.get(), &DetectionController::Run);
        QObject::connect(&port, &ControlPort::outputsPublished, cycle.get(),
                         &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
        cycle->Begin();
    }

    ControlPort port;
    ControlPortCycleIO io;
    FakeScreen screen;
    FakeServices services;
    FakeCamera camera;
    std::unique_ptr<DetectionController> cycle;
};

// Output words the simulator reported from the given position of its output on.
QList<int> ReportedWords(const QByteArray& output, int from) {
    QList<int> words;
    for (const QByteArray& line : output.mid(from).split('\n')) {
        if (line.startsWith("outputs 0x")) {
            words << line.mid(10).toInt(nullptr, 16);
        }
    }
    return words;
}

}  // namespace

// A part left in the mould: the monitor holds clamp, ejector and alarm, then is killed and
// started again. The board never gets a word with the clamp released before a mould OK.
TEST_F(IoBoardSimTest, RestartInAnNgHoldKeepsTheClampBlocked) {
    Simulator sim({QStringLiteral("--control"), QStringLiteral("--scenario"),
                   SourcePath(QStringLiteral("tools/ioboard-sim/board.json")),
                   QStringLiteral("--seconds"), QStringLiteral("60")});
    const QString device = sim.Device();
    ASSERT_TRUE(device.startsWith(QLatin1String("/dev/"))) << device.toStdString();
    constexpr int kClampBit = 0x001;
    {
        MonitorOnBoard first(device, &params, false);
        sim.Send("inputs 0x007");  // the mould opens: the product is judged NG
        ASSERT_TRUE(sim.WaitForOutput("outputs 0x003"));  // clamp, ejector, alarm (closed level)
        ASSERT_EQ(first.cycle->screenMode(), ScreenMode::NgAlarm);
        // The mould-open end signal drops, so the restart sees no cycle start; the board keeps
        // its outputs.
        sim.Send("inputs 0x006");
        ASSERT_TRUE(WaitFor([&] { return first.port.words().latestInput() == 0x006; }));
    }
    const int restartFrom = sim.output().size();
    MonitorOnBoard second(device, &params, true);
    ASSERT_TRUE(WaitFor([&] { return second.port.ioThread()->framePasses() > 100; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !ReportedWords(sim.output(), restartFrom).isEmpty(); }));
    for (int word : ReportedWords(sim.output(), restartFrom)) {
        EXPECT_EQ(word & kClampBit, kClampBit) << "word " << word << " before any judgement";
    }
    EXPECT_EQ(second.camera.Evaluations(), 0);

    const int cycleFrom = sim.output().size();
    sim.Send("inputs 0x007");  // the next cycle: product and mould OK
    ASSERT_TRUE(WaitFor([&] {
        const QList<int> words = ReportedWords(sim.output(), cycleFrom);
        return !words.isEmpty() && (words.last() & kClampBit) == 0;
    }));
    EXPECT_EQ(second.camera.Evaluations(), 2);
    EXPECT_EQ(sim.Finish(), 0);
}

// Two compensating bit errors keep the 8-bit sum. Single garbled status replies between good
// ones show the safety door opening (which would release the alarm) or closing (which would
// re-check an NG alarm): a new input word counts only when two consecutive replies carry it.
TEST_F(IoBoardSimTest, Corrupt2NoiseNeitherReleasesTheAlarmNorTriggers) {
    const struct {
        const char* name;
        const char* boardInputs;
        uint32_t inputWord;
    } cases[] = {
        {"door closed, noise opens it", "0x006", 0x006},
        {"door open, noise closes it", "0x004", 0x004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        QTemporaryDir dir;
        // Bit 1 of d0 is input 2 (the safety door); its compensating error lands in input 10 or
        // an output bit, neither of which the door release looks at.
        const QString scenario = WriteScenario(
            dir, QStringLiteral("noise.json"),
            QByteArray(R"({"max_seconds": 60, "inputs": ")") + c.boardInputs +
                R"(", "faults": [{"kind": "corrupt2", "at_ms": 300, "count": 30, "every": 2,
                "byte": 0, "bit": 1}]})");
        const QString log = dir.filePath(QStringLiteral("board.csv"));
        Simulator sim({QStringLiteral("--control"), QStringLiteral("--scenario"), scenario,
                       QStringLiteral("--log"), log});
        ControlPort port(std::make_unique<SerialBoardLink>(sim.Device()), &rig.params);
        port.SetOutput(0, 1);  // an NG alarm holds clamp, ejector and alarm
        port.SetOutput(1, 1);
        port.SetOutput(2, 1);
        port.PublishOutputs();
        const qint32 held = port.outputWord() & 0x3FF;
        IOThread thread(port.link());
        port.SetIOThread(&thread);
        QObject gui;
        int doorReleases = 0, doorCloseEdges = 0;
        QObject::connect(&thread, &IOThread::inputsChanged, &gui, [&] {
            port.FeedWatchdog();
            port.clearDoorRelease();
            doorCloseEdges += port.ReadInputEdge(1);
            doorReleases += port.doorReleased() ? 1 : 0;
        });
        thread.start();

        // Until every garbled reply went out, and some good ones after the last.
        EXPECT_TRUE(WaitFor([&] { return sim.output().count("fault corrupt2") == 30; }, 60000))
            << sim.output().toStdString();
        const long long passes = thread.framePasses();
        EXPECT_TRUE(WaitFor([&] { return thread.framePasses() > passes + 10; }));
        EXPECT_EQ(sim.Finish(), 0) << c.name;
        EXPECT_TRUE(thread.Stop());
        QCoreApplication::processEvents();
        QFile csv(log);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        EXPECT_EQ(csv.readAll().count("corrupt2 bit 1 of data bytes 0,"), 30) << c.name;
        EXPECT_EQ(port.words().latestInput(), qint32(c.inputWord)) << c.name;
        EXPECT_EQ(doorReleases, 0) << c.name;
        EXPECT_EQ(doorCloseEdges, c.inputWord & 0x2 ? 1 : 0) << c.name;  // the real door only
        EXPECT_EQ(port.outputWord() & 0x3FF, held) << c.name;
    }
}

// The board falls silent (a short stand-in for 15 s): the cycle writes one record, shows the
// warning and starts nothing on the stale inputs; when replies return, the board gets the
// outputs again with the clamp held, and it stays held without a mould OK. The silence is
// switched on and off by command, so no clock decides what falls inside it.
TEST_F(IoBoardSimTest, SilentBoardIsReportedAndHoldsTheClamp) {
    QTemporaryDir dir;
    const QString scenario = WriteScenario(dir, QStringLiteral("silence.json"),
                                           R"({"inputs": "0x006", "max_seconds": 60})");
    Simulator sim({QStringLiteral("--control"), QStringLiteral("--scenario"), scenario});
    ControlPort port(std::make_unique<SerialBoardLink>(sim.Device()), &params);
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    ControlPortCycleIO io(port);
    FakeScreen screen;
    FakeServices services;
    FakeCamera camera;
    CycleSettings settings;
    settings.stageDelay_tenths = {0, 0};
    DetectionController cycle(io, screen, services, {&camera});
    cycle.ApplySettings(settings);
    QObject::connect(&thread, &IOThread::inputsChanged, &cycle, &DetectionController::Run);
    QObject::connect(&port, &ControlPort::outputsPublished, &cycle,
                     &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    QObject::connect(&port, &ControlPort::sigBoardOnline, &cycle,
                     &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    cycle.Begin();
    thread.start();

    // One good cycle first: the mould opens, both stages judge OK, the clamp is released.
    ASSERT_TRUE(WaitFor([&] { return port.words().latestInput() == 0x006; }));
    sim.Send("inputs 0x007");
    ASSERT_TRUE(WaitFor([&] { return camera.Evaluations() == 2 && (port.outputWord() & 1) == 0; }));
    sim.Send("inputs 0x006");
    ASSERT_TRUE(WaitFor([&] { return port.words().latestInput() == 0x006; }));

    const QString lost = UiText(640);
    sim.Send("silence on");
    ASSERT_TRUE(WaitFor([&] { return screen.warningShown; }, 10000));
    const int lossOutput = sim.OutputSize();
    EXPECT_EQ(screen.warnings.last(), lost);
    EXPECT_EQ(services.records.filter(lost).size(), 1);
    EXPECT_EQ(port.outputWord() & 1, 1);
    // The machine runs a whole cycle while the board is silent: unseen, so nothing is judged.
    sim.Send("inputs 0x007");
    sim.Send("inputs 0x006");
    sim.Send("silence off");

    ASSERT_TRUE(WaitFor([&] { return !screen.warningShown; }, 10000));
    // Re-published with the clamp held (alarm output closed when inactive).
    EXPECT_TRUE(sim.WaitForOutput("outputs 0x005", 10000, lossOutput));
    // Quiet period after the recovery: no second record, the clamp stays held.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(port.words().latestInput(), 0x006);
    EXPECT_EQ(services.records.filter(lost).size(), 1);
    EXPECT_EQ(camera.Evaluations(), 2);
    EXPECT_EQ(port.outputWord() & 1, 1);
    EXPECT_TRUE(thread.Stop());
}

// A silence of 1.5 s, three times the time after which the board counts as lost, is seen as a
// lost board: the cycle holds the clamp, and the board gets that word as soon as it answers.
TEST_F(IoBoardSimTest, ShortSilenceIsAlreadyALostBoard) {
    QTemporaryDir dir;
    const QString scenario = WriteScenario(dir, QStringLiteral("short-silence.json"),
                                           R"({"inputs": "0x006", "max_seconds": 60,
            "faults": [{"kind": "silence", "at_ms": 4000, "duration_ms": 1500}]})");
    Simulator sim({QStringLiteral("--control"), QStringLiteral("--scenario"), scenario});
    MonitorOnBoard monitor(sim.Device(), &params, true);

    // One good cycle before the silence: the clamp is released.
    ASSERT_TRUE(WaitFor([&] { return monitor.port.words().latestInput() == 0x006; }));
    sim.Send("inputs 0x007");
    ASSERT_TRUE(sim.WaitForOutput("outputs 0x004"));
    const int released = sim.OutputSize();
    ASSERT_FALSE(sim.output().contains("fault silence")) << "released only during the silence";

    EXPECT_TRUE(sim.WaitForOutput("fault silence", 15000, released));
    EXPECT_TRUE(sim.WaitForOutput("outputs 0x005", 15000, released));
    EXPECT_EQ(monitor.port.boardOutages(), 1);
    EXPECT_EQ(monitor.camera.Evaluations(), 2);
}

// QSerialPort names its lock after the port name: two working directories with their own
// ./ioboard0 link lock their own devices, and a shut-down port leaves no lock behind.
TEST_F(IoBoardSimTest, SerialLockFollowsTheRealDeviceAndEndsWithShutdown) {
    Simulator first({QStringLiteral("--seconds"), QStringLiteral("60")});
    Simulator second({QStringLiteral("--seconds"), QStringLiteral("60")});
    QTemporaryDir one, two;
    const QString firstDevice = first.Device();
    ASSERT_TRUE(QFile::link(firstDevice, one.filePath(QStringLiteral("ioboard0"))));
    ASSERT_TRUE(QFile::link(second.Device(), two.filePath(QStringLiteral("ioboard0"))));
    const QString home = QDir::currentPath();

    QDir::setCurrent(one.path());
    auto inOne = std::make_unique<ControlPort>(
        std::make_unique<SerialBoardLink>(QStringLiteral("./ioboard0")), &params);
    QDir::setCurrent(two.path());
    SerialBoardLink inTwo(QStringLiteral("./ioboard0"));
    QDir::setCurrent(home);
    ASSERT_TRUE(inOne->link()->IsOpen());
    EXPECT_TRUE(inTwo.IsOpen());

    // The same device under another name is the same lock.
    SerialBoardLink sameDevice(firstDevice);
    EXPECT_FALSE(sameDevice.IsOpen());

    IOThread thread(inOne->link());
    inOne->SetIOThread(&thread);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return thread.framePasses() > 5; }));
    EXPECT_TRUE(inOne->Shutdown());
    EXPECT_FALSE(inOne->link()->IsOpen());
    SerialBoardLink afterShutdown(firstDevice);
    EXPECT_TRUE(afterShutdown.IsOpen());
}
