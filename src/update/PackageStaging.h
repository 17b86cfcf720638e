#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

#include "update/UpdateSettings.h"

// Staged package names: "newupdate" plus the archive's ending, in the installation folder,
// unpacked by the machine's start-up outside this program.

// Ending for a file chosen on the removable disk: ".tar.gz", ".tar.xz" or ".rar" when the name
// contains it (in that order); empty when none.
QString UsbPackageEnding(const QString& fileName);
// Ending for a package from the update server: the name must end in ".tar.gz", ".tar.xz",
// ".rar" or ".tar"; empty otherwise.
QString ServerPackageEnding(const QString& name);

// Name of the partial file a package is written to before it is complete and checked (one for
// downloads, one for local copies). It does not begin "newupdate." so start-up never takes it
// for a package.
enum class PartialKind { Download, Copy };
QString PartialPackagePath(const QString& installDir, PartialKind kind = PartialKind::Download);

// Moves a complete, checked partial file into place as "newupdate<ending>" (replacing one of
// that name in one step), then deletes every other "newupdate.*". On failure nothing staged
// before is touched. Returns the staged path, or empty (reason in *error).
QString CommitPackage(const QString& partialPath, const QString& installDir, const QString& ending,
                      QString* error);

// Backups "<install folder name>-<time>.tar.gz" in the backup folder.
bool IsInstallBackupName(const QString& fileName, const QString& installName);

// Copies a local file (the removable disk, the factory archive) into the installation folder as
// a package, on a worker thread so the detection cycle keeps running. finished() arrives on the
// stager's thread.
class LocalPackageStager : public QObject {
    Q_OBJECT

  public:
    explicit LocalPackageStager(QString installDir, QObject* parent = nullptr);
    ~LocalPackageStager() override;

    // keepExisting: a package already staged under the same name stays (factory restore).
    // False when a copy is already running or the name has no package ending.
    bool start(const QString& sourcePath, const QString& ending, bool keepExisting = false);
    bool running() const { return m_thread != nullptr; }
    QString stagedPath() const { return m_stagedPath; }
    QString failureReason() const { return m_failure; }

  signals:
    void finished(bool ok);

  private:
    void onCopied(const QString& failure, const QString& ending);

    QString m_installDir;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    QString m_stagedPath;
    QString m_failure;
};
