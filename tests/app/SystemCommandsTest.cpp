/*
 * Checks that dry run records commands instead of executing them, that the backlight writes to its
 * configured file, and that deploy settings fall back to defaults. The settings and the recorded
 * list are shared by the whole process, so a test clears what it counts and puts back what it
 * changes.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/DeploySettings.h"
#include "app/SystemCommands.h"
#include "support/TestSupport.h"

TEST(SystemCommands, DryRunRecordsAndRunsNothing) {
    TempWorkDir dir;
    // Commands recorded by earlier tests would otherwise spoil the count of three and the
    // positions checked below.
    SystemCommands::ClearRecorded();
    const auto result =
        SystemCommands::Run(QStringLiteral("touch"), {dir.filePath("should-not-exist")}, 1000);
    SystemCommands::Reboot();
    SystemCommands::PowerOff();
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(QFile::exists(dir.filePath("should-not-exist")));
    const QStringList recorded = SystemCommands::Recorded();
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_TRUE(recorded[0].startsWith(QLatin1String("touch ")));
    EXPECT_EQ(recorded[1], QStringLiteral("reboot"));
    EXPECT_EQ(recorded[2], QStringLiteral("init 0"));
}

TEST(SystemCommands, BacklightWritesTheConfiguredPowerFileOnly) {
    TempWorkDir dir;
    const QString powerFile = dir.filePath("bl_power");
    {
        // The file has to exist beforehand, because a control file that is absent is not created.
        QFile f(powerFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Dry run is switched off so that the write really reaches the file: "1" turns the light off
    // and "0" turns it on.
    DeploySettings::Set(QStringLiteral("system/dry_run"), false);
    DeploySettings::Set(QStringLiteral("backlight/power_file"), powerFile);
    SystemCommands::SetBacklight(false);
    QFile f(powerFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1"));
    f.close();
    SystemCommands::SetBacklight(true);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0"));

    // A panel without that device: nothing is created or written.
    DeploySettings::Set(QStringLiteral("backlight/power_file"), dir.filePath("absent/bl_power"));
    EXPECT_FALSE(SystemCommands::WriteControlFile(dir.filePath("absent/bl_power"), "1"));
    EXPECT_FALSE(QFile::exists(dir.filePath("absent/bl_power")));
    // Tests that run later in this process count on dry run to keep commands from being executed.
    DeploySettings::Set(QStringLiteral("system/dry_run"), true);
}

TEST(DeploySettings, FileValuesAndDefaults) {
    TempWorkDir dir;
    {
        QFile f(dir.filePath("deploy.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nunattended=true\n[io]\ndevice=/dev/ttyUSB%1\n");
    }
    DeploySettings::Load(dir.filePath("deploy.ini"));
    EXPECT_TRUE(DeploySettings::Unattended());
    EXPECT_FALSE(DeploySettings::DryRun());
    EXPECT_EQ(DeploySettings::Value("io/device").toString(), QStringLiteral("/dev/ttyUSB%1"));
    EXPECT_EQ(DeploySettings::Value("update/url", "none").toString(), QStringLiteral("none"));

    // Loading an absent file must also drop the earlier values: unattended was true a moment ago
    // and is now false.
    DeploySettings::Load(dir.filePath("missing.ini"));
    EXPECT_FALSE(DeploySettings::Unattended());
    EXPECT_FALSE(DeploySettings::DryRun());
    // Dry run is off after both loads, so test mode is entered before another test runs.
    EnterTestMode();
}
