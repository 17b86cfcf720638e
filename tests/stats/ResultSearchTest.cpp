/*
 * Checks how stored results are counted and read across several day files, using the five fixture
 * days written into a temporary directory. A table of filters compares CountResults with totals
 * counted by hand; other tests check the bins, the agreement of Recount with a binned search map,
 * and the temperature history. Two more disturb a search, one by locking a day file and one by
 * cancelling from the test thread. kToday is passed in throughout because the fixture keeps that
 * day in ResStatistics.db and the earlier ones in dated files.
 */
#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSqlQuery>

#include "SearchFixture.h"
#include "stats/ResultSearch.h"
#include "stats/ResultStore.h"
#include "support/WaitFor.h"

using namespace search_fixture;

namespace {

// One filter and what it must give. ngTotal is a part of total; skipped names days whose file
// could not be read, missing names days that have no file.
struct TotalsCase {
    const char* name;
    StatFilter filter;
    int total;
    int ngTotal;
    QStringList skipped;
    QStringList missing;
};

class SearchTotals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(SearchTotals, CountOneResultPerCycle) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    const TotalsCase& c = GetParam();
    const StatResult r = CountResults(dir.path(), kToday, c.filter);
    EXPECT_EQ(r.total, c.total);
    EXPECT_EQ(r.ngTotal, c.ngTotal);
    EXPECT_EQ(r.report.skippedDays, c.skipped);
    // A missing day is only listed: unlike a skipped day it leaves the report complete, as the
    // case onlyTheMissingDay shows.
    EXPECT_EQ(r.report.missingDays, c.missing);
    // A total without a day that exists is never complete.
    EXPECT_EQ(r.report.isComplete(), c.skipped.isEmpty());
    EXPECT_EQ(r.isEmpty(), c.total == 0);
}

const QDateTime kEvening = At(13, 22, 0);
const QDateTime kNight = At(14, 2, 0);
const QDateTime kFirst = At(10, 0, 0);
// The last millisecond of 03-14, so the range takes in the whole day.
const QDateTime kLast = At(14, 23, 59, 59, 999);
const QStringList kDamaged{"2026-03-11"};
const QStringList kMissing{"2026-03-12"};

// Cycles are counted, not rows. From 22:00 to 02:00 there are three: 23:59:59.500 (NG),
// 00:00:00.200 (OK) and 01:30 (NG), hence 3 and 2. Camera 1 took part in the first two only and
// was OK in both, hence 2 and 0. The case names become test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Filters, SearchTotals,
    ::testing::Values(
        TotalsCase{"acrossMidnight", Range(kEvening, kNight), 3, 2, {}, {}},
        TotalsCase{"acrossMidnightCamera0", Range(kEvening, kNight, 0), 3, 2, {}, {}},
        TotalsCase{"acrossMidnightCamera1", Range(kEvening, kNight, 1), 2, 0, {}, {}},
        TotalsCase{"acrossMidnightRegion0", Range(kEvening, kNight, -1, -1, 0), 3, 2, {}, {}},
        TotalsCase{"acrossMidnightRegion1", Range(kEvening, kNight, -1, -1, 1), 3, 0, {}, {}},
        TotalsCase{"eveningOnly", Range(At(13, 20, 0), At(13, 23, 59, 59, 999)), 2, 2, {}, {}},
        TotalsCase{"allDays", Range(kFirst, kLast), 6, 4, kDamaged, kMissing},
        TotalsCase{"allDaysRegion12", Range(kFirst, kLast, -1, -1, 12), 1, 1, kDamaged, kMissing},
        TotalsCase{"allDaysCamera1Detection1", Range(kFirst, kLast, 1, 1), 1, 1, kDamaged,
                   kMissing},
        TotalsCase{"allDaysDetection1", Range(kFirst, kLast, -1, 1), 2, 1, kDamaged, kMissing},
        TotalsCase{"noResults", Range(At(14, 5, 0), At(14, 6, 0)), 0, 0, {}, {}},
        TotalsCase{"onlyTheDamagedDay", Range(At(11, 0, 0), At(11, 23, 0)), 0, 0, kDamaged, {}},
        TotalsCase{"onlyTheMissingDay", Range(At(12, 0, 0), At(12, 23, 0)), 0, 0, {}, kMissing}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return std::string(info.param.name); });

TEST(SearchTotals, CyclesLandInTheirBinsAcrossMidnight) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    const StatResult r = CountResults(dir.path(), kToday, Range(kEvening, kNight));
    EXPECT_EQ(r.binStart, (QStringList{"03-13 22:00:00", "03-13 23:00:00", "03-14 00:00:00",
                                       "03-14 01:00:00"}));
    // The cycles at 23:59:59.500 and 00:00:00.200 are 700 ms apart but fall into the second and
    // third bins. The fourth holds 01:30, where the NG of the second run outweighs the OK of the
    // first.
    EXPECT_EQ(r.okCounts, (QVector<int>{0, 0, 1, 0}));
    EXPECT_EQ(r.ngCounts, (QVector<int>{0, 1, 0, 1}));
    EXPECT_NEAR(r.ngRate, 200.0 / 3.0, 1e-9);
}

// The SQL count and the map count of the same rows agree (the dialog's recount of the day map
// and its search must show the same numbers).
TEST(SearchTotals, AgreeWithBinningTheSearchMap) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    ResultStore data(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    for (int region : {-1, 0, 1, 12}) {
        for (int camera : {-1, 0, 1}) {
            // The range starts on 03-12, after the damaged day, so both counts work on the same
            // readable rows.
            const StatFilter filter = Range(At(12, 0, 0), kLast, camera, -1, region);
            data.SetFilter(filter);
            const StatResult sql = data.Recount();
            StatResult map = BinResults(
                [&] {
                    ResultMap all;
                    ResultStore reader(dir.path(), false, nullptr,
                                       [] { return QDateTime(kToday, QTime(12, 0)); });
                    bool done = false;
                    QObject::connect(&reader, &ResultStore::readResFinished, [&] { done = true; });
                    reader.SetFilter(filter);
                    reader.StartSearch();
                    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and
                    // this lambda must return a map.
                    EXPECT_TRUE(WaitFor([&] { return done; }));
                    all = reader.SearchMap();
                    return all;
                }(),
                filter);
            EXPECT_EQ(sql.total, map.total) << camera << " " << region;
            EXPECT_EQ(sql.ngTotal, map.ngTotal) << camera << " " << region;
            EXPECT_EQ(sql.okCounts, map.okCounts) << camera << " " << region;
        }
    }
}

// Another connection holds the day file in an exclusive transaction: the search waits its
// short while, then skips the day and says so.
TEST(SearchTotals, ALockedDayIsSkipped) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    ResultDb::ScopedConnection holder(QStringLiteral("testLock"), DayFile(dir.path(), 10), false);
    ASSERT_TRUE(holder.isOpen());
    QSqlQuery lock(holder.db());
    // SQLite takes the exclusive lock at once here, without waiting for a first write, so the
    // search below finds the file already blocked.
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    SearchControl control;
    // A short wait keeps the test quick, as the lock is not released until the search has given
    // up.
    control.busyTimeoutMs = 50;
    const StatResult r =
        CountResults(dir.path(), kToday, Range(At(10, 0, 0), At(10, 23, 0)), control);
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.report.skippedDays, QStringList{"2026-03-10"});
    EXPECT_FALSE(r.report.isComplete());
    ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    // With the lock gone the same range gives its one cycle, 12:00, so the zero above came from
    // the lock and not from the data.
    EXPECT_EQ(CountResults(dir.path(), kToday, Range(At(10, 0, 0), At(10, 23, 0))).total, 1);
}

TEST(SearchTotals, TemperatureHistorySkipsTheDamagedDay) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    SearchReport report;
    const TempSeries series =
        ReadTemperatureHistory(dir.path(), kToday, Range(kFirst, kLast), {}, &report);
    // The fixture has a single detail that starts with 9, camera 1, detection 0, region 0 at
    // 00:00:00.200 today, so one series is expected although the range covers five days.
    ASSERT_EQ(series.keys(), QStringList{"C:1_D:0_F:0"});
    EXPECT_EQ(series.first().first().temperature, 85);
    EXPECT_EQ(report.skippedDays, kDamaged);
}

// The worker runs the search; the screen cancels it while it runs. The worker is held on its
// first progress report until the cancel has been asked for, so the cancel always lands mid-way.
TEST(SearchTotals, ARunningSearchCanBeCancelled) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    ResultStore data(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    // The two semaphores form a handshake: the worker releases reached and then blocks on proceed,
    // while the test waits for reached, cancels, and only then releases proceed.
    QSemaphore reached;
    QSemaphore proceed;
    // Atomic because the worker increments it while the test thread reads it.
    std::atomic<int> reports{0};
    QObject::connect(
        &data, &ResultStore::searchProgress, &data,
        [&](int, int) {
            // The direct connection runs this in the thread that emits, so waiting here holds the
            // search itself. Only the first report waits; later ones, including those of the
            // second search, pass through. The timeout keeps a failed test from hanging.
            if (reports.fetch_add(1) == 0) {
                reached.release();
                proceed.tryAcquire(1, kWaitForDefaultMs);
            }
        },
        Qt::DirectConnection);
    bool finished = false;
    QObject::connect(&data, &ResultStore::readResFinished, [&] { finished = true; });
    data.SetFilter(Range(kFirst, kLast));
    ASSERT_TRUE(data.StartSearch());
    ASSERT_TRUE(reached.tryAcquire(1, kWaitForDefaultMs));
    EXPECT_TRUE(data.IsSearching());
    data.CancelSearch();
    proceed.release();
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    StatResult r = data.Result();
    EXPECT_TRUE(r.report.cancelled);
    EXPECT_FALSE(r.report.isComplete());
    EXPECT_EQ(r.total, 0);
    // The cancel is noticed before a second report is sent.
    EXPECT_EQ(reports.load(), 1);

    // The next search runs to the end.
    finished = false;
    // StartSearch must return true below, so the test waits until the cancelled search is really
    // over and does not rely on the finished signal alone.
    ASSERT_TRUE(WaitFor([&] { return !data.IsSearching(); }));
    ASSERT_TRUE(data.StartSearch());
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    r = data.Result();
    EXPECT_FALSE(r.report.cancelled);
    EXPECT_EQ(r.total, 6);
    // One report for each day from 03-10 to 03-14, the damaged and the missing day included, on
    // top of the one from the cancelled search.
    EXPECT_EQ(reports.load(), 1 + 5);
}

}  // namespace
