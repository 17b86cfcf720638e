/*
 * Puts packages into the installation folder under one stem, writing the bytes to a partial file
 * first and renaming it only when complete. LocalPackageStager copies a local file on a worker
 * thread; the result comes back to onCopied() on the stager's own thread, which commits or
 * discards the partial file and emits finished(). CommitPackage() does the rename first and the
 * removal of other packages second, so a failed rename costs no staged package.
 */
#include "update/PackageStaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString kStem = QStringLiteral("newupdate");

// Compares the part before the first dot: "newupdate.tar.gz" and a bare "newupdate" match,
// "newupdate2.tar" does not, nor do the partial files, whose names start with a dot.
bool IsPackageFile(const QString& fileName) {
    return fileName.split(QLatin1Char('.')).first() == kStem;
}

}  // namespace

// The ending may stand anywhere in the name, so "a.tar.gz.bak" gives ".tar.gz". A plain "a.tar"
// gives an empty string, which LocalPackageStager::start() refuses.
QString UsbPackageEnding(const QString& fileName) {
    for (const char* ending : {".tar.gz", ".tar.xz", ".rar"}) {
        if (fileName.contains(QLatin1String(ending))) {
            return QLatin1String(ending);
        }
    }
    return QString();
}

QString ServerPackageEnding(const QString& name) {
    for (const char* ending : {".tar.gz", ".tar.xz", ".rar", ".tar"}) {
        // The length test refuses a name that is nothing but an ending.
        if (name.endsWith(QLatin1String(ending)) && name.size() > int(strlen(ending))) {
            return QLatin1String(ending);
        }
    }
    return QString();
}

QString PartialPackagePath(const QString& installDir, PartialKind kind) {
    return QDir(installDir)
        .filePath(kind == PartialKind::Download ? QStringLiteral(".package-download.part")
                                                : QStringLiteral(".package-copy.part"));
}

QString CommitPackage(const QString& partialPath, const QString& installDir, const QString& ending,
                      QString* error) {
    const QString targetName = kStem + ending;
    const QString target = QDir(installDir).filePath(targetName);
    // rename(2) replaces a package of the same name atomically; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(partialPath).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        *error = QStringLiteral("cannot rename %1 to %2: %3")
                     .arg(partialPath, target, QString::fromLocal8Bit(strerror(errno)));
        // Comes after the message is built, because removing the file may change errno.
        QFile::remove(partialPath);
        return QString();
    }
    const QDir dir(installDir);
    // Reached only once the new package is in place. After staging "newupdate.tar.gz", an old
    // "newupdate.rar" is deleted here; if that fails it is logged and the commit still succeeds.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name != targetName && IsPackageFile(name) && !QFile::remove(dir.filePath(name))) {
            qWarning().noquote() << "update: older package not removed:" << dir.filePath(name);
        }
    }
    return target;
}

bool IsInstallBackupName(const QString& fileName, const QString& installName) {
    return fileName.startsWith(installName + QLatin1Char('-')) &&
           fileName.contains(QLatin1String(".tar.gz"));
}

LocalPackageStager::LocalPackageStager(QString installDir, QObject* parent)
    : QObject(parent), m_installDir(std::move(installDir)) {}

// m_thread stays set until the finished handler has run, so even a copy that has just ended is
// discarded here, as onCopied() will not run any more. The thread must have ended before it is
// deleted and before its output file is removed.
LocalPackageStager::~LocalPackageStager() {
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
        QFile::remove(PartialPackagePath(m_installDir, PartialKind::Copy));
    }
}

bool LocalPackageStager::start(const QString& sourcePath, const QString& ending,
                               bool keepExisting) {
    if (m_thread || ending.isEmpty()) {
        return false;
    }
    m_stagedPath.clear();
    m_failure.clear();
    const QString target = QDir(m_installDir).filePath(kStem + ending);
    if (keepExisting && QFileInfo::exists(target)) {
        m_stagedPath = target;
        // Queued, so that finished() arrives after start() has returned, as it does for a real
        // copy.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(true); }, Qt::QueuedConnection);
        return true;
    }
    m_stop = false;
    // Shared by the worker, which writes it, and the finished handler, which reads it after the
    // worker has ended, so it needs no lock. An empty string means success.
    auto failure = std::make_shared<QString>();
    const QString partial = PartialPackagePath(m_installDir, PartialKind::Copy);
    m_thread = QThread::create([this, sourcePath, partial, failure] {
        QFile in(sourcePath);
        QFile out(partial);
        if (!in.open(QIODevice::ReadOnly)) {
            *failure = QStringLiteral("cannot read %1: %2").arg(sourcePath, in.errorString());
            return;
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *failure = QStringLiteral("cannot write %1: %2").arg(partial, out.errorString());
            return;
        }
        QByteArray chunk;
        // Reads 1 MiB at a time, which is also how often m_stop is looked at. An empty chunk means
        // end of file or a read error; the check after the loop tells them apart.
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (m_stop) {
                *failure = QStringLiteral("cancelled");
                return;
            }
            if (out.write(chunk) != chunk.size()) {
                *failure = QStringLiteral("cannot write %1: %2").arg(partial, out.errorString());
                return;
            }
        }
        // Flushing first brings buffered bytes to the file, so that a late write failure shows
        // here and the sizes can be compared.
        if (!out.flush() || in.error() != QFileDevice::NoError || out.size() != in.size()) {
            *failure = QStringLiteral("copy of %1 incomplete (%2 of %3 bytes)")
                           .arg(sourcePath)
                           .arg(out.size())
                           .arg(in.size());
        }
    });
    connect(m_thread, &QThread::finished, this, [this, failure, ending] {
        m_thread->deleteLater();
        // Cleared before onCopied(), so a slot connected to finished() may start the next copy at
        // once.
        m_thread = nullptr;
        onCopied(*failure, ending);
    });
    m_thread->start();
    return true;
}

void LocalPackageStager::onCopied(const QString& failure, const QString& ending) {
    const QString partial = PartialPackagePath(m_installDir, PartialKind::Copy);
    if (failure.isEmpty()) {
        // An empty path marks failure from here on; CommitPackage() then has filled m_failure and
        // removed the partial file itself.
        m_stagedPath = CommitPackage(partial, m_installDir, ending, &m_failure);
    } else {
        m_failure = failure;
        QFile::remove(partial);
    }
    if (m_stagedPath.isEmpty()) {
        qWarning().noquote() << "update: package not staged:" << m_failure;
    } else {
        qInfo().noquote() << "update: package staged as" << m_stagedPath;
    }
    emit finished(!m_stagedPath.isEmpty());
}
