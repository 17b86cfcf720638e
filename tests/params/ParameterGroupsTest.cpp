/*
 * Tests backing up, restoring and removing named parameter groups, exporting an installation and
 * staging a factory archive, on real files in a temporary folder. The fixture writes a small
 * installation, and tests compare hashed snapshots of it from before and after an operation. Copy
 * failures are provoked through a fault hook in FileTree, which shows that a failed operation
 * leaves the earlier files in place.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "app/FileTree.h"
#include "params/ParameterGroups.h"
#include "support/TestSupport.h"

namespace {

// Creates missing parent folders and replaces old content. A failed ASSERT here returns only from
// this helper; the calling test records the failure and carries on.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Relative path -> content hash of every file under a folder, ignoring the group store.
QMap<QString, QByteArray> Snapshot(const QString& root) {
    QMap<QString, QByteArray> files;
    // Hidden entries are included, so files left behind in a folder such as .group-restore would
    // show up as a difference.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // Without this, making a backup would itself change the snapshot. Called on a group's own
        // folder, the paths are relative to that folder and nothing is skipped.
        if (relative.startsWith(QLatin1String("paraGroup/"))) {
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[relative] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }
    return files;
}

class Groups : public ::testing::Test {
  protected:
    void SetUp() override {
        Write(dir.filePath("PARAM.db"), "params v1");
        Write(dir.filePath("SN.db"), "serials");
        Write(dir.filePath("cammer11/template0.bmp"), QByteArray(1000, 'a'));
        Write(dir.filePath("cammer11/ignorepoint.bmp"), QByteArray(300, 'i'));
        Write(dir.filePath("cammer12/template0.bmp"), QByteArray(800, 'b'));
        // The first digit of the folder name is the camera. Tests pass at most 2 cameras, so this
        // folder must be neither backed up nor removed.
        Write(dir.filePath("cammer31/template0.bmp"), "beyond the camera count");
    }
    // The fault is static state shared by the whole process. Clearing it here also covers a test
    // that stops early, which would otherwise make copies fail in the next one.
    void TearDown() override { FileTree::SetCopyFault({}); }

    // Declared before groups, so the folder exists when groups is constructed and is removed only
    // after groups is destroyed.
    TempWorkDir dir;
    ParameterGroups groups;
};

TEST_F(Groups, RestoreBringsBackTheBackupByteForByte) {
    ASSERT_TRUE(groups.backup("A", 2, 2).ok);
    EXPECT_EQ(groups.names(), QStringList({"A"}));
    EXPECT_FALSE(QFileInfo::exists(groups.groupPath("A") + "/SN.db"));
    EXPECT_FALSE(QFileInfo::exists(groups.groupPath("A") + "/cammer31"));
    const auto backedUp = Snapshot(dir.path());

    Write(dir.filePath("PARAM.db"), "params v2 with other regions");
    // Same length as the original, so only a comparison of content can notice the change. The
    // template1.bmp written next is a file the backup lacks, which restoring must delete.
    Write(dir.filePath("cammer11/template0.bmp"), QByteArray(1000, 'z'));
    Write(dir.filePath("cammer11/template1.bmp"), QByteArray(1000, 'n'));
    Write(dir.filePath("SN.db"), "serials v2");
    ASSERT_TRUE(groups.restore("A", 2, 2).ok);

    auto restored = Snapshot(dir.path());
    auto expected = backedUp;
    expected["SN.db"] = restored["SN.db"];  // serial numbers are never part of a group
    EXPECT_EQ(restored, expected);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cammer11/template1.bmp")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".group-restore")));
}

// A group taken on one camera, restored on two: camera 2's folders are working files the group
// replaces too, so they go (no templates of another set of regions are left behind).
TEST_F(Groups, RestoreReplacesTheFoldersTheGroupLacks) {
    Write(dir.filePath("cammer21/template0.bmp"), QByteArray(500, 'c'));
    Write(dir.filePath("cammer22/template0.bmp"), QByteArray(500, 'd'));
    ASSERT_TRUE(groups.backup("One", 1, 2).ok);
    EXPECT_FALSE(QFileInfo::exists(groups.groupPath("One") + "/cammer21"));

    ASSERT_TRUE(groups.restore("One", 2, 2).ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cammer21")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cammer22")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("cammer11/template0.bmp")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("cammer31/template0.bmp")));  // beyond the count
}

TEST_F(Groups, UnsafeNamesAreRefused) {
    struct Case {
        QString name;
        int message;
    };
    // Blank names give 282. Separators, a leading dot and control characters give 902, while a
    // space inside a name is accepted.
    const Case cases[] = {{"", 282},     {"  ", 282},   {"../x", 902},    {"a/b", 902},
                          {"a\\b", 902}, {"..", 902},   {".hidden", 902}, {"a\nb", 902},
                          {"x\ty", 902}, {"mould 7", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParameterGroups::nameProblem(c.name), c.message) << c.name.toStdString();
        // The accepted name is only checked, never backed up, so the list of groups must still be
        // empty at the end.
        if (c.message != 0) {
            EXPECT_FALSE(groups.backup(c.name, 2, 2).ok);
            EXPECT_FALSE(groups.restore(c.name, 2, 2).ok);
            EXPECT_FALSE(groups.remove(c.name).ok);
        }
    }
    // Where "../x" would end up if it were resolved from the group store.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
    EXPECT_EQ(groups.names(), QStringList());
}

TEST_F(Groups, ABackupUnderAnExistingNameReplacesItWhole) {
    ASSERT_TRUE(groups.backup("A", 2, 2).ok);
    // Planted straight in the group, so it would survive if the second backup merely copied over
    // the first.
    Write(groups.groupPath("A") + "/stale.txt", "left over");
    Write(dir.filePath("PARAM.db"), "params v2");
    ASSERT_TRUE(groups.backup("A", 2, 2).ok);
    EXPECT_FALSE(QFileInfo::exists(groups.groupPath("A") + "/stale.txt"));
    QFile param(groups.groupPath("A") + "/PARAM.db");
    ASSERT_TRUE(param.open(QIODevice::ReadOnly));
    EXPECT_EQ(param.readAll(), QByteArray("params v2"));
    ASSERT_TRUE(groups.backup("0-first", 2, 2).ok);
    // Created last but listed first: names come back sorted, not in order of creation.
    EXPECT_EQ(groups.names(), QStringList({"0-first", "A"}));
    ASSERT_TRUE(groups.remove("A").ok);
    EXPECT_EQ(groups.names(), QStringList({"0-first"}));
}

// A copy that fails half-way (a full disk) leaves everything as it was.
TEST_F(Groups, AFailedCopyChangesNothing) {
    ASSERT_TRUE(groups.backup("A", 2, 2).ok);
    // Makes the working file differ from the group, so a half-done restore that had put v1 back
    // would show in the snapshot.
    Write(dir.filePath("PARAM.db"), "params v2");
    const auto before = Snapshot(dir.path());
    // Needs its own snapshot because the one of the working folder leaves the group store out.
    const auto groupBefore = Snapshot(groups.groupPath("A"));

    // The hook receives each destination path, and returning true makes that copy fail. Only one
    // file is hit, so others can be copied before the failure.
    FileTree::SetCopyFault(
        [](const QString& destination) { return destination.endsWith("ignorepoint.bmp"); });
    const auto restore = groups.restore("A", 2, 2);
    EXPECT_FALSE(restore.ok);
    EXPECT_EQ(restore.message, 904);
    EXPECT_EQ(Snapshot(dir.path()), before);

    const auto backup = groups.backup("A", 2, 2);
    EXPECT_FALSE(backup.ok);
    EXPECT_EQ(backup.message, 903);
    // A failed replacement keeps the earlier group complete, and the names below show no half-made
    // one beside it.
    EXPECT_EQ(Snapshot(groups.groupPath("A")), groupBefore);
    EXPECT_EQ(groups.names(), QStringList({"A"}));
}

TEST_F(Groups, ExportCopiesTheInstallationThenEmptiesTheTestImages) {
    QTemporaryDir disk;  // stands for the mounted USB disk
    Write(dir.filePath("originalimage/cammer11/template1.bmp"), "saved test image");
    // A fixed time makes the folder name predictable, with single digits padded: 8:09:10 becomes
    // 08.09.10.
    const QDateTime now(QDate(2026, 12, 14), QTime(8, 9, 10));
    const QString stamp = "2026-12-14_08.09.10";

    FileTree::SetCopyFault([](const QString& d) { return d.endsWith("template1.bmp"); });
    auto outcome = ExportInstallation(dir.path(), disk.path(), now, 2, 2);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, 905);
    // Hidden entries are listed too, so a partial copy under a hidden name would also be caught.
    EXPECT_TRUE(QDir(disk.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    // The test images are emptied only after the copy has succeeded, so a failed export loses
    // none.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("originalimage/cammer11/template1.bmp")));

    FileTree::SetCopyFault({});
    // Uses the same time, and so the same folder name, as the failed attempt.
    outcome = ExportInstallation(dir.path(), disk.path(), now, 2, 2);
    ASSERT_TRUE(outcome.ok);
    // The copy sits under the time stamp in a folder named after the installation's own.
    const QString copy = disk.filePath(stamp + "/" + QFileInfo(dir.path()).fileName());
    EXPECT_TRUE(QFileInfo::exists(copy + "/PARAM.db"));
    EXPECT_TRUE(QFileInfo::exists(copy + "/originalimage/cammer11/template1.bmp"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("originalimage/cammer11/template1.bmp")));
}

TEST_F(Groups, FactoryRestoreStagesOnceAndKeepsAnExistingPackage) {
    Write(dir.filePath("paraGroup/default/20clearsh.tar.gz"), "factory archive");
    const QString staged = dir.filePath("root/bin-DOD/newupdate.tar.gz");
    QDir().mkpath(QFileInfo(staged).path());
    ASSERT_TRUE(StageFactoryRestore(dir.filePath("paraGroup/default/20clearsh.tar.gz"), staged).ok);
    QFile file(staged);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("factory archive"));
    // A package already waiting at the target is a reason to refuse, with message 906, even when
    // the source is the same archive.
    const auto again =
        StageFactoryRestore(dir.filePath("paraGroup/default/20clearsh.tar.gz"), staged);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, 906);
}

}  // namespace
