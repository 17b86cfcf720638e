/*
 * Copies, compares, measures and deletes folder trees through Qt's file classes. Copy is the main
 * path: CopyInto walks the source, SameContent checks the result by relative path and size, and
 * Remove clears the destination if either fails. The one shared state is the injected fault, which
 * CopyInto consults before copying a file.
 */
#include "app/FileTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace FileTree {

namespace {

// A function-local static is built on first use, so no other static initialiser can reach it too
// early. An empty function means no fault.
std::function<bool(const QString&)>& CopyFault() {
    static std::function<bool(const QString&)> fault;
    return fault;
}

// Calls itself for each folder entry and stops at the first failure, leaving what was copied so
// far for Copy to remove. It writes to error unchecked, so the caller must pass a valid pointer.
bool CopyInto(const QString& source, const QString& destination, QString* error) {
    const QFileInfo info(source);
    if (info.isDir()) {
        if (!QDir().mkpath(destination)) {
            *error = QStringLiteral("cannot create %1").arg(destination);
            return false;
        }
        const QStringList entries =
            QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& entry : entries) {
            if (!CopyInto(QDir(source).filePath(entry), QDir(destination).filePath(entry), error)) {
                return false;
            }
        }
        return true;
    }
    // QFile::copy refuses to overwrite, so an old file has to go first. A folder in the file's
    // place makes remove fail and ends the copy.
    if (QFileInfo::exists(destination) && !QFile::remove(destination)) {
        *error = QStringLiteral("cannot replace %1").arg(destination);
        return false;
    }
    QFile file(source);
    if ((CopyFault() && CopyFault()(destination)) || !file.copy(destination)) {
        *error =
            QStringLiteral("cannot copy %1 to %2: %3").arg(source, destination, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

Summary Measure(const QString& path) {
    Summary summary;
    const QFileInfo info(path);
    if (info.isFile()) {
        summary.files = 1;
        summary.bytes = info.size();
        return summary;
    }
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++summary.files;
        summary.bytes += it.fileInfo().size();
    }
    return summary;
}

bool Copy(const QString& source, const QString& destination, QString* error) {
    QString why;
    if (!QFileInfo::exists(source)) {
        why = QStringLiteral("%1 does not exist").arg(source);
    } else if (CopyInto(source, destination, &why)) {
        if (SameContent(source, destination)) {
            return true;
        }
        why = QStringLiteral("the copy of %1 differs from it").arg(source);
    }
    Remove(destination);
    if (error) {
        *error = why;
    }
    return false;
}

bool SameContent(const QString& source, const QString& copy) {
    const QFileInfo info(source);
    if (info.isFile()) {
        const QFileInfo other(copy);
        return other.isFile() && other.size() == info.size();
    }
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir root(source);
    int files = 0;
    while (it.hasNext()) {
        it.next();
        ++files;
        const QFileInfo other(QDir(copy).filePath(root.relativeFilePath(it.filePath())));
        if (!other.isFile() || other.size() != it.fileInfo().size()) {
            return false;
        }
    }
    // Extra files in the copy count as a difference: one file in the source against two in the
    // copy gives false, so a copy merged into a folder with leftovers fails.
    return Measure(copy).files == files;
}

void SetCopyFault(std::function<bool(const QString& destination)> fault) {
    CopyFault() = std::move(fault);
}

bool Remove(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link, so a dangling one reports false and needs the isSymLink test to be
    // deleted. A link to a folder is removed as a link, leaving its target alone.
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (info.isDir() && !info.isSymLink()) {
        return QDir(path).removeRecursively();
    }
    return QFile::remove(path);
}

bool IsPlainName(const QString& name) {
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral(".."))) {
        return false;
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

}  // namespace FileTree
