// The monitor as systemd runs it: the test is the service manager (a notify socket named by
// NOTIFY_SOCKET, a watchdog of 2 s) and ioboard-sim the IO board. READY comes only once the board
// holds the clamp, then pings follow; a GUI thread frozen past the watchdog sends none.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "app/FileTree.h"
#include "app/Version.h"
#include "support/NotifySocket.h"
#include "support/TestSupport.h"

namespace {

constexpr int kFreezeMs = 5000;
constexpr int kStartMs = 120000;

QString Program(const char* name) {
    return QStringLiteral(MM_BINARY_DIR "/bin/") + QLatin1String(name);
}

// Everything the monitor logged so far (its glog files).
QByteArray MonitorLog(const QString& workDir) {
    QByteArray text;
    const QDir dir(workDir + QStringLiteral("/cnt_net/workspace/LOG"));
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("log*")}, QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            text += file.readAll();
        }
    }
    return text;
}

// The board's applied outputs, as ioboard-sim --control reports them ("outputs 0x005").
QList<uint> ReportedOutputs(const QByteArray& simOutput) {
    QList<uint> words;
    for (const QByteArray& line : simOutput.split('\n')) {
        if (line.startsWith("outputs 0x")) {
            words.append(line.mid(10).trimmed().toUInt(nullptr, 16));
        }
    }
    return words;
}

class ServiceWatchdogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(notify.isValid());
        workDir = tmp.filePath(QStringLiteral("work"));
        ASSERT_TRUE(FileTree::Copy(QStringLiteral(MM_BINARY_DIR "/factory"), workDir));
        QFile ini(workDir + QStringLiteral("/deploy.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The device's "%1" is the port number, for the monitor to fill in.
        ini.write(
            "[General]\nunattended=true\n[system]\ndry_run=true\n[io]\ndevice=" + workDir.toUtf8() +
            "/ioboard%1\n[test]\nfreeze_gui_ms=" + QByteArray::number(kFreezeMs) + "\n");
        ini.close();

        sim.start(Program("ioboard-sim"), {QStringLiteral("--control"), QStringLiteral("--link"),
                                           workDir + QStringLiteral("/ioboard0"),
                                           QStringLiteral("--seconds"), QStringLiteral("300")});
        ASSERT_TRUE(sim.waitForStarted(30000));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(workDir + "/ioboard0").isSymLink(); }, 30000));
    }

    void TearDown() override {
        if (monitor.state() != QProcess::NotRunning) {
            monitor.kill();
            monitor.waitForFinished(30000);
        }
        if (sim.state() != QProcess::NotRunning) {
            sim.write("quit\n");
            sim.closeWriteChannel();
            if (!sim.waitForFinished(30000)) {
                sim.kill();
                sim.waitForFinished(30000);
            }
        }
    }

    void startMonitor() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
        env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("2000000"));
        monitor.setProcessEnvironment(env);
        monitor.setWorkingDirectory(workDir);
        monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        monitor.start(Program("mouldmonitor"), QStringList());
        ASSERT_TRUE(monitor.waitForStarted(30000));
    }

    // What ioboard-sim printed until now, read without waiting.
    QByteArray simOutputNow() {
        while (sim.waitForReadyRead(0)) {
        }
        simOutput += sim.readAllStandardOutput();
        return simOutput;
    }

    bool monitorLogged(const QByteArray& line) { return MonitorLog(workDir).contains(line); }

    QTemporaryDir tmp;
    QString workDir;
    NotifySocket notify;
    QProcess sim;
    QProcess monitor;
    QByteArray simOutput;
};

}  // namespace

TEST_F(ServiceWatchdogTest, ReadyAfterTheBoardHoldsTheClampThenPingsUntilTheGuiFreezes) {
    startMonitor();

    // READY: by then the board has applied an output word that holds the clamp (output 1).
    QList<QByteArray> beforeReady;
    ASSERT_TRUE(WaitFor(
        [&] {
            beforeReady += notify.take();
            return NotifySocket::count(beforeReady, "READY=1") > 0 ||
                   monitor.state() == QProcess::NotRunning;
        },
        kStartMs));
    ASSERT_EQ(NotifySocket::count(beforeReady, "READY=1"), 1) << "monitor ended before READY";
    const QList<uint> applied = ReportedOutputs(simOutputNow());
    ASSERT_FALSE(applied.isEmpty())
        << "READY before the board got any output word: " << simOutput.constData();
    // Factory inactive levels 0x004: the clamp output active is bit 0 set.
    EXPECT_TRUE(applied.first() & 1u) << applied.first();
    EXPECT_EQ(NotifySocket::count(beforeReady, "WATCHDOG=1"), 0);

    // Regular pings.
    QList<QByteArray> pings;
    ASSERT_TRUE(WaitFor(
        [&] {
            pings += notify.take();
            return NotifySocket::count(pings, "WATCHDOG=1") >= 3;
        },
        60000));

    // Freeze the GUI thread for 5 s (watchdog 2 s). Pings sent before the freeze are in the
    // socket by the time its log line is; only pings read while the end line is not yet
    // written were sent during the freeze.
    ASSERT_EQ(::kill(pid_t(monitor.processId()), SIGUSR2), 0);
    ASSERT_TRUE(WaitFor([&] { return monitorLogged("GUI thread frozen for"); }, 60000));
    notify.take();
    int pingsWhileFrozen = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const QList<QByteArray> batch = notify.take();
            if (monitorLogged("GUI thread free again")) {
                return true;
            }
            pingsWhileFrozen += NotifySocket::count(batch, "WATCHDOG=1");
            return false;
        },
        60000));
    EXPECT_EQ(pingsWhileFrozen, 0);

    // Back: pings again, and a stop is announced.
    pings.clear();
    ASSERT_TRUE(WaitFor(
        [&] {
            pings += notify.take();
            return NotifySocket::count(pings, "WATCHDOG=1") >= 1;
        },
        60000));
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished(60000));
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(NotifySocket::count(notify.take(), "STOPPING=1"), 1);
}

// --version and --help answer before anything starts: no display needed (the X platform is
// asked for and there is none), nothing written to the current directory.
TEST(ProgramInfo, VersionAndHelpStartNothing) {
    const struct {
        const char* option;
        QByteArray expected;
    } cases[] = {{"--version", QByteArray("mouldmonitor ") + kProgramVersion + '\n'},
                 {"--help", QByteArray("Usage: mouldmonitor [--version | --help]\n")}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(Program("mouldmonitor"), {QLatin1String(c.option)});
        ASSERT_TRUE(program.waitForFinished(60000)) << c.option;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(program.exitCode(), 0) << c.option;
        EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.expected)) << c.option;
        EXPECT_TRUE(
            QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << c.option;
    }
}
