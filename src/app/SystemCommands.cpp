/*
 * Runs external programs and writes control files for the rest of the monitor. Run and
 * WriteControlFile both pass through RecordDryRun first, and Reboot, PowerOff and SetBacklight are
 * built on these two, so the dry-run setting covers them as well. Run blocks the calling thread
 * while it waits. The recorded lines are shared state under one lock.
 */
#include "app/SystemCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QtDebug>

#include "app/DeploySettings.h"

namespace {

// Guards g_recorded, so one thread may record a command while another reads or clears the list.
QMutex g_recordLock;
QStringList g_recorded;

// Returns true when the caller must stop and report success without touching the system. The
// setting is asked on each call.
bool RecordDryRun(const QString& line) {
    if (!DeploySettings::DryRun()) {
        return false;
    }
    qInfo().noquote() << "system command (dry run):" << line;
    QMutexLocker locker(&g_recordLock);
    g_recorded.append(line);
    return true;
}

}  // namespace

SystemCommands::Result SystemCommands::Run(const QString& program, const QStringList& arguments,
                                           int timeoutMs) {
    Result result;
    if (RecordDryRun((QStringList{program} + arguments).join(QLatin1Char(' ')))) {
        result.started = result.finished = true;
        result.exitCode = 0;
        return result;
    }
    // On the heap: a program that outlives its time limit is left to end on its own.
    auto* process = new QProcess;
    // Puts standard error into the same stream, so the single readAll below collects both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    // Starting and finishing each get the full limit: with timeoutMs 5000 the call can block for
    // nearly 10 seconds. A negative limit still bounds the start to 30 seconds, and only the wait
    // for the end is unlimited.
    result.started = process->waitForStarted(timeoutMs < 0 ? 30000 : timeoutMs);
    if (!result.started) {
        qWarning().noquote() << "system command could not start:" << program;
        delete process;
        return result;
    }
    result.finished = process->waitForFinished(timeoutMs);
    // Also read after a timeout, so the caller gets what the program has printed so far, while
    // exitCode stays -1.
    result.output = process->readAll();
    if (result.finished) {
        result.exitCode = process->exitCode();
        delete process;
    } else {
        qWarning().noquote() << "system command still running after" << timeoutMs
                             << "ms:" << program;
        // Destroying a QProcess kills the program it runs, so the object has to live until the
        // finished signal. That signal needs a running event loop in the calling thread.
        QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                         process, &QObject::deleteLater);
    }
    return result;
}

bool SystemCommands::WriteControlFile(const QString& path, const QByteArray& text) {
    if (RecordDryRun(QStringLiteral("write %1 %2").arg(path, QString::fromLatin1(text)))) {
        return true;
    }
    // Opening with WriteOnly would create a missing file, so existence is tested first.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // One flag for the whole process: only the first missing file is logged, whichever path it
        // was, and later ones just return false.
        static bool reported = false;
        if (!reported) {
            qWarning().noquote() << "control file not present, not written:" << path;
            reported = true;
        }
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "control file not writable:" << path << file.errorString();
        return false;
    }
    return file.write(text) == text.size();
}

void SystemCommands::Reboot() {
    Run(QStringLiteral("reboot"), {}, -1);
}

void SystemCommands::PowerOff() {
    Run(QStringLiteral("init"), {QStringLiteral("0")}, -1);
}

void SystemCommands::SetBacklight(bool on) {
    const QString path =
        DeploySettings::Value(QStringLiteral("backlight/power_file"),
                              QStringLiteral("/sys/class/backlight/intel_backlight/bl_power"))
            .toString();
    // The values are settings because the meaning of the number depends on the control file; by
    // default "0" switches on and "1" off.
    const QString value =
        on ? DeploySettings::Value(QStringLiteral("backlight/on_value"), QStringLiteral("0"))
                 .toString()
           : DeploySettings::Value(QStringLiteral("backlight/off_value"), QStringLiteral("1"))
                 .toString();
    WriteControlFile(path, value.toLatin1());
}

QStringList SystemCommands::Recorded() {
    QMutexLocker locker(&g_recordLock);
    return g_recorded;
}

void SystemCommands::ClearRecorded() {
    QMutexLocker locker(&g_recordLock);
    g_recorded.clear();
}
