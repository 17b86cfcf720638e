/*
 * Checks the hourly OK and NG counts, their storage in ResStatistics.db and the change of day at
 * midnight. Each test works in its own temporary folder and passes the current time into the
 * calls, so results do not depend on the clock. A counter must be loaded before it counts: loading
 * takes the day's start from restime.txt, or sets a default, and opens the database. The midnight
 * tests then call the rollover check and look at the files, the counter and the attached result
 * store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "StatsTestUtil.h"
#include "stats/HourlyResultCounter.h"
#include "stats/ResultStore.h"
#include "support/TestSupport.h"

namespace {

const QDate kDay(2026, 5, 20);

// The file holds seconds since the epoch as text. A file that cannot be opened gives -1, which
// matches no start time used here.
qint64 ReadRestime(const TempWorkDir& dir) {
    QFile file(dir.filePath("restime.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return file.readAll().trimmed().toLongLong();
}

// The assertion leaves this helper alone, not the calling test. The file closes on return, so the
// text is on disk before a counter loads it.
void WriteRestime(const TempWorkDir& dir, const QDateTime& start) {
    QFile file(dir.filePath("restime.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(start.toSecsSinceEpoch()));
}

// The counting day begins at 08:00, so 07:59 still belongs to the start of the day before, while
// 08:00 itself opens the new one.
struct DayStartCase {
    QTime now;
    int dayOffset;  // day of the 08:00 start relative to now's date
};

class DayStart : public ::testing::TestWithParam<DayStartCase> {};

TEST_P(DayStart, DefaultsToEightOClockWhenRestimeIsMissing) {
    TempWorkDir dir;
    HourlyResultCounter counter(2, 2, nullptr, dir.path());
    ASSERT_TRUE(counter.Load(QDateTime(kDay, GetParam().now)));
    const QDateTime expected(kDay.addDays(GetParam().dayOffset), QTime(8, 0));
    EXPECT_EQ(counter.DayStart(), expected);
    // The default is also written to the file, so the next load finds it.
    EXPECT_EQ(ReadRestime(dir), expected.toSecsSinceEpoch());
}

INSTANTIATE_TEST_SUITE_P(Cases, DayStart,
                         ::testing::Values(DayStartCase{QTime(7, 59), -1},
                                           DayStartCase{QTime(8, 0), 0},
                                           DayStartCase{QTime(20, 0), 0}));

TEST(HourlyCounter, LoadCreatesTheDatabaseWithItsTables) {
    TempWorkDir dir;
    HourlyResultCounter counter(2, 2, nullptr, dir.path());
    ASSERT_TRUE(counter.Load(QDateTime(kDay, QTime(9, 0))));
    const QString db = dir.filePath("ResStatistics.db");
    EXPECT_EQ(QueryColumn(db, "select count(*) from res_report"), QStringList{"0"});
    // 72 is 8 * 9, which fits names from C0_D0 to C7_D8, although the counter is made for 2 and 2.
    EXPECT_EQ(QueryColumn(db, "select count(*) from resstatistics"), QStringList{"72"});
    EXPECT_EQ(QueryColumn(db, "select value1 from resstatistics where name = 'C7_D8'"),
              QStringList{QString("0 ").repeated(24)});
}

TEST(HourlyCounter, LoadFailsWhenTheDatabaseCannotBeOpened) {
    TempWorkDir dir;
    // A folder under the database's name makes opening it fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ResStatistics.db"));
    HourlyResultCounter counter(1, 2, nullptr, dir.path());
    EXPECT_FALSE(counter.Load(QDateTime(kDay, QTime(9, 0))));
}

TEST(HourlyCounter, CountsPerHourAndCameraTotalAreStoredAndReadBack) {
    TempWorkDir dir;
    WriteRestime(dir, QDateTime(kDay, QTime(8, 0)));
    const QDateTime now(kDay, QTime(9, 30));
    {
        HourlyResultCounter counter(2, 2, nullptr, dir.path());
        ASSERT_TRUE(counter.Load(now));
        // The arguments are hour, OK or NG, camera and detection. The hour comes from the first
        // one, not from now: the last call counts in hour 23 at 09:30.
        counter.CountHour(9, true, 0, 1, now);
        counter.CountHour(9, false, 0, 0, now);
        counter.CountHour(9, false, 0, 0, now);
        counter.CountHour(23, true, 1, 0, now);
        // Index 8 is the camera's total over its detections: one OK from detection 1 and two NG
        // from detection 0.
        EXPECT_EQ(counter.OkCount(0, 8, 9), 1);
        EXPECT_EQ(counter.NgCount(0, 8, 9), 2);
    }
    const QString db = dir.filePath("ResStatistics.db");
    // A row stores 24 numbers, each followed by a space, one per hour: 9 zeros, the 2 for hour 9,
    // then 14 zeros. value1 holds OK counts and value2 NG counts.
    QString expected = QString("0 ").repeated(9) + "2 " + QString("0 ").repeated(14);
    EXPECT_EQ(QueryColumn(db, "select value2 from resstatistics where name = 'C0_D0'"),
              QStringList{expected});
    EXPECT_EQ(QueryColumn(db, "select value2 from resstatistics where name = 'C0_D8'"),
              QStringList{expected});
    EXPECT_EQ(QueryColumn(db, "select value1 from resstatistics where name = 'C1_D8'"),
              QStringList{QString("0 ").repeated(23) + "1 "});

    // A fresh counter has to get the numbers from the database, since the first one is gone.
    HourlyResultCounter again(2, 2, nullptr, dir.path());
    ASSERT_TRUE(again.Load(now));
    EXPECT_EQ(again.OkCount(0, 1, 9), 1);
    EXPECT_EQ(again.NgCount(0, 0, 9), 2);
    EXPECT_EQ(again.OkCount(1, 0, 23), 1);
}

TEST(HourlyCounter, MidnightMovesTheDayAwayAndStartsAnEmptyOne) {
    TempWorkDir dir;
    const QDate yesterday = kDay.addDays(-1);
    WriteRestime(dir, QDateTime(yesterday, QTime(8, 0)));
    SeedDatabase(dir.filePath("ResStatistics.db"),
                 {MakeRecord(0, 0, QDateTime(yesterday, QTime(23, 0)), {{0, 1, 0, 100, 3}}, {1})});
    // Declared before the counter that gets its address, so it is destroyed after it.
    ResultStore data(dir.path(), false);
    data.Record(MakeRecord(0, 1, QDateTime(yesterday, QTime(23, 50)), {{9, 90, 80, 120, 90}}, {1}));
    HourlyResultCounter counter(1, 2, &data, dir.path());
    ASSERT_TRUE(counter.Load(QDateTime(yesterday, QTime(23, 55))));
    counter.CountHour(23, true, 0, 0, QDateTime(yesterday, QTime(23, 56)));

    EXPECT_TRUE(counter.CheckDayRollover(QDateTime(kDay, QTime(0, 0, 5))));
    const QString moved = dir.filePath("ResStatistics/2026-05-19.db");
    // One row was seeded and one came through the store, so the store's record must reach the old
    // database before that file is moved.
    EXPECT_EQ(QueryColumn(moved, "select count(*) from res_report"), QStringList{"2"});
    EXPECT_EQ(QueryColumn(dir.filePath("ResStatistics.db"), "select count(*) from res_report"),
              QStringList{"0"});
    EXPECT_EQ(QueryColumn(dir.filePath("ResStatistics.db"),
                          "select value1 from resstatistics where name = 'C0_D0'"),
              QStringList{QString("0 ").repeated(24)});
    EXPECT_EQ(counter.OkCount(0, 0, 23), 0);
    // The start is already 08:00 of the new day, although it is only just past midnight. A load
    // without restime.txt at this time would choose the previous day's 08:00.
    EXPECT_EQ(counter.DayStart(), QDateTime(kDay, QTime(8, 0)));
    EXPECT_EQ(ReadRestime(dir), QDateTime(kDay, QTime(8, 0)).toSecsSinceEpoch());
    EXPECT_TRUE(data.DayMap().isEmpty());
    EXPECT_TRUE(data.LiveSeries().isEmpty());

    // The new start has the same date as now, so the second check finds nothing to do.
    EXPECT_FALSE(counter.CheckDayRollover(QDateTime(kDay, QTime(0, 10))));
}

TEST(HourlyCounter, FailedRenameKeepsTheDatabase) {
    TempWorkDir dir;
    const QDate yesterday = kDay.addDays(-1);
    WriteRestime(dir, QDateTime(yesterday, QTime(8, 0)));
    SeedDatabase(dir.filePath("ResStatistics.db"),
                 {MakeRecord(0, 0, QDateTime(yesterday, QTime(9, 0)), {{0, 1, 0, 100, 3}}, {1})});
    QDir(dir.path()).mkpath("ResStatistics/2026-05-19.db");  // a folder in the way
    HourlyResultCounter counter(1, 2, nullptr, dir.path());
    ASSERT_TRUE(counter.Load(QDateTime(kDay, QTime(0, 0, 1))));
    // False stands both for no change of day and for a failed move. Here the row stays in the live
    // database, yet the day start still advances.
    EXPECT_FALSE(counter.CheckDayRollover(QDateTime(kDay, QTime(0, 0, 2))));
    EXPECT_EQ(QueryColumn(dir.filePath("ResStatistics.db"), "select count(*) from res_report"),
              QStringList{"1"});
    EXPECT_EQ(counter.DayStart(), QDateTime(kDay, QTime(8, 0)));
}

}  // namespace
