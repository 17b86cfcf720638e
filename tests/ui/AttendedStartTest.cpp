// An attended start (an operator answers the questions) against the ioboard-sim board: while a
// start-up question or warning waits, the board is polled and holds the clamp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "io/ControlPort.h"
#include "io/FakeBoardLink.h"
#include "io/IOThread.h"
#include "io/IOWords.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "support/TestSupport.h"
#include "ui/main/MainWindow.h"

namespace {

// The bare board on a pseudo-terminal; it reports every output change as "outputs 0x...".
class BoardSimulator {
  public:
    BoardSimulator() {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_stdout += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(MM_BINARY_DIR "/bin/ioboard-sim"),
                        {QStringLiteral("--control"), QStringLiteral("--scenario"),
                         SourcePath(QStringLiteral("tools/ioboard-sim/board.json")),
                         QStringLiteral("--seconds"), QStringLiteral("120")});
    }
    ~BoardSimulator() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QString Device() {
        WaitFor([this] { return m_stdout.contains('\n'); }, 10000);
        return QString::fromLocal8Bit(m_stdout.left(m_stdout.indexOf('\n')));
    }
    bool Reported(const QByteArray& text) const { return m_stdout.contains(text); }

  private:
    QProcess m_process;
    QByteArray m_stdout;
};

QString BoxText(QWidget* box) {
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        return message->text();
    }
    const auto* label = box->findChild<QLabel*>();
    return label ? label->text() : QString();
}

// While a box waits: the port exists, its first word (clamp held) reached the board, and the
// board keeps being polled even when the watchdog finds the GUI thread's heartbeat stale, since
// the waiting box runs the event loop that feeds it.
void InspectBoardWhileBoxWaits(const BoardSimulator& sim, ControlPort* port) {
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->words().publishedOutput() & 0x3FF,
              0x005);  // clamp active, alarm closed when inactive
    EXPECT_TRUE(WaitFor([&] { return sim.Reported("outputs 0x005"); }, 10000));
    IOThread* io = port->ioThread();
    ASSERT_NE(io, nullptr);
    io->SetHeartbeat(IOThread::NowStamp() - 12);
    QThread::msleep(100);
    const long long passes = io->framePasses();
    EXPECT_TRUE(WaitFor([&] { return io->framePasses() > passes + 20; }, 10000));
    EXPECT_FALSE(sim.Reported("outputs 0x004"));  // the clamp was never released
}

struct AttendedCase {
    const char* name;
    bool installed;             // PARAM.db and SN.db in place, or restored from the factory group
    QStringList expectedBoxes;  // in the order they wait for the operator
};

}  // namespace

// No camera is found, so the monitor asks whether to clear the camera binding (message 134);
// with lost parameter files it first warns about them (message 160). Each box is left open
// while the test looks at the board, then closed as the operator would.
TEST(AttendedStart, BoardHoldsTheClampWhileAStartUpBoxWaits) {
    const AttendedCase cases[] = {
        {"camera question", true, {UiText(134)}},
        {"parameter file warnings, then the camera question",
         false,
         {CatalogueText(160, 0), CatalogueText(160, 0), UiText(134)}},
    };
    for (const AttendedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempCurrentDir dir;
        QDir().mkpath(QStringLiteral("paraGroup/default"));
        for (const char* file : {"PARAM.db", "SN.db"}) {
            const QString factory = QStringLiteral("paraGroup/default/") + QLatin1String(file);
            ASSERT_TRUE(QFile::copy(FactoryPath(factory), factory));
            if (c.installed) {
                ASSERT_TRUE(QFile::copy(factory, QLatin1String(file)));
            }
        }
        BoardSimulator sim;
        const QString device = sim.Device();
        ASSERT_TRUE(device.startsWith(QLatin1String("/dev/"))) << device.toStdString();
        DeploySettings::Set(QStringLiteral("General/unattended"), false);
        DeploySettings::Set(QStringLiteral("io/device"), device);

        QStringList seen;
        MonitorCore* starting = nullptr;  // the core whose start-up asks
        bool inspecting = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || inspecting) {
                return;
            }
            inspecting = true;
            seen << BoxText(box);
            InspectBoardWhileBoxWaits(sim, starting ? starting->port() : nullptr);
            box->close();
            inspecting = false;
        });
        watch.start(50);
        {
            MonitorCore core;
            starting = &core;
            MainWindow window(core);  // returns once every box has been answered
            watch.stop();
            EXPECT_EQ(seen, c.expectedBoxes);
            ASSERT_NE(core.cycle(), nullptr);
            EXPECT_EQ(core.port()->ReadIO(1, 0), 1);
        }
        OperationRecords::Instance().Close();
        CloseParamDatabase();
        CloseSerialDatabase();
        EnterTestMode();
    }
}
