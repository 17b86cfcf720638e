// Nothing written is lost: the real monitor, run by scripts/demo against the simulated machine,
// is killed outright while it archives pictures and writes its databases and count.txt, then
// started again in the same working directory. And a disk that takes no more large files: the
// monitor judges on and says so on the screen and in its log.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <signal.h>
#include <unistd.h>

#include "app/TextCatalogue.h"
#include "core/MonitorCore.h"
#include "detection/CountFile.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"

namespace {

// A run of scripts/demo in a folder; the monitor's PID is read from what it prints.
class Demo {
  public:
    Demo(const QString& dir, QStringList args, const QString& wrapper = QString()) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!wrapper.isEmpty()) {
            env.insert(QStringLiteral("MM_DEMO_MONITOR_WRAPPER"), wrapper);
        }
        m_process.setProcessEnvironment(env);
        args << QStringLiteral("--dir") << dir << QStringLiteral("--build-dir")
             << QStringLiteral(MM_BINARY_DIR);
        m_process.start(SourcePath(QStringLiteral("scripts/demo")), args);
    }
    ~Demo() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(60000);
        }
    }
    QString output() {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    qint64 monitorPid() {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("monitor running in .* \\(PID (\\d+)\\)"))
                .match(output());
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }
    bool finish(int timeout_ms) {
        return WaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeout_ms);
    }

  private:
    QProcess m_process;
    QString m_output;
};

// Runs a statement on a database file through a connection of its own.
QStringList Query(const QString& file, const QString& sql) {
    QStringList rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    rows << query.value(0).toString();
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

int RowCount(const QString& file, const QString& table) {
    return Query(file, QStringLiteral("select count(*) from %1").arg(table)).value(0).toInt();
}

// Rows of a table in today's file and in the archived days beside it (a day may change while
// the test runs).
int RowsWithArchive(const QString& file, const QString& archiveDir, const QString& table) {
    int rows = RowCount(file, table);
    for (const QString& day : QDir(archiveDir).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        rows += RowCount(archiveDir + QLatin1Char('/') + day, table);
    }
    return rows;
}

QStringList ArchivedPictures(const QString& dir) {
    QStringList files;
    QDirIterator it(dir + QStringLiteral("/alarmimage"), {QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    return files;
}

int CountTotal(const CameraCounts& counts) {
    int total = 0;
    for (int v : counts.total) {
        total += v;
    }
    return total;
}

// Every file under its final name is whole: the databases pass their check, count.txt holds
// all its numbers, every archived picture decodes.
void ExpectWhole(const QString& dir) {
    for (const char* db : {"ResStatistics.db", "RECORD.db", "PARAM.db"}) {
        EXPECT_EQ(Query(dir + QLatin1Char('/') + QLatin1String(db),
                        QStringLiteral("pragma integrity_check")),
                  QStringList{QStringLiteral("ok")})
            << db;
    }
    QFile count(dir + QStringLiteral("/count.txt"));
    if (count.open(QIODevice::ReadOnly)) {
        const QStringList numbers =
            QString::fromUtf8(count.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_EQ(numbers.size(), 2 * kMaxCameras) << "count.txt truncated";
    }
    for (const QString& picture : ArchivedPictures(dir)) {
        EXPECT_FALSE(QImage(picture).isNull()) << "truncated picture " << picture.toStdString();
    }
}

// The current log and the earlier runs' logs, which the monitor keeps as glog_<time>.txt when
// it starts.
QString LogText(const QString& dir) {
    QString text;
    for (const QString& name :
         QDir(dir + QStringLiteral("/cnt_net/workspace/LOG"))
             .entryList({QStringLiteral("log*.log"), QStringLiteral("glog_*.txt")}, QDir::Files)) {
        QFile file(dir + QStringLiteral("/cnt_net/workspace/LOG/") + name);
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

// Long enough for a loaded machine to lay out the demo and run its first cycles.
constexpr int kStartMs = 300000;

// The warning box showed the write-failure text, in the monitor's language (the navigator logs
// each showing).
bool WriteFailureShown(const QString& log) {
    EXPECT_GT(FillTextCatalogue(), 0);
    bool shown = false;
    for (int language = 0; language < kCatalogueLanguages; ++language) {
        shown =
            shown ||
            log.contains(QStringLiteral("warning shown: ") +
                         CatalogueText(MonitorCore::kWriteFailedMessage, language).simplified());
    }
    return shown;
}

// Writes an executable shell script.
bool WriteScript(const QString& path, const QByteArray& text) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size()) {
        return false;
    }
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

}  // namespace

TEST(NothingLost, KilledWhileWritingThenRestartedKeepsEveryCommittedRow) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("demo"));
    const QString results = dir + QStringLiteral("/ResStatistics.db");
    const QString resultDays = dir + QStringLiteral("/ResStatistics");
    const QString records = dir + QStringLiteral("/RECORD.db");
    const QString recordDays = dir + QStringLiteral("/RECORD");

    int resultRows = 0;
    int recordRows = 0;
    QStringList pictures;
    CameraCounts counts;
    {
        Demo demo(dir, {QStringLiteral("--cycles"), QStringLiteral("1000"),
                        QStringLiteral("--seconds"), QStringLiteral("900")});
        // Killed in the middle of the work: pictures archived and counted, results and records
        // written, and the machine still running.
        // The databases are read only once the files show the work is under way: a reader
        // holding them all along would keep the monitor's writes waiting.
        ASSERT_TRUE(WaitFor(
            [&] {
                QThread::msleep(200);
                return demo.monitorPid() > 0 && !ArchivedPictures(dir).isEmpty() &&
                       CountTotal(CountRead(dir + QStringLiteral("/count.txt"))) > 0;
            },
            kStartMs))
            << demo.output().toStdString();
        ASSERT_TRUE(WaitFor(
            [&] {
                QThread::msleep(200);
                return RowCount(results, QStringLiteral("res_report")) > 0 &&
                       RowCount(records, QStringLiteral("RECORD")) > 1;
            },
            kStartMs));
        resultRows = RowsWithArchive(results, resultDays, QStringLiteral("res_report"));
        recordRows = RowsWithArchive(records, recordDays, QStringLiteral("RECORD"));
        pictures = ArchivedPictures(dir);
        counts = CountRead(dir + QStringLiteral("/count.txt"));
        ASSERT_EQ(::kill(pid_t(demo.monitorPid()), SIGKILL), 0);
        ASSERT_TRUE(demo.finish(120000)) << demo.output().toStdString();
        EXPECT_TRUE(demo.output().contains(QStringLiteral("monitor ended with status 137")))
            << demo.output().toStdString();
    }
    ExpectWhole(dir);
    EXPECT_GE(RowsWithArchive(results, resultDays, QStringLiteral("res_report")), resultRows);
    EXPECT_GE(RowsWithArchive(records, recordDays, QStringLiteral("RECORD")), recordRows);

    // Started again where it was: it runs, and what was there before the kill still is.
    {
        Demo demo(dir, {QStringLiteral("--resume"), QStringLiteral("--cycles"), QStringLiteral("2"),
                        QStringLiteral("--seconds"), QStringLiteral("300")});
        ASSERT_TRUE(demo.finish(kStartMs + 300000)) << demo.output().toStdString();
        EXPECT_TRUE(demo.output().contains(QStringLiteral("monitor ended with status 0")))
            << demo.output().toStdString();
    }
    EXPECT_GE(LogText(dir).count(QStringLiteral("detection cycle running")), 2);
    ExpectWhole(dir);
    EXPECT_GE(RowsWithArchive(results, resultDays, QStringLiteral("res_report")), resultRows);
    EXPECT_GE(RowsWithArchive(records, recordDays, QStringLiteral("RECORD")), recordRows);
    const CameraCounts after = CountRead(dir + QStringLiteral("/count.txt"));
    for (int c = 0; c < kMaxCameras; ++c) {
        EXPECT_GE(after.total[c], counts.total[c]) << "camera " << c;
        EXPECT_GE(after.ng[c], counts.ng[c]) << "camera " << c;
    }
    for (const QString& picture : pictures) {
        EXPECT_FALSE(QImage(picture).isNull()) << "lost " << picture.toStdString();
    }
}

// The disk takes no file beyond 64 KiB (a file-size limit on the monitor's process, which
// fails the write as a full disk does, with no mount needed): pictures cannot be archived.
TEST(NothingLost, ADiskThatTakesNothingMoreStopsNoJudgingAndIsShown) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("demo"));
    const QString wrapper = tmp.filePath(QStringLiteral("full-disk"));
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Without the signal ignored the first refused write would kill the process.
        script.write("#!/bin/sh\ntrap '' XFSZ\nulimit -f 64\nexec \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    Demo demo(dir,
              {QStringLiteral("--cycles"), QStringLiteral("4"), QStringLiteral("--seconds"),
               QStringLiteral("400")},
              wrapper);
    ASSERT_TRUE(demo.finish(kStartMs + 400000)) << demo.output().toStdString();
    const QString log = LogText(dir);
    EXPECT_TRUE(log.contains(QStringLiteral("archive: cannot write"))) << log.toStdString();
    // On the screen: the warning box shows the catalogue text.
    EXPECT_TRUE(WriteFailureShown(log)) << log.toStdString();
    // Judging went on: machine cycles were judged after the first refused write.
    const int firstFailure = log.indexOf(QStringLiteral("archive: cannot write"));
    EXPECT_GE(log.indexOf(QStringLiteral("cycle summary:"), firstFailure), 0) << log.toStdString();
    EXPECT_TRUE(demo.output().contains(QStringLiteral("monitor ended with status 0")))
        << demo.output().toStdString();
}

// The working directory is read-only to the monitor (mode 0555, its log folder excepted, as
// when it was installed and ran before): nothing new can be created in it. The monitor judges
// on and says so on the screen and in its log. Root ignores the mode, so as root the monitor
// runs as nobody, owning the tree as it would own its own.
TEST(NothingLost, AReadOnlyWorkingDirectoryStopsNoJudgingAndIsShown) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("demo"));
    const QString wrapper = tmp.filePath(QStringLiteral("read-only"));
    const QByteArray prepare = "#!/bin/sh\nset -e\nmkdir -p cnt_net/workspace/LOG\n";
    if (::geteuid() == 0) {
        // Only through the folders leading to the monitor and its working directory.
        ASSERT_TRUE(QFile::setPermissions(
            tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ExeGroup | QFileDevice::ExeOther));
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("test"),
                     QStringLiteral("-x"), QStringLiteral(MM_BINARY_DIR "/bin/mouldmonitor")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            GTEST_SKIP() << "running as root, and setpriv cannot run the monitor as nobody "
                            "(chmod does not bind root): "
                         << probe.errorString().toStdString() << " "
                         << probe.readAll().toStdString();
        }
        ASSERT_TRUE(WriteScript(
            wrapper, prepare + "chown -R nobody:nogroup . \"$(readlink -f ioboard0)\"\n"
                               "chmod 0555 .\n"
                               "exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "
                               "\"$@\"\n"));
    } else {
        ASSERT_TRUE(WriteScript(wrapper, prepare + "chmod 0555 .\nexec \"$@\"\n"));
    }
    {
        Demo demo(dir,
                  {QStringLiteral("--cycles"), QStringLiteral("4"), QStringLiteral("--seconds"),
                   QStringLiteral("400")},
                  wrapper);
        EXPECT_TRUE(demo.finish(kStartMs + 400000)) << demo.output().toStdString();
        EXPECT_TRUE(demo.output().contains(QStringLiteral("monitor ended with status 0")))
            << demo.output().toStdString();
    }
    // Writable again, so that the folder can be removed.
    QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::WriteOwner);
    const QString log = LogText(dir);
    ASSERT_FALSE(log.isEmpty()) << "no log written";
    // In the log, not only on standard error, and on the screen.
    const int firstFailure = log.indexOf(QStringLiteral("cannot write"));
    EXPECT_GE(firstFailure, 0) << log.toStdString();
    EXPECT_TRUE(WriteFailureShown(log)) << log.toStdString();
    // Judging went on after the first failed write.
    EXPECT_GE(log.indexOf(QStringLiteral("cycle summary:"), firstFailure), 0) << log.toStdString();
    // Nothing was created in the working directory.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/count.txt")));
}
