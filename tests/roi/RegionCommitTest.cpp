/*
 * Exercises KeepRegionChanges, which carries edits from a working region table into the committed
 * one, against an SQLite file in a temporary directory. The fixture saves one rectangle and copies
 * it to the working table, so both start out equal to the stored rows. A test edits the working
 * copy, calls keep(), then looks at the outcome, the two tables, the rows and the record texts the
 * callback gathered.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "roi/RegionChangeRecords.h"
#include "roi/RegionCommit.h"
#include "roi/RoiRect.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

class KeepRegions : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt registers connections by name across the whole process, so a fresh name keeps one
        // test's connection from replacing another's.
        m_name = QUuid::createUuid().toString();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("PARAM.db")));
        ASSERT_TRUE(m_db.open());
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table cammer0 (name text, value text)")));
        committed.AddRegion(0, std::make_unique<RoiRect>(QRect(10, 10, 50, 50)), kFuncDefect, 3, 25,
                            100);
        ASSERT_TRUE(committed.Save(m_db));
        working = committed;
    }
    void TearDown() override {
        m_db.close();
        // No handle may still refer to the connection when it is removed, so the member is reset
        // first; the queries are locals and already gone.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns a null string both for a missing row and for a failed query.
    QString row(const QString& name) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("select value from cammer0 where name=?"));
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    KeepOutcome keep(DetectionPairing pairing = DetectionPairing::None) {
        return KeepRegionChanges(committed, working, {0, 1}, false, pairing, m_db,
                                 [this](const QString& text) { records << text; });
    }

    TempWorkDir m_dir;
    QString m_name;
    QSqlDatabase m_db;
    CameraRegionTable committed{0};
    CameraRegionTable working{0};
    QStringList records;
};

TEST_F(KeepRegions, NothingChangedWritesNothing) {
    EXPECT_EQ(keep(), KeepOutcome::Unchanged);
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(KeepRegions, KeptChangesReachTheTableAndTheRecords) {
    working.paramB[0][0] = 30;
    working.AddRegion(0, std::make_unique<RoiRect>(QRect(100, 100, 40, 40)), kFuncSpot, 12800, 80,
                      500);
    ASSERT_EQ(keep(), KeepOutcome::Saved);
    EXPECT_EQ(records.size(), 2);
    EXPECT_TRUE(committed.SameAs(working));
    // Reading into a fresh table shows that the rows themselves hold the edits, not just the
    // objects in memory.
    CameraRegionTable loaded(0);
    loaded.Load(kW, kH, m_db);
    EXPECT_TRUE(loaded.SameAs(committed));
    EXPECT_EQ(loaded.paramB[0][0], 30);
    EXPECT_FALSE(row(QStringLiteral("ROI0-1")).isEmpty());
}

TEST_F(KeepRegions, PairingCopiesTheProductRegionsOntoTheMould) {
    working.paramB[0][0] = 31;
    ASSERT_EQ(keep(DetectionPairing::ProductToMould), KeepOutcome::Saved);
    ASSERT_EQ(committed.RegionCount(1), 1);
    EXPECT_EQ(committed.paramB[1][0], 31);
    EXPECT_TRUE(committed.Region(1, 0)->sameAs(*committed.Region(0, 0)));
    // The pairing also changes the working copy, so it does not differ from what was just saved.
    EXPECT_TRUE(working.SameAs(committed));
}

// A write that fails half-way leaves the table, the committed regions and the records as they
// were, and the working copy for another try.
TEST_F(KeepRegions, AFailedWriteCommitsNothing) {
    const QString before = row(QStringLiteral("ROI0-0"));
    QSqlQuery q(m_db);
    // The trigger refuses just the second region's row. The first region's row could still be
    // written, so finding it unchanged afterwards shows the save is undone as a whole.
    ASSERT_TRUE(q.exec(
        QStringLiteral("create trigger refuse before insert on cammer0 when new.name = 'ROI0-1' "
                       "begin select raise(abort, 'disk full'); end")));
    working.paramB[0][0] = 40;
    working.AddRegion(0, std::make_unique<RoiRect>(QRect(100, 100, 40, 40)), kFuncDefect, 3, 25,
                      100);
    const CameraRegionTable edited(working);
    EXPECT_EQ(keep(), KeepOutcome::SaveFailed);
    EXPECT_EQ(row(QStringLiteral("ROI0-0")), before);
    EXPECT_EQ(committed.paramB[0][0], 25);
    EXPECT_EQ(committed.RegionCount(0), 1);
    EXPECT_TRUE(working.SameAs(edited));
    EXPECT_TRUE(records.isEmpty());
}

}  // namespace
