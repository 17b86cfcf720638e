/*
 * Starts the monitor from parameter databases prepared on disk and checks what the core and the
 * main window make of them. The fixture lays down the factory group before each test. One test
 * leaves the working directory without its own PARAM.db and runs detection ticks; the other edits
 * a copy through a separate SQLite connection before any core exists. Both then read the RECORD
 * table through the connection the application itself uses, so the databases are closed at the end
 * of each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "io/ControlPort.h"
#include "io/IOWords.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/SystemParams.h"
#include "support/TestSupport.h"
#include "ui/main/MainWindow.h"

namespace {

// A working directory holding only the factory group, as after a damaged or lost installation.
class MainWindowParams : public ::testing::Test {
  protected:
    void SetUp() override {
        QDir().mkpath(QStringLiteral("paraGroup/default"));
        for (const char* file : {"PARAM.db", "SN.db"}) {
            const QString relative = QStringLiteral("paraGroup/default/") + QLatin1String(file);
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), relative));
        }
    }
    // Runs after the test body's core and window are gone, but before the dir member is destroyed,
    // so the database files are closed while their directory still exists.
    void TearDown() override {
        OperationRecords::Instance().Close();
        CloseParamDatabase();
        CloseSerialDatabase();
    }
    TempCurrentDir dir;
};

}  // namespace

// A lost PARAM.db is replaced by the factory copy, whose tables hold no region: every verdict
// would be OK. The monitor starts stopped, holds the clamp and says why until the operator
// starts detection by hand.
TEST_F(MainWindowParams, FactoryParametersHoldTheClampUntilStartedByHand) {
    MonitorCore core;
    MainWindow window(core);
    DetectionController* cycle = core.cycle();
    ASSERT_NE(cycle, nullptr);
    const QLabel* warning = window.findChild<QLabel*>(QStringLiteral("WarningBox"));
    ASSERT_NE(warning, nullptr);
    // Flips the inactive level of output 0: an inactive level of 0 gives 1 here, and 1 gives 0.
    // The loop compares this with bit 0 of the published word.
    const int clampHeld = 1 ^ core.params().output_inactive_level[0];
    // Several ticks show that running the cycle does not by itself leave the stopped state or drop
    // the warning.
    for (int tick = 0; tick < 3; ++tick) {
        cycle->Run();
        EXPECT_EQ(cycle->runState(), RunState::Stopped);
        EXPECT_EQ(core.port()->words().publishedOutput() & 1, clampHeld);
        EXPECT_FALSE(warning->isHidden());
        EXPECT_EQ(warning->text(), UiText(641));
    }
    QSqlQuery query(QSqlDatabase::database(QLatin1String(OperationRecords::kConnection)));
    ASSERT_TRUE(query.exec(QStringLiteral("select remarks from RECORD")));
    QStringList remarks;
    while (query.next()) {
        remarks << query.value(0).toString();
    }
    EXPECT_TRUE(remarks.contains(UiText(641)));

    cycle->start();
    EXPECT_EQ(cycle->runState(), RunState::Detecting);
    EXPECT_TRUE(warning->isHidden());
}

TEST_F(MainWindowParams, TimesRestartCopiesAndRecordsComeFromTheParameters) {
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "prepare");
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(
            QStringLiteral("update sysparam set value='0 10 3 50 5 5 0 0 0 0 0 0 1 0 100 45 12 60' "
                           "where name='system2'")));
        ASSERT_TRUE(query.exec(QStringLiteral(
            "update sysparam set value='0 0 1 1 0 1 0 0 120 0 0' where name='system3'")));
        ASSERT_TRUE(query.exec(
            QStringLiteral("update sysparam set value='3 1 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0' "
                           "where name='system7'")));
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery still using a connection when it is removed; the block
    // above ends their lifetimes first.
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));

    MonitorCore core;
    MainWindow window(core);
    EXPECT_EQ(window.AutoLogoutSeconds(), 120);
    EXPECT_EQ(window.ScreenOffSeconds(), 45);
    // The timer counts in milliseconds: the 45 written to system2 becomes 45 * 1000 = 45000.
    EXPECT_EQ(window.screenOffTimer()->interval(), 45000);
    EXPECT_EQ(g_languageIndex, 1);
    EXPECT_EQ(core.restart().ioPortNumber, 3);
    EXPECT_TRUE(core.restart().colourCamera);
    EXPECT_FALSE(core.restart().lensOptimisation);
    EXPECT_EQ(core.restart().ngImageRecords, 50);

    // Level 2 is recorded as "Advanced" and level 0 as "Unlogged". Dropping the level between the
    // two records shows that each keeps the level in force when it was written.
    window.setUserLevel(2);
    window.InsertRecord(QStringLiteral("service change"));
    window.setUserLevel(0);
    RecordOperation(QStringLiteral("from the core"));
    QSqlQuery query(QSqlDatabase::database(QLatin1String(OperationRecords::kConnection)));
    ASSERT_TRUE(
        query.exec(QStringLiteral("select recordpassword, remarks from RECORD order by rowid")));
    QStringList rows;
    while (query.next()) {
        rows << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString();
    }
    // The camera start-up says that simulated cameras are in use and ends with the ready record
    // (two simulated cameras here).
    EXPECT_EQ(rows.value(1), QStringLiteral("Unlogged|") + UiText(760));
    EXPECT_EQ(rows.value(2), QStringLiteral("Unlogged|The system is ready with 2 cameras"));
    // Comparing the whole remainder from the fourth row on also fails on an extra or missing
    // record.
    EXPECT_EQ(rows.mid(3), QStringList({QStringLiteral("Advanced|service change"),
                                        QStringLiteral("Unlogged|from the core")}));
    // The language index is a global that outlives this window, so it goes back to 0 for later
    // tests in the same process.
    g_languageIndex = 0;
}
