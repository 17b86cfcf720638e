/*
 * Downloads an update package, compares its SHA-256 sum, archives the install folder and then
 * commits the package. The steps follow one another through signals: get, onReadyRead and
 * onReplyFinished serve first the checksum file and then the package, told apart by m_stage, and
 * onPackageDone, startBackup, onBackupDone and stage come after. Without a checksum address the
 * first round is left out. A step that goes wrong ends in fail, which emits finished(false); stage
 * emits finished(true). The members hold the state of a single download, so one runs at a time.
 */
#include "update/PackageDownload.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtDebug>

#include "update/PackageStaging.h"

namespace {

constexpr int kMaxChecksumBytes = 4096;

// First word of a "sha256sum" line, if it is 64 hex digits.
QByteArray ParseSha256(const QByteArray& body) {
    // Only the part before the first space or tab counts, so a file name after the sum is ignored.
    // Lower case is needed because onPackageDone compares with toHex, which writes lower-case
    // digits.
    const QByteArray word = body.trimmed().split(' ').value(0).split('\t').value(0).toLower();
    if (word.size() != 64) {
        return QByteArray();
    }
    for (char c : word) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return QByteArray();
        }
    }
    return word;
}

}  // namespace

PackageDownload::PackageDownload(QNetworkAccessManager* network, UpdateSettings settings,
                                 QObject* parent)
    : QObject(parent), m_network(network), m_settings(std::move(settings)) {
    // One timer serves two purposes: while receiving it is started again whenever data arrives and
    // so measures silence, while during the backup it runs once and limits the total time.
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(m_stage == Stage::Backup
                 ? QStringLiteral("backup did not end within %1 ms").arg(m_stall.interval())
                 : QStringLiteral("nothing received for %1 ms").arg(m_stall.interval()));
    });
}

PackageDownload::~PackageDownload() {
    if (running()) {
        // No signal to a half-destroyed owner.
        blockSignals(true);
        cancel();
    }
}

// Returns false only while a download is running. Otherwise it returns true and the result comes
// through finished, even when the input is refused: those failures are queued so that the signal
// arrives after start has returned.
bool PackageDownload::start(const QString& name, const QString& url, const QString& checksumUrl) {
    if (running()) {
        return false;
    }
    m_name = name;
    m_url = url;
    m_ending = ServerPackageEnding(name);
    m_expectedSha256.clear();
    m_small.clear();
    m_received = 0;
    m_hash.reset();
    m_backupPath.clear();
    m_stagedPath.clear();
    m_failure.clear();
    m_stage = Stage::Checksum;
    QString refused;
    if (m_ending.isEmpty() || url.isEmpty()) {
        refused = QStringLiteral("%1 is not a package name").arg(name);
    } else if (checksumUrl.isEmpty() && m_settings.requireChecksum) {
        refused = QStringLiteral("no checksum listed for %1 and one is required").arg(name);
    }
    if (!refused.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, refused] { fail(refused); }, Qt::QueuedConnection);
        return true;
    }
    qInfo().noquote() << "update: downloading" << url;
    // With no checksum address m_expectedSha256 stays empty and onPackageDone skips the
    // comparison. When requireChecksum is set, this case has been refused above.
    if (checksumUrl.isEmpty()) {
        m_stage = Stage::Package;
        m_partial.setFileName(PartialPackagePath(m_settings.installDir));
        if (!m_partial.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QString reason = QStringLiteral("path error: %1: %2")
                                       .arg(m_partial.fileName(), m_partial.errorString());
            QMetaObject::invokeMethod(
                this, [this, reason] { fail(reason); }, Qt::QueuedConnection);
            return true;
        }
        get(url);
    } else {
        get(checksumUrl);
    }
    return true;
}

void PackageDownload::cancel() {
    if (running()) {
        fail(QStringLiteral("cancelled"));
    }
}

// Keeps the current reply in m_reply. The timer starts with the request, so a server that does not
// answer at all also ends in fail.
void PackageDownload::get(const QString& url) {
    m_reply = m_network->get(QNetworkRequest{QUrl(url)});
    connect(m_reply, &QNetworkReply::readyRead, this, &PackageDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &PackageDownload::onReplyFinished);
    m_stall.start(m_settings.downloadStall_ms);
}

void PackageDownload::onReadyRead() {
    if (!m_reply) {
        return;
    }
    m_stall.start(m_settings.downloadStall_ms);
    const QByteArray data = m_reply->readAll();
    if (m_stage == Stage::Checksum) {
        m_small += data;
        // The checksum file is collected in memory, so its size is limited; the package goes to
        // disk piece by piece.
        if (m_small.size() > kMaxChecksumBytes) {
            fail(QStringLiteral("checksum file too large"));
        }
        return;
    }
    if (m_partial.write(data) != data.size()) {
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(m_partial.fileName(), m_partial.errorString()));
        return;
    }
    // Hashed as it is written, so the package need not be read again for the comparison.
    m_hash.addData(data);
    m_received += data.size();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A total of -1 tells listeners that the server gave no length.
    emit progress(m_received, length.isValid() ? length.toLongLong() : -1);
}

void PackageDownload::onReplyFinished() {
    if (!m_reply) {
        return;
    }
    // Fetches bytes still waiting when the reply ends. This may call fail, which sets m_reply to
    // null, hence the second test.
    onReadyRead();
    if (!m_reply) {
        return;  // failed while reading
    }
    m_stall.stop();
    // Copied out first, because releaseReply gives the reply up and the checks below still need
    // these values.
    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const QString errorText = m_reply->errorString();
    releaseReply();
    if (error != QNetworkReply::NoError) {
        fail(QStringLiteral("network error: %1").arg(errorText));
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    if (m_stage == Stage::Checksum) {
        onChecksumDone(m_small);
        return;
    }
    // Catches a transfer that ended early: 900 bytes received of 1000 announced fails here.
    // Without a length header the test is skipped.
    if (length.isValid() && length.toLongLong() != m_received) {
        fail(QStringLiteral("received %1 of %2 bytes").arg(m_received).arg(length.toLongLong()));
        return;
    }
    onPackageDone();
}

void PackageDownload::onChecksumDone(const QByteArray& body) {
    m_expectedSha256 = ParseSha256(body);
    if (m_expectedSha256.isEmpty()) {
        fail(QStringLiteral("checksum file of %1 unreadable").arg(m_name));
        return;
    }
    m_stage = Stage::Package;
    m_partial.setFileName(PartialPackagePath(m_settings.installDir));
    if (!m_partial.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("path error: %1: %2")
                 .arg(m_partial.fileName(), m_partial.errorString()));
        return;
    }
    get(m_url);
}

void PackageDownload::onPackageDone() {
    // Buffered data may fail to reach the file only now, for example on a full disk, so the flush
    // is checked before the package is accepted.
    if (!m_partial.flush()) {
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(m_partial.fileName(), m_partial.errorString()));
        return;
    }
    m_partial.close();
    const QByteArray actual = m_hash.result().toHex();
    if (!m_expectedSha256.isEmpty() && actual != m_expectedSha256) {
        fail(QStringLiteral("checksum mismatch: got %1, listed %2")
                 .arg(QString::fromLatin1(actual), QString::fromLatin1(m_expectedSha256)));
        return;
    }
    startBackup();
}

void PackageDownload::startBackup() {
    m_stage = Stage::Backup;
    // For an install folder /opt/app tar changes to /opt and packs app, so paths in the archive
    // begin with app. The setting must not end in a slash, since fileName would then be empty.
    const QFileInfo install(m_settings.installDir);
    const QString installName = install.fileName();
    if (!QDir().mkpath(m_settings.backupDir)) {
        fail(QStringLiteral("backup folder %1 cannot be made").arg(m_settings.backupDir));
        return;
    }
    m_backupPath = QDir(m_settings.backupDir)
                       .filePath(QStringLiteral("%1-%2.tar.gz")
                                     .arg(installName, QDateTime::currentDateTime().toString(
                                                           QStringLiteral("yyyy-MM-dd-hh:mm:ss"))));
    m_tar = std::make_unique<QProcess>();
    m_tar->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_tar.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &PackageDownload::onBackupDone);
    // When tar cannot be started QProcess emits no finished signal, so this case needs its own
    // handler; a crash does emit it and is dealt with in onBackupDone.
    connect(m_tar.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            fail(QStringLiteral("tar could not start"));
        }
    });
    // The time has colons: --force-local keeps tar from reading it as a remote host.
    m_tar->start(
        QStringLiteral("tar"),
        {QStringLiteral("--force-local"), QStringLiteral("-czf"), m_backupPath,
         QStringLiteral("--exclude=") +
             QFileInfo(PartialPackagePath(m_settings.installDir)).fileName(),
         QStringLiteral("--exclude=") +
             QFileInfo(PartialPackagePath(m_settings.installDir, PartialKind::Copy)).fileName(),
         QStringLiteral("-C"), install.absolutePath(), installName});
    m_stall.start(m_settings.backupTimeout_ms);
}

void PackageDownload::onBackupDone(int exitCode, QProcess::ExitStatus status) {
    m_stall.stop();
    const QByteArray output = m_tar->readAll();
    // This runs inside the process's own finished signal, so the object goes to deleteLater
    // instead of being destroyed by the unique_ptr.
    m_tar.release()->deleteLater();
    // Exit code 1: a file changed while it was read (the running program's log); kept.
    if (status != QProcess::NormalExit || exitCode > 1) {
        fail(QStringLiteral("backup failed (tar exit %1): %2")
                 .arg(exitCode)
                 .arg(QString::fromLocal8Bit(output.left(500))));
        return;
    }
    stage();
}

void PackageDownload::stage() {
    QString error;
    m_stagedPath = CommitPackage(m_partial.fileName(), m_settings.installDir, m_ending, &error);
    if (m_stagedPath.isEmpty()) {
        fail(error);
        return;
    }
    // Only the newest backup is kept, and only once the package it belongs to is in place.
    const QString installName = QFileInfo(m_settings.installDir).fileName();
    const QDir backups(m_settings.backupDir);
    for (const QString& name : backups.entryList(QDir::Files)) {
        // The paths can be compared as text because m_backupPath was built by filePath from the
        // same folder setting. Files that IsInstallBackupName does not accept are left alone.
        if (IsInstallBackupName(name, installName) && backups.filePath(name) != m_backupPath) {
            QFile::remove(backups.filePath(name));
        }
    }
    // Set before the signal, so that a slot connected to it finds the work ended.
    m_stage = Stage::Idle;
    qInfo().noquote() << "update:" << m_name << "staged as" << m_stagedPath << "backup"
                      << m_backupPath;
    emit finished(true);
}

// Lets go of the reply before aborting it: abort can emit finished at once, and a still connected
// onReplyFinished would work on a reply being given up. Deletion is deferred because this may run
// inside one of the reply's signals.
void PackageDownload::releaseReply() {
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

// The common end of failures and of cancel. It stops whatever is active, removes the partial file
// and stores the reason before emitting, so that a slot can read it.
void PackageDownload::fail(const QString& reason) {
    m_stall.stop();
    releaseReply();
    if (m_tar) {
        // May run inside the process's own signal: deleted later.
        QProcess* tar = m_tar.release();
        // Disconnected before the kill, as onBackupDone would otherwise run with m_tar already
        // released. The wait of at most three seconds gives tar time to end before its unfinished
        // archive is removed.
        tar->disconnect(this);
        tar->kill();
        tar->waitForFinished(3000);
        tar->deleteLater();
        QFile::remove(m_backupPath);
    }
    if (m_partial.isOpen()) {
        m_partial.close();
    }
    if (!m_partial.fileName().isEmpty()) {
        QFile::remove(m_partial.fileName());
    }
    m_stage = Stage::Idle;
    m_failure = reason;
    qWarning().noquote() << "update: download of" << m_name << "failed:" << reason;
    emit finished(false);
}
