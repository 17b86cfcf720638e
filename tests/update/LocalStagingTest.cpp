#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/WaitFor.h"
#include "update/PackageStaging.h"

namespace {

// The "<missing>" text keeps an absent file distinct from an empty one in comparisons.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Stages and waits; true when staged.
bool Stage(LocalPackageStager& stager, const QString& source, bool keepExisting = false) {
    bool done = false;
    bool ok = false;
    auto connection = QObject::connect(&stager, &LocalPackageStager::finished, [&](bool result) {
        done = true;
        ok = result;
    });
    EXPECT_TRUE(stager.start(source, UsbPackageEnding(QFileInfo(source).fileName()), keepExisting));
    EXPECT_TRUE(WaitFor([&] { return done; }));
    // The lambda refers to this call's locals, so it must be gone before they are: the tests call
    // Stage() repeatedly on one stager.
    QObject::disconnect(connection);
    return ok;
}

}  // namespace

// A package from the removable disk replaces every older package; a file that cannot be read
// leaves the staged one; the factory archive does not replace a package already staged.
TEST(LocalPackageStager, StagesReplacesAndKeeps) {
    QTemporaryDir dir;
    const QString install = dir.filePath("bin-DOD");
    const QString disk = dir.filePath("mnt");
    ASSERT_TRUE(QDir().mkpath(install) && QDir().mkpath(disk));
    ASSERT_TRUE(WriteFile(install + "/newupdate.rar", "old rar"));
    ASSERT_TRUE(WriteFile(install + "/newupdate.tar.gz", "old gz"));
    // 3 << 20 is 3145728 bytes. The comparisons use EXPECT_TRUE with ==, so a mismatch does not
    // print them all.
    const QByteArray big(3 << 20, 'p');
    ASSERT_TRUE(WriteFile(disk + "/Z93_2.tar.gz", big));
    ASSERT_TRUE(WriteFile(disk + "/factory.tar.gz", "factory"));

    LocalPackageStager stager(install);
    ASSERT_TRUE(Stage(stager, disk + "/Z93_2.tar.gz")) << stager.failureReason().toStdString();
    EXPECT_EQ(stager.stagedPath(), install + "/newupdate.tar.gz");
    EXPECT_TRUE(ReadFile(install + "/newupdate.tar.gz") == big);
    // QDir::Hidden makes a leftover dot file count as well; the old .rar must also be gone.
    EXPECT_EQ(QDir(install).entryList(QDir::Files | QDir::Hidden), QStringList{"newupdate.tar.gz"});

    // start() still accepts a source that does not exist; the failure arrives through
    // finished(false).
    EXPECT_FALSE(Stage(stager, disk + "/gone.tar.gz"));
    EXPECT_TRUE(stager.failureReason().contains("cannot read"));
    EXPECT_TRUE(ReadFile(install + "/newupdate.tar.gz") == big);
    EXPECT_FALSE(QFile::exists(PartialPackagePath(install, PartialKind::Copy)));

    // With keepExisting the run reports success although nothing is replaced: the 3 MiB package
    // stays, not "factory".
    EXPECT_TRUE(Stage(stager, disk + "/factory.tar.gz", true));
    EXPECT_TRUE(ReadFile(install + "/newupdate.tar.gz") == big);

    // A name without a package ending is refused by start() itself, so there is no signal to wait
    // for.
    EXPECT_FALSE(stager.start(disk + "/notes.txt", UsbPackageEnding("notes.txt")));
}

// Staging replaces older packages only: the program, its settings and anything else in the
// install folder stay.
TEST(LocalPackageStager, UnrelatedFilesSurviveStaging) {
    QTemporaryDir dir;
    const QString install = dir.filePath("bin-DOD");
    const QString disk = dir.filePath("mnt");
    ASSERT_TRUE(QDir().mkpath(install) && QDir().mkpath(disk));
    const QStringList unrelated{"mouldmonitor", "deploy.ini", ".hidden", "PARAM.db"};
    for (const QString& name : unrelated) {
        // Each file holds its own name, so overwritten or swapped contents show up below.
        ASSERT_TRUE(WriteFile(install + "/" + name, name.toUtf8()));
    }
    // Its ending differs from the new package's, so writing newupdate.tar.gz cannot overwrite it;
    // it has to be removed.
    ASSERT_TRUE(WriteFile(install + "/newupdate.tar", "old tar"));
    ASSERT_TRUE(WriteFile(disk + "/Z93_3.tar.gz", "package"));

    LocalPackageStager stager(install);
    ASSERT_TRUE(Stage(stager, disk + "/Z93_3.tar.gz")) << stager.failureReason().toStdString();
    for (const QString& name : unrelated) {
        EXPECT_EQ(ReadFile(install + "/" + name), name.toUtf8()) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(install + "/newupdate.tar"));
    EXPECT_EQ(ReadFile(install + "/newupdate.tar.gz"), QByteArray("package"));
}
