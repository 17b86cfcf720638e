// The Debian package scripts/package made from this build (ctest's package_build step puts it in
// package-test/): what Debian's own tools say of it, what it holds, and the first-start layout
// of the working directory.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "app/Version.h"
#include "support/TestSupport.h"

namespace {

// The version is part of the file name, so a package built under another version does not count:
// with kProgramVersion "1.2.3" the path ends in mouldmonitor_1.2.3_amd64.deb.
QString PackagePath() {
    return QStringLiteral(MM_BINARY_DIR "/package-test/mouldmonitor_%1_amd64.deb")
        .arg(QLatin1String(kProgramVersion));
}

// exitCode stays -1 unless the program ended normally, so a tool that is not installed, crashes or
// runs out of time can never pass a comparison with 0.
struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

// Runs a tool to its end with stdout and stderr merged, so that a failed expectation can print the
// tool's error text too. A tool that does not start within 30 s, or does not finish within
// timeout_ms (5 minutes by default), gives exitCode -1 and a text naming the program.
ToolRun RunTool(const QString& program, const QStringList& arguments, int timeout_ms = 300000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(30000) || !process.waitForFinished(timeout_ms)) {
        // kill() returns at once; the wait lets the process end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(30000);
        run.output = "did not finish: " + program.toUtf8();
        return run;
    }
    run.output = process.readAll();
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // here.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// "dpkg-deb --contents": path (without the leading ".") -> "mode owner".
QMap<QString, QString> Contents() {
    QMap<QString, QString> entries;
    const ToolRun run =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), PackagePath()});
    // simplified() folds the padding between the columns, so a line splits into mode, owner, size,
    // date, time and path. Lines with fewer fields, such as the text of a failed run, are passed
    // over; after a failure the map is therefore empty and the lookups of the caller fail.
    for (const QByteArray& line : run.output.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[5].startsWith("./")) {
            // mid(1) drops the dot: "./usr/bin/mm-export" is entered as "/usr/bin/mm-export".
            entries.insert(QString::fromUtf8(f[5].mid(1)), QString::fromUtf8(f[0] + ' ' + f[1]));
        }
    }
    return entries;
}

// A failed ASSERT in SetUp() keeps the test body from running, so a missing package gives one
// plain failure per test instead of a trail of tool errors.
class PackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(PackagePath())) << PackagePath().toStdString();
    }
};

}  // namespace

TEST_F(PackageTest, LintianFindsNoError) {
    // --fail-on error makes the exit code depend on errors alone, and a display limit of 0 lists
    // every instance of a repeated tag in the failure text.
    const ToolRun run =
        RunTool(QStringLiteral("lintian"),
                {QStringLiteral("--fail-on"), QStringLiteral("error"),
                 QStringLiteral("--tag-display-limit"), QStringLiteral("0"), PackagePath()});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    // Reports each error tag as a failure of its own; warnings, which begin with "W: ", pass.
    for (const QByteArray& line : run.output.split('\n')) {
        EXPECT_FALSE(line.startsWith("E: ")) << line.constData();
    }
}

// With --root the unit is checked against the package's own files (the programs it starts);
// the system's units it refers to (targets, getty) are copied in beside it.
TEST_F(PackageTest, SystemdFindsNothingWrongWithTheUnit) {
    // dpkg-deb -x only unpacks into the temporary directory: nothing is installed and no
    // maintainer script runs.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), PackagePath(), root.path()})
            .exitCode,
        0);
    // The package's own unit lies under lib/systemd/system, so the copies get a directory beside
    // it and cannot collide with it.
    const QString systemUnits = root.filePath(QStringLiteral("usr/lib/systemd/system"));
    ASSERT_TRUE(QDir().mkpath(systemUnits));
    QDirIterator units(QStringLiteral("/lib/systemd/system"), QDir::Files);
    while (units.hasNext()) {
        const QString unit = units.next();
        // The result of the copy is not checked: QFile::copy never overwrites, and a unit that
        // could not be copied matters only if the verification needs it.
        QFile::copy(unit, systemUnits + QLatin1Char('/') + QFileInfo(unit).fileName());
    }

    const ToolRun run = RunTool(QStringLiteral("systemd-analyze"),
                                {QStringLiteral("verify"), QStringLiteral("--root=") + root.path(),
                                 QStringLiteral("/lib/systemd/system/mouldmonitor.service")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    // systemd-analyze can print a warning and still exit with 0, so it must be silent as well.
    EXPECT_TRUE(run.output.trimmed().isEmpty()) << run.output.constData();
}

TEST_F(PackageTest, HoldsTheProgramsTheFactoryFolderAndTheUnit) {
    const QMap<QString, QString> contents = Contents();
    const struct {
        const char* path;
        const char* mode;
    } expected[] = {
        {"/usr/bin/mouldmonitor", "-rwxr-xr-x root/root"},
        {"/usr/bin/mm-export", "-rwxr-xr-x root/root"},
        {"/usr/lib/mouldmonitor/kiosk", "-rwxr-xr-x root/root"},
        {"/usr/lib/mouldmonitor/kiosk-session", "-rwxr-xr-x root/root"},
        {"/usr/lib/mouldmonitor/prepare-workdir", "-rwxr-xr-x root/root"},
        {"/lib/systemd/system/mouldmonitor.service", "-rw-r--r-- root/root"},
        {"/usr/share/mouldmonitor/factory/PARAM.db", "-rw-r--r-- root/root"},
        {"/usr/share/mouldmonitor/factory/deploy.ini", "-rw-r--r-- root/root"},
        {"/usr/share/mouldmonitor/factory/paraGroup/default/PARAM.db", "-rw-r--r-- root/root"},
        {"/usr/share/doc/mouldmonitor/copyright", "-rw-r--r-- root/root"},
        {"/usr/share/doc/mouldmonitor/changelog.gz", "-rw-r--r-- root/root"},
    };
    for (const auto& e : expected) {
        // value() gives an empty string for a path the package does not hold, so a missing file
        // fails here just like a wrong mode or owner.
        EXPECT_EQ(contents.value(QLatin1String(e.path)), QLatin1String(e.mode)) << e.path;
    }
    // Every file of the build's factory folder.
    const QString factory = QStringLiteral(MM_BINARY_DIR "/factory");
    // QDir::Hidden brings in dot files too, which the iterator would otherwise skip.
    QDirIterator files(factory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int factoryFiles = 0;
    while (files.hasNext()) {
        const QString relative = QDir(factory).relativeFilePath(files.next());
        EXPECT_TRUE(
            contents.contains(QStringLiteral("/usr/share/mouldmonitor/factory/") + relative))
            << relative.toStdString();
        ++factoryFiles;
    }
    // An empty or missing factory folder would let the loop above pass without checking anything;
    // at least six files must have been seen.
    EXPECT_GT(factoryFiles, 5);
    // Never the working directory, never the test tools.
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        // The listing holds directories as well, so even an empty directory below /var would be
        // refused here.
        EXPECT_FALSE(it.key().startsWith(QLatin1String("/var/"))) << it.key().toStdString();
        EXPECT_FALSE(it.key().endsWith(QLatin1String("/ioboard-sim"))) << it.key().toStdString();
        // The leading blank makes the whole owner field match, not just its end.
        EXPECT_TRUE(it.value().endsWith(QLatin1String(" root/root"))) << it.key().toStdString();
    }
}

TEST_F(PackageTest, ControlFieldsAndMaintainerScripts) {
    // Asked for several fields, dpkg-deb prints "Name: value" lines. The line break in the
    // expected texts ends the value, so that version 1.2 is not found in 1.20.
    const ToolRun fields = RunTool(
        QStringLiteral("dpkg-deb"),
        {QStringLiteral("-f"), PackagePath(), QStringLiteral("Package"), QStringLiteral("Version"),
         QStringLiteral("Architecture"), QStringLiteral("Depends")});
    ASSERT_EQ(fields.exitCode, 0) << fields.output.constData();
    const QString text = QString::fromUtf8(fields.output);
    EXPECT_TRUE(text.contains(QStringLiteral("Package: mouldmonitor\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Version: %1\n").arg(QLatin1String(kProgramVersion))));
    EXPECT_TRUE(text.contains(QStringLiteral("Architecture: amd64\n")));
    // From the binaries (shlibdeps) and the runtime tools named by hand.
    for (const char* dependency :
         {"libqt5core5a", "libsystemd0", "libgoogle-glog", "libopencv-core", "libqt5sql5-sqlite",
          "libqt5svg5", "xinit", "xauth", "adduser"}) {
        // Only the name is looked for, so a version condition that follows it does not matter.
        EXPECT_TRUE(text.contains(QLatin1String(dependency))) << dependency;
    }

    QTemporaryDir control;
    ASSERT_TRUE(control.isValid());
    ASSERT_EQ(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), PackagePath(),
                                                   control.filePath(QStringLiteral("DEBIAN"))})
                  .exitCode,
              0);
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        const QFileInfo info(control.filePath(QStringLiteral("DEBIAN/")) + QLatin1String(script));
        // dpkg runs these scripts as programs. A script missing from the package fails here too,
        // since isExecutable() is false for a file that does not exist.
        EXPECT_TRUE(info.isExecutable()) << script;
    }
}

// The working directory is laid out from the factory folder on the first start only: what the
// monitor changed or removed afterwards stays so at every later start.
TEST(PackagedWorkDir, LaidOutFromTheFactoryFolderOnTheFirstStartOnly) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString factory = QStringLiteral(MM_BINARY_DIR "/factory");
    const QString dir = tmp.filePath(QStringLiteral("var-lib-mouldmonitor"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString prepare = SourcePath(QStringLiteral("packaging/prepare-workdir"));

    // The script takes the source first and the target second; the target directory already exists
    // at this point.
    ASSERT_EQ(RunTool(prepare, {factory, dir}).exitCode, 0);
    QDirIterator files(factory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = QDir(factory).relativeFilePath(files.next());
        // Compares sizes, not contents. A file that was not copied has size 0 and so fails for
        // every factory file that is not empty.
        EXPECT_EQ(QFileInfo(dir + QLatin1Char('/') + relative).size(), files.fileInfo().size())
            << relative.toStdString();
    }

    // One file is overwritten and one removed, because a second layout could go wrong in two ways:
    // by replacing a changed file or by bringing a deleted one back.
    QFile param(dir + QStringLiteral("/PARAM.db"));
    ASSERT_TRUE(param.open(QIODevice::WriteOnly | QIODevice::Truncate));
    param.write("changed by the monitor");
    param.close();
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/SN.db")));

    // The later start must succeed too, although there is nothing for it to lay out.
    ASSERT_EQ(RunTool(prepare, {factory, dir}).exitCode, 0);
    ASSERT_TRUE(param.open(QIODevice::ReadOnly));
    EXPECT_EQ(param.readAll(), QByteArray("changed by the monitor"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/SN.db")));
}
