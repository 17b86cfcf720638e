#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <memory>

#include "update/UpdateSettings.h"

class QNetworkAccessManager;
class QNetworkReply;

// Downloads one package from the update server and stages it, without blocking: the checksum
// (when listed), the package into a partial file, its length and checksum checked, a backup of
// the installation made, and only then the package moved into place. Any failure or a cancel
// leaves the staged package, the installation and the previous backup as they were.
class PackageDownload : public QObject {
    Q_OBJECT

  public:
    PackageDownload(QNetworkAccessManager* network, UpdateSettings settings,
                    QObject* parent = nullptr);
    ~PackageDownload() override;

    // name as listed, its URL, and "<url>.sha256" when the server listed one (else empty).
    // False (and nothing started) while another download runs.
    bool start(const QString& name, const QString& url, const QString& checksumUrl);
    void cancel();
    bool running() const { return m_stage != Stage::Idle; }

    QString stagedPath() const { return m_stagedPath; }
    QString backupPath() const { return m_backupPath; }
    QString failureReason() const { return m_failure; }

  signals:
    // total < 0 while the length is unknown.
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

  private:
    enum class Stage { Idle, Checksum, Package, Backup };

    void get(const QString& url);
    void onReadyRead();
    void onReplyFinished();
    void onChecksumDone(const QByteArray& body);
    void onPackageDone();
    void startBackup();
    void onBackupDone(int exitCode, QProcess::ExitStatus status);
    void stage();
    void fail(const QString& reason);
    void succeed();
    void releaseReply();

    QNetworkAccessManager* m_network;
    UpdateSettings m_settings;
    Stage m_stage = Stage::Idle;
    QString m_name;
    QString m_url;
    QString m_ending;
    QByteArray m_expectedSha256;  // lower-case hex, empty when none
    QPointer<QNetworkReply> m_reply;
    QByteArray m_small;  // checksum file body
    QFile m_partial;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    QTimer m_stall;
    std::unique_ptr<QProcess> m_tar;
    QString m_backupPath;
    QString m_stagedPath;
    QString m_failure;
};
