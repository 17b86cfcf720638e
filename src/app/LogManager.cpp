/*
 * Sends Qt's messages to glog files and, under systemd, the important ones to the journal as well.
 * The constructor first tidies the log folders, then installs RouteMessage, then configures and
 * starts glog, whose crash text comes back through WriteCrashText. create() makes the shared
 * instance on its first call, and instance() returns null until then.
 */
#include "app/LogManager.h"

#include <glog/logging.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "app/JournalLines.h"
#include "app/WorkDirLayout.h"

namespace {

LogManager* g_logManager = nullptr;

// glog keeps the pointer it is given as program name: keep the text alive for the process.
QByteArray g_programName;

// Standard error is the system journal's stream (run by systemd).
bool g_toJournal = false;

// Writes to the journal before handing the message to glog, because a glog message of fatal
// severity ends the process when its temporary is destroyed. Debug messages go nowhere: Format
// returns nothing for them and the switch drops them.
void RouteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = message.toUtf8();
    if (g_toJournal) {
        const QByteArray line = JournalLines::Format(type, context.category, text);
        if (!line.isEmpty()) {
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
        }
    }
    switch (type) {
        case QtDebugMsg:
            return;
        case QtInfoMsg:
            google::LogMessage("logmanager", 130, google::GLOG_INFO).stream() << text.constData();
            return;
        case QtWarningMsg:
            google::LogMessage("logmanager", 131, google::GLOG_WARNING).stream()
                << text.constData();
            return;
        case QtCriticalMsg:
            google::LogMessage("logmanager", 132, google::GLOG_ERROR).stream() << text.constData();
            return;
        case QtFatalMsg:
            google::LogMessage("logmanager", 133, google::GLOG_FATAL).stream() << text.constData();
            return;
    }
}

void WriteCrashText(const char* data, size_t size) {
    google::LogMessage("logmanager", 24, google::GLOG_ERROR).stream() << std::string(data, size);
}

QFileInfoList NewestFirst(const QString& dir, const QStringList& patterns) {
    QDir d(dir);
    return d.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
}

}  // namespace

LogManager::LogManager(QObject* parent) : QObject(parent) {
    const WorkDirLayout& layout = WorkDirLayout::current();
    const QString logDir = layout.logDir();
    if (!QDir(logDir).exists()) {
        QDir().mkpath(logDir);
    }
    // The previous run's files are renamed before glog opens a new one, or the new log could match
    // the same pattern. Pruning follows, so that the renamed file counts towards the limit.
    KeepPreviousLogs(logDir, QDateTime::currentDateTime());
    PruneFolder(logDir, kMaxLogFiles);
    PruneFolder(layout.stdoutLogDir(), kMaxStdoutFiles);

    // The flag must be set before the handler is installed, since RouteMessage reads it for each
    // message.
    g_toJournal = JournalLines::IsJournalStream(STDERR_FILENO);
    qInstallMessageHandler(RouteMessage);

    // The closing slash makes base + "log" a file name prefix inside the folder.
    const std::string base = QString(logDir + QLatin1Char('/')).toStdString();
    FLAGS_log_dir = base;
    // Zero makes glog flush at once instead of buffering, so the last lines before a crash reach
    // the file.
    FLAGS_logbufsecs = 0;
    FLAGS_max_log_size = 100;
    FLAGS_stop_logging_if_full_disk = true;
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    if (g_toJournal) {
        // The journal gets our own prioritised lines; glog's copies of errors would repeat them.
        FLAGS_stderrthreshold = google::NUM_SEVERITIES;
    }
    google::SetLogFilenameExtension(".log");
    google::SetLogDestination(google::GLOG_INFO, (base + "log").c_str());
    // The "log" file of INFO receives warnings as well; a second file of the same name for
    // WARNING alone would collide with it (glog names both by the same second and process).
    google::SetLogDestination(google::GLOG_WARNING, "");
    google::SetLogDestination(google::GLOG_ERROR, (base + "ERROR_").c_str());
    google::SetLogDestination(google::GLOG_FATAL, (base + "FATAL_").c_str());

    // glog aborts if it is initialised twice, so a second LogManager has to skip this.
    if (!google::IsGoogleLoggingInitialized()) {
        g_programName = QCoreApplication::instance()
                            ? QCoreApplication::applicationFilePath().toLatin1()
                            : QByteArray("mouldmonitor");
        google::InitGoogleLogging(g_programName.constData());
    }
    google::InstallFailureSignalHandler();
    google::InstallFailureWriter(WriteCrashText);
}

LogManager* LogManager::instance() {
    return g_logManager;
}

LogManager* LogManager::create() {
    if (!g_logManager) {
        g_logManager = new LogManager;
    }
    return g_logManager;
}

void LogManager::KeepPreviousLogs(const QString& dir, const QDateTime& now) {
    const QString target = QDir(dir).filePath(QStringLiteral("glog_") +
                                              now.toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                                              QStringLiteral(".txt"));
    for (const QFileInfo& info : NewestFirst(dir, {QStringLiteral("log*.log")})) {
        // This test relies on the newest-first order: in another order an older log could take the
        // name and the newest would be deleted.
        if (QFile::exists(target)) {
            QFile::remove(info.absoluteFilePath());
        } else {
            QFile::rename(info.absoluteFilePath(), target);
        }
    }
}

void LogManager::PruneFolder(const QString& dir, int maxFiles) {
    QFileInfoList files = NewestFirst(dir, {});
    // The list is newest first, so takeLast gives the oldest: 53 files with a limit of 50 lose the
    // last three. An entry leaves the list even if its file cannot be deleted, so the loop ends.
    while (files.size() > maxFiles) {
        QFile::remove(files.takeLast().absoluteFilePath());
    }
}
