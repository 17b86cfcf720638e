// ControlPort and IOThread on a real serial line: the ioboard-sim board on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "FakeBoardLink.h"
#include "io/BoardLink.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/IOWords.h"
#include "params/SystemParams.h"
#include "support/TestSupport.h"

namespace {

QString SimulatorPath() {
    return QStringLiteral(MM_BINARY_DIR "/bin/ioboard-sim");
}

// The simulator as a child process: its first output line is the device path.
class Simulator {
  public:
    explicit Simulator(const QStringList& args) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_stdout += m_process.readAllStandardOutput(); });
        m_process.start(SimulatorPath(), args);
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
    bool WaitForOutput(const QByteArray& text, int timeout_ms = 10000) {
        return WaitFor([&] { return m_stdout.contains(text); }, timeout_ms);
    }
    // Waits for the end (bounded by the scenario) and returns the exit code, -1 on a hang.
    int Finish(int timeout_ms = 30000) {
        m_process.closeWriteChannel();
        if (!WaitFor([this] { return !Running(); }, timeout_ms)) {
            return -1;
        }
        m_stdout += m_process.readAllStandardOutput();
        return m_process.exitCode();
    }
    QString SummaryLine() const {
        const QList<QByteArray> lines = m_stdout.trimmed().split('\n');
        return QString::fromLocal8Bit(lines.last());
    }

  private:
    QProcess m_process;
    QByteArray m_stdout;
};

class IoBoardSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(SimulatorPath())) << "build the ioboard-sim tool first";
        StoreLatestInputWord(0);
        SetPublishedOutputWord(0);
        for (int& level : params.output_inactive_level) {
            level = 0;
        }
        params.output_inactive_level[2] = 1;  // factory: alarm closed when inactive
    }

    SystemParams params;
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
    QObject::connect(&thread, &IOThread::sigIOChange, &gui, [&] {
        EXPECT_EQ(QThread::currentThread(), gui.thread());
        mouldOpenEdges += port.ReadInputEdge(0);
        port.FeedWatchdog();
    });
    thread.start();

    // The board starts with door closed and ejector back; then the mould opens.
    ASSERT_TRUE(WaitFor([&] { return LatestInputWord() == 0x006; }));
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

// A small stand-in for the detection cycle drives the virtual standard machine: on the mould-open
// edge it holds clamp and ejector, then releases them after its "detections".
TEST_F(IoBoardSimTest, VirtualMachineObeysAndReportsTheMonitor) {
    enum Monitor { kObedient, kNeverReleasesEjector, kNeverHolds };
    const struct {
        const char* name;
        Monitor monitor;
        int exitCode;
        const char* summaryStart;
    } cases[] = {
        {"obedient monitor", kObedient, 0,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=0 latency_ms_median="},
        {"ejector held for good", kNeverReleasesEjector, 3,
         "ioboard-sim: cycles=0 stalls=1 interlock_violations=0"},
        {"monitor that never holds", kNeverHolds, 3,
         "ioboard-sim: cycles=2 stalls=0 interlock_violations=4 latency_ms_median=na"},
    };
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("quick.json"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"machine": "standard", "cycles": 2, "max_seconds": 30, "warmup_ms": 200,
                  "inactive_levels": "0x004", "stall_ms": 800,
                  "timing_ms": {"closed": 300, "eject_after": 250, "eject": 100,
                                "close_after": 150, "closing": 100}})");
    file.close();

    for (const auto& c : cases) {
        SetUp();
        Simulator sim({QStringLiteral("--scenario"), scenario});
        const QString device = sim.Device();
        ControlPort port(std::make_unique<SerialBoardLink>(device), &params);
        ASSERT_TRUE(port.link()->IsOpen()) << c.name;
        IOThread thread(port.link());
        port.SetIOThread(&thread);
        QObject gui;
        QObject::connect(&thread, &IOThread::sigIOChange, &gui, [&] {
            port.FeedWatchdog();
            if (!port.ReadInputEdge(0) || c.monitor == kNeverHolds) {
                return;
            }
            port.SetOutput(0, 1);
            port.SetOutput(1, 1);
            port.PublishOutputs();
            if (c.monitor == kNeverReleasesEjector) {
                return;
            }
            QTimer::singleShot(100, &gui, [&] {
                port.SetOutput(1, 0);
                port.PublishOutputs();
            });
            QTimer::singleShot(300, &gui, [&] {
                port.SetOutput(0, 0);
                port.PublishOutputs();
            });
        });
        thread.start();

        EXPECT_EQ(sim.Finish(), c.exitCode) << c.name;
        EXPECT_TRUE(sim.SummaryLine().startsWith(QLatin1String(c.summaryStart)))
            << c.name << ": " << sim.SummaryLine().toStdString();
        EXPECT_TRUE(thread.Stop());
    }
}
