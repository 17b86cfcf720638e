/*
 * Stores, restores and deletes named copies of the working set-up, exports the installation and
 * stages a factory archive. Apart from plain deletion, each job follows the same path: the data is
 * copied under a temporary name first, and a rename gives it its final name only once the copy has
 * succeeded. Failures end in one helper that logs the detail and hands back a message number,
 * after the temporary copies have been removed. Nothing is cached between calls; the folders on
 * disk are the only state.
 */
#include "params/ParameterGroups.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include "app/FileTree.h"

namespace {

// The detail goes both to the log and into the outcome; the message number is what the user gets
// to see.
ParameterGroups::Outcome Failed(int message, const QString& detail) {
    qWarning().noquote() << "parameter groups:" << detail;
    return {false, message, detail};
}

// Catalogue message numbers for Outcome::message; a successful outcome carries 0 instead.
constexpr int kEmptyName = 282;
constexpr int kBadName = 902;
constexpr int kBackupFailed = 903;
constexpr int kRestoreFailed = 904;
constexpr int kExportFailed = 905;
constexpr int kFactoryStaged = 906;
constexpr int kGroupMissing = 907;

}  // namespace

ParameterGroups::ParameterGroups(const WorkDirLayout& layout) : m_layout(layout) {}

// Does not check the name. QDir::filePath returns an absolute name unchanged and the store itself
// for an empty one, so names from outside must pass nameProblem first.
QString ParameterGroups::groupPath(const QString& name) const {
    return QDir(m_layout.parameterGroupsDir()).filePath(name);
}

// Although const, this creates the store folder on disk; backup relies on that side effect.
QStringList ParameterGroups::names() const {
    QDir store(m_layout.parameterGroupsDir());
    if (!store.exists()) {
        QDir().mkpath(store.path());
    }
    // Where a leading dot does not hide a folder, as on Windows, entryList returns the work
    // folders too, so they are filtered out by name.
    QStringList names = store.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Work folders of an interrupted backup are not groups.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return n.startsWith(QLatin1Char('.')); }),
                names.end());
    return names;
}

// The name is tested first because an empty one would resolve to the store folder, which does
// exist.
bool ParameterGroups::exists(const QString& name) const {
    return nameProblem(name) == 0 && QFileInfo(groupPath(name)).isDir();
}

// A name made only of spaces counts as empty, not as a bad name.
int ParameterGroups::nameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) {
        return kEmptyName;
    }
    return FileTree::IsPlainName(name) ? 0 : kBadName;
}

// Returns bare names, not paths, so the same list serves the working folder, a group and the
// folder of set-aside files. Two cameras with four detections give eight folders plus the
// parameter database, nine entries.
QStringList ParameterGroups::workingEntries(int cameras, int detections) const {
    QStringList entries;
    for (int c = 0; c < cameras; ++c) {
        for (int d = 0; d < detections; ++d) {
            entries << QFileInfo(m_layout.detectionDir(c, d)).fileName();
        }
    }
    entries << QFileInfo(m_layout.paramDb()).fileName();
    return entries;
}

// Builds the new copy in a work folder, then swaps it in with two renames: existing group to
// ".old-", work folder to the final name. The earlier group is deleted last, so until then it can
// be put back.
ParameterGroups::Outcome ParameterGroups::backup(const QString& name, int cameras, int detections) {
    if (const int problem = nameProblem(name)) {
        return Failed(problem, QStringLiteral("refused group name"));
    }
    names();  // creates the store
    const QString work = groupPath(QStringLiteral(".new-") + name);
    // Leftovers of an interrupted run would otherwise mix with the new copy.
    FileTree::Remove(work);
    QString error;
    for (const QString& entry : workingEntries(cameras, detections)) {
        const QString source = m_layout.path(entry);
        if (!QFileInfo::exists(source)) {
            continue;  // a camera folder not created yet
        }
        if (!FileTree::Copy(source, QDir(work).filePath(entry), &error)) {
            FileTree::Remove(work);
            return Failed(kBackupFailed, error);
        }
    }
    // The loop skips sources that do not exist, so it can end without an error and without the
    // database; a group lacking it is refused here.
    if (!QFileInfo::exists(QDir(work).filePath(QFileInfo(m_layout.paramDb()).fileName()))) {
        FileTree::Remove(work);
        return Failed(kBackupFailed, QStringLiteral("no PARAM.db to back up"));
    }
    const QString target = groupPath(name);
    const QString old = groupPath(QStringLiteral(".old-") + name);
    FileTree::Remove(old);
    if (QFileInfo::exists(target) && !QDir().rename(target, old)) {
        FileTree::Remove(work);
        return Failed(kBackupFailed, QStringLiteral("cannot replace group %1").arg(name));
    }
    if (!QDir().rename(work, target)) {
        // Puts the earlier group back under its name. For a new group there is no ".old-" folder
        // and nothing is moved.
        QDir().rename(old, target);
        FileTree::Remove(work);
        return Failed(kBackupFailed, QStringLiteral("cannot store group %1").arg(name));
    }
    FileTree::Remove(old);
    return {true, 0, QString()};
}

ParameterGroups::Outcome ParameterGroups::restore(const QString& name, int cameras,
                                                  int detections) {
    if (const int problem = nameProblem(name)) {
        return Failed(problem, QStringLiteral("refused group name"));
    }
    const QString group = groupPath(name);
    if (!QFileInfo(group).isDir()) {
        return Failed(kGroupMissing, QStringLiteral("group %1 does not exist").arg(name));
    }
    // Dropping the serial database from the incoming list keeps the one in the working folder,
    // even if a group contains a copy.
    const QString serialDb = QFileInfo(m_layout.serialDb()).fileName();
    QStringList incoming =
        QDir(group).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    incoming.removeAll(serialDb);

    // 1. A verified copy of the group beside the working files.
    const QString staged = m_layout.path(QStringLiteral(".group-restore"));
    // Staging inside the working folder lets step 3 use renames, so no long copy runs while the
    // working files are set aside.
    FileTree::Remove(staged);
    QString error;
    for (const QString& entry : incoming) {
        if (!FileTree::Copy(QDir(group).filePath(entry), QDir(staged).filePath(entry), &error)) {
            FileTree::Remove(staged);
            return Failed(kRestoreFailed, error);
        }
    }
    // 2. The files it replaces are moved aside, 3. the copy moved in; any failure moves
    //    everything back.
    const QString aside = m_layout.path(QStringLiteral(".group-previous"));
    FileTree::Remove(aside);
    QDir().mkpath(aside);
    // The union of the current entries and the group's. A camera folder in use now but absent from
    // the group is also moved aside and is gone after success: a group of one camera restored with
    // two cameras set leaves the second without folders.
    QStringList replaced = workingEntries(cameras, detections);
    for (const QString& entry : incoming) {
        if (!replaced.contains(entry)) {
            replaced << entry;
        }
    }
    QStringList movedAside;
    QStringList movedIn;
    // Works on whatever the two lists hold at the time of the failure. Entries already moved in
    // are deleted first, because they occupy the names the previous files need.
    auto rollBack = [&]() {
        for (const QString& entry : movedIn) {
            FileTree::Remove(m_layout.path(entry));
        }
        for (const QString& entry : movedAside) {
            QDir().rename(QDir(aside).filePath(entry), m_layout.path(entry));
        }
        FileTree::Remove(staged);
        FileTree::Remove(aside);
    };
    for (const QString& entry : replaced) {
        const QString current = m_layout.path(entry);
        if (!QFileInfo::exists(current)) {
            continue;
        }
        if (!QDir().rename(current, QDir(aside).filePath(entry))) {
            rollBack();
            return Failed(kRestoreFailed, QStringLiteral("cannot move %1 aside").arg(current));
        }
        // Noted only after the rename succeeded, so a rollback touches just what really moved.
        movedAside << entry;
    }
    for (const QString& entry : incoming) {
        if (!QDir().rename(QDir(staged).filePath(entry), m_layout.path(entry))) {
            rollBack();
            return Failed(kRestoreFailed, QStringLiteral("cannot move %1 in").arg(entry));
        }
        movedIn << entry;
    }
    FileTree::Remove(staged);
    // From here on the previous files cannot be brought back.
    FileTree::Remove(aside);
    return {true, 0, QString()};
}

// The name check matters most here: an empty name would resolve to the whole store.
ParameterGroups::Outcome ParameterGroups::remove(const QString& name) {
    if (const int problem = nameProblem(name)) {
        return Failed(problem, QStringLiteral("refused group name"));
    }
    if (!FileTree::Remove(groupPath(name))) {
        return Failed(kBackupFailed, QStringLiteral("cannot delete group %1").arg(name));
    }
    return {true, 0, QString()};
}

ParameterGroups::Outcome ExportInstallation(const QString& installation, const QString& disk,
                                            const QDateTime& now, int cameras, int detections,
                                            const WorkDirLayout& layout) {
    // Dots separate the time parts because Windows does not allow colons in file names.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    const QString target = QDir(disk).filePath(stamp);
    const QString partial = QDir(disk).filePath(QStringLiteral(".") + stamp + ".part");
    QString error;
    // The installation keeps its own folder name below the stamp folder, and the ".part" name
    // marks the export as incomplete until the rename.
    if (!FileTree::Copy(installation, QDir(partial).filePath(QFileInfo(installation).fileName()),
                        &error)) {
        FileTree::Remove(partial);
        return Failed(kExportFailed, error);
    }
    if (!QDir().rename(partial, target)) {
        FileTree::Remove(partial);
        return Failed(kExportFailed, QStringLiteral("cannot name the export %1").arg(target));
    }
    // Reached only when the export has its final name. The test-image folders themselves stay;
    // their content goes, hidden entries included.
    for (int c = 0; c < cameras; ++c) {
        for (int d = 0; d < detections; ++d) {
            QDir folder(layout.testImageDir(c, d));
            const QStringList entries =
                folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& entry : entries) {
                FileTree::Remove(folder.filePath(entry));
            }
        }
    }
    return {true, 0, QString()};
}

ParameterGroups::Outcome StageFactoryRestore(const QString& factoryArchive,
                                             const QString& stagedPackage) {
    if (QFileInfo::exists(stagedPackage)) {
        return Failed(kFactoryStaged,
                      QStringLiteral("%1 is already staged, kept").arg(stagedPackage));
    }
    // The archive gets the staged name only by the rename, so a half-written copy never bears it.
    const QString partial = stagedPackage + QStringLiteral(".part");
    QString error;
    if (!FileTree::Copy(factoryArchive, partial, &error) ||
        !QFile::rename(partial, stagedPackage)) {
        FileTree::Remove(partial);
        // The error text is empty when the copy worked and the rename failed, hence the
        // substitute.
        return Failed(kExportFailed, error.isEmpty() ? QStringLiteral("cannot stage") : error);
    }
    return {true, 0, QString()};
}
