/*
 * Checks ResultStore from both ends: what Record writes to the database, the day map and the live
 * series, and what the start-up load, a search and Recount read back. Most tests seed or record
 * rows in a temporary directory, set a filter and wait for a signal or state, because loading and
 * searching finish later than the call that starts them. QueryColumn looks into the file directly,
 * so the stored rows are checked apart from the store's own maps. The last test captures log
 * messages to show that a database without the report table causes no failed select.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include "StatsTestUtil.h"
#include "stats/ResultStore.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"

namespace {

// The store's day comes from its clock, fixed here on a day that is not the real one: a run
// across midnight changes nothing, and a store reading the real date would find no rows.
const QDate kToday(2026, 3, 14);

QDateTime Today(int hour, int minute = 0) {
    return QDateTime(kToday, QTime(hour, minute));
}

// Noon on kToday, well away from both ends of the day.
ResultStore::Clock FixedClock() {
    return [] { return QDateTime(kToday, QTime(12, 0)); };
}

TEST(ResultStore, OneRowPerJudgementWithJsonArrays) {
    TempWorkDir dir;
    ResultStore data(dir.path(), false, nullptr, FixedClock());
    const QDateTime round = Today(9, 15);
    // As the per-camera pipeline hands it over, in standard containers.
    data.Record(MakeResultRecord(1, 0, round, round.addMSecs(260),
                                 {{0, 121, 0, 800}, {1, 121, 0, 1600}, {9, 85, 80, 120, 90}},
                                 {0, 1, 1}, 0));
    const QString db = dir.filePath("ResStatistics.db");
    EXPECT_EQ(QueryColumn(db, "select roi_detail from res_report"),
              QStringList{"[[0,121,0,800],[1,121,0,1600],[9,85,80,120,90]]"});
    EXPECT_EQ(QueryColumn(db, "select roi_result from res_report"), QStringList{"[0,1,1]"});
    // QueryColumn returns only the first column, so the six fields are joined into one. In SQL a
    // NULL would make the whole joined text NULL, so this also shows that the description is
    // stored as an empty string.
    EXPECT_EQ(
        QueryColumn(db,
                    "select result || '|' || idx_camera || '|' || idx_detect || '|' || "
                    "description || '|' || roundstart || '|' || detectstart "
                    "from res_report"),
        QStringList{QStringLiteral("0|1|0||%1|%2")
                        .arg(FormatResultTime(round), FormatResultTime(round.addMSecs(260)))});

    // One record gives one map entry for each region: the three keys share the cycle start, camera
    // and detection and differ only in the last number.
    const ResultMap day = data.DayMap();
    ASSERT_EQ(day.size(), 3);
    EXPECT_EQ(day.value(ResultKey(FormatResultTime(round), 1, 0, 0)).result, 0);
    EXPECT_EQ(day.value(ResultKey(FormatResultTime(round), 1, 0, 2)).result, 1);

    const TempSeries live = data.LiveSeries();
    // Only the third detail starts with 9, so the one live series is for region 2. Its second
    // number, 85, becomes the temperature, and the point carries the detection's start
    // (09:15:00.260) in whole seconds, not the cycle's.
    ASSERT_EQ(live.keys(), QStringList{"C:1_D:0_F:2"});
    EXPECT_EQ(live.first().first().temperature, 85);
    EXPECT_EQ(live.first().first().seconds, round.addMSecs(260).toSecsSinceEpoch());
    // Taking the new points also removes them, so a second call gets none until more arrive.
    EXPECT_EQ(data.TakeNewPoints().size(), 1);
    EXPECT_TRUE(data.TakeNewPoints().isEmpty());
}

TEST(ResultStore, RepeatedDetectionInOneCycleReplacesItsDayEntries) {
    TempWorkDir dir;
    ResultStore data(dir.path(), false, nullptr, FixedClock());
    const QDateTime round = Today(9);
    data.Record(MakeRecord(0, 1, round, {{0, 5, 0, 100, 3}}, {0}));
    // Cycle start, camera and detection are the same as before, so the key is the same and result
    // 1 replaces 0 in the day map. The database keeps both rows, which is why the count below is
    // 2.
    data.Record(MakeRecord(0, 1, round, {{0, 0, 0, 100, 3}}, {1}));
    const ResultMap day = data.DayMap();
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day.first().result, 1);
    EXPECT_EQ(QueryColumn(dir.filePath("ResStatistics.db"), "select count(*) from res_report"),
              QStringList{"2"});
}

TEST(ResultStore, RowsWaitWhileTheDatabaseCannotBeOpened) {
    TempWorkDir dir;
    ResultStore data(dir.path(), false, nullptr, FixedClock());
    // A directory at the path of the database file makes opening fail, which stands for any time
    // the file cannot be used. It stays empty, as rmdir below needs.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ResStatistics.db"));
    data.Record(MakeRecord(0, 0, Today(9), {{0, 1, 0, 100, 3}}, {1}));
    EXPECT_EQ(data.PendingCount(), 1);
    ASSERT_TRUE(QDir(dir.path()).rmdir("ResStatistics.db"));
    // There is no separate retry to call: the next Record writes the waiting row together with its
    // own. Ordering by idx shows that the older row goes in first.
    data.Record(MakeRecord(0, 1, Today(9), {{0, 1, 0, 100, 3}}, {1}));
    EXPECT_EQ(data.PendingCount(), 0);
    EXPECT_EQ(QueryColumn(dir.filePath("ResStatistics.db"),
                          "select idx_detect from res_report order by idx"),
              (QStringList{"0", "1"}));
}

TEST(ResultStore, StartUpLoadReadsTodaysRowsOnly) {
    TempWorkDir dir;
    const QDateTime yesterday = Today(10).addDays(-1);
    // Both rows are in the current file, so yesterday's must be left out by its time and not by
    // the file it is in.
    SeedDatabase(
        dir.filePath("ResStatistics.db"),
        {MakeRecord(0, 0, yesterday, {{0, 1, 0, 100, 3}}, {1}),
         MakeRecord(1, 1, Today(0, 30), {{9, 70, 80, 120, 90}, {0, 1, 0, 100, 3}}, {0, 1})});
    // The second argument true starts the load; the tests that pass false begin with an empty day
    // map.
    ResultStore data(dir.path(), true, nullptr, FixedClock());
    // The load runs on after the constructor returns, so the maps are read only once it is done.
    ASSERT_TRUE(WaitFor([&] { return data.IsLoaded(); }));
    const ResultMap day = data.DayMap();
    EXPECT_EQ(day.keys(), (QStringList{ResultKey(FormatResultTime(Today(0, 30)), 1, 1, 0),
                                       ResultKey(FormatResultTime(Today(0, 30)), 1, 1, 1)}));
    const TempSeries live = data.LiveSeries();
    ASSERT_EQ(live.keys(), QStringList{"C:1_D:1_F:0"});
    EXPECT_EQ(live.first().first().temperature, 70);
    // Records made after the load go straight into the database.
    data.Record(MakeRecord(0, 0, Today(1), {{0, 1, 0, 100, 3}}, {1}));
    EXPECT_EQ(data.PendingCount(), 0);
}

TEST(ResultStore, SearchReadsYesterdaysFileAndToday) {
    TempWorkDir dir;
    const QDate today = kToday;
    const QDate yesterday = today.addDays(-1);
    // SQLite creates a missing file but not a missing directory.
    QDir(dir.path()).mkpath("ResStatistics");
    SeedDatabase(
        dir.filePath("ResStatistics/" + yesterday.toString("yyyy-MM-dd") + ".db"),
        {MakeRecord(0, 0, QDateTime(yesterday, QTime(14, 0)), {{0, 1, 0, 100, 3}}, {1}),
         MakeRecord(1, 0, QDateTime(yesterday, QTime(14, 0)), {{0, 900, 0, 100, 3}}, {0})});
    SeedDatabase(dir.filePath("ResStatistics.db"),
                 {MakeRecord(0, 1, QDateTime(today, QTime(0, 10)), {{0, 1, 0, 100, 3}}, {1})});
    ResultStore data(dir.path(), false, nullptr, FixedClock());
    bool finished = false;
    QObject::connect(&data, &ResultStore::readResFinished, [&] { finished = true; });

    StatFilter filter;
    filter.start = QDateTime(yesterday, QTime(0, 0));
    filter.end = QDateTime(today, QTime(23, 59, 59, 999));
    filter.searchFlag = true;
    data.SetFilter(filter);
    ASSERT_TRUE(data.StartSearch());
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    // Three entries but only two cycles: both cameras at 14:00 yesterday belong to one cycle,
    // which is NG because camera 1 failed. The cycle at 00:10 today is OK, giving a total of 2
    // with 1 NG.
    EXPECT_EQ(data.SearchMap().size(), 3);
    StatResult result = data.Result();
    // The range covers 48 hours and is still counted in 24 bins, so a bin is not one hour for
    // every range.
    EXPECT_EQ(result.okCounts.size(), 24);
    EXPECT_EQ(result.total, 2);
    EXPECT_EQ(result.ngTotal, 1);

    // The same search restricted to camera 1 reads only its rows.
    filter.camera = 1;
    data.SetFilter(filter);
    // Cleared before the new start, or the last wait would pass at once on the signal of the first
    // search.
    finished = false;
    ASSERT_TRUE(WaitFor([&] { return !data.IsSearching(); }));
    ASSERT_TRUE(data.StartSearch());
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    EXPECT_EQ(data.SearchMap().size(), 1);
    EXPECT_EQ(data.Result().ngTotal, 1);
}

TEST(ResultStore, TemperatureHistoryTakesTheChosenRegion) {
    TempWorkDir dir;
    const QDate today = kToday;
    // In both rows region 0 reads 101 and 99, and region 1 reads 55 and 60. Region 1 is judged 0
    // each time and its readings are still expected, so the judgement does not filter the history.
    SeedDatabase(dir.filePath("ResStatistics.db"),
                 {MakeRecord(0, 1, QDateTime(today, QTime(0, 5)),
                             {{9, 101, 80, 120, 90}, {9, 55, 80, 120, 90}}, {1, 0}),
                  MakeRecord(0, 1, QDateTime(today, QTime(0, 6)),
                             {{9, 99, 80, 120, 90}, {9, 60, 80, 120, 90}}, {1, 0})});
    ResultStore data(dir.path(), false, nullptr, FixedClock());
    bool finished = false;
    // With temperatureFlag set the end is announced by readTempFinished, not by the
    // readResFinished of a result search.
    QObject::connect(&data, &ResultStore::readTempFinished, [&] { finished = true; });
    StatFilter filter;
    filter.start = QDateTime(today, QTime(0, 0));
    filter.end = QDateTime(today, QTime(23, 59, 59, 999));
    filter.region = 1;
    filter.temperatureFlag = true;
    data.SetFilter(filter);
    ASSERT_TRUE(data.StartSearch());
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    const TempSeries history = data.HistorySeries();
    ASSERT_EQ(history.keys(), QStringList{"C:0_D:1_F:1"});
    // The size is asserted first because the indexed reads below need two points.
    ASSERT_EQ(history.first().size(), 2);
    EXPECT_EQ(history.first()[0].temperature, 55);
    EXPECT_EQ(history.first()[1].temperature, 60);
}

TEST(ResultStore, RecountWithoutSearchUsesTheDayMap) {
    TempWorkDir dir;
    ResultStore data(dir.path(), false, nullptr, FixedClock());
    data.Record(MakeRecord(0, 0, Today(0, 1), {{0, 1, 0, 100, 3}}, {1}));
    data.Record(MakeRecord(0, 1, Today(0, 1), {{0, 900, 0, 100, 3}}, {0}));
    data.Record(MakeRecord(0, 0, Today(0, 2), {{0, 1, 0, 100, 3}}, {1}));
    StatFilter filter;
    filter.start = Today(0);
    filter.end = QDateTime(kToday, QTime(23, 59, 59, 999));
    // searchFlag is left alone and StartSearch is not called, so there is no search result to
    // count from.
    data.SetFilter(filter);
    StatResult all = data.Recount();
    // The two records at 00:01 form one cycle, NG through detection 1, and 00:02 is an OK one.
    // With detection 0 alone no NG is left.
    EXPECT_EQ(all.total, 2);
    EXPECT_EQ(all.ngTotal, 1);
    filter.detect = 0;
    data.SetFilter(filter);
    EXPECT_EQ(data.Recount().ngTotal, 0);
}

}  // namespace

namespace {
// Guards g_messages, since Qt calls a message handler in whichever thread logs and the store loads
// outside the test's thread.
QMutex g_messageLock;
QStringList g_messages;
// Qt takes a plain function pointer as handler, so the messages have to be collected in a global.
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker locker(&g_messageLock);
    g_messages << text;
}
}  // namespace

// On a first start the result file may exist before its tables (the hourly counter opens it,
// then creates them): the start-up load and a search find no rows and log no failed select.
TEST(ResultStore, ADatabaseWithoutTheReportTableIsSearchedCleanly) {
    TempWorkDir dir;
    const QString path = dir.filePath("ResStatistics.db");
    {
        // The inner block ends the query and then the connection before the store opens the same
        // file. Only the hour table is created, so res_report does not exist.
        ResultDb::ScopedConnection connection(QStringLiteral("testEmpty"), path);
        ASSERT_TRUE(connection.isOpen());
        QSqlQuery query(connection.db());
        ASSERT_TRUE(query.exec(QString::fromLatin1(ResultDb::kCreateHourTableSql)));
    }
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    {
        // The store lives only inside this block, so it is destroyed while messages are still
        // being captured.
        ResultStore data(dir.path(), true, nullptr, FixedClock());
        ASSERT_TRUE(WaitFor([&] { return data.IsLoaded(); }));
        EXPECT_TRUE(data.DayMap().isEmpty());
        ResultDb::ScopedConnection connection(QStringLiteral("testSearch"), path, false);
        int rows = 0;
        // A missing table counts as a successful select with no rows, not as an error.
        EXPECT_TRUE(ResultDb::SelectRows(connection.db(), Today(0), Today(23), -1, 0,
                                         [&](const ResultDb::ReportRow&) { ++rows; }));
        EXPECT_EQ(rows, 0);
    }
    // Put back before the lock is taken: a message logged by this thread while it holds the mutex
    // would otherwise block in CaptureMessage.
    qInstallMessageHandler(previous);
    QMutexLocker locker(&g_messageLock);
    EXPECT_TRUE(g_messages.filter(QStringLiteral("select failed")).isEmpty())
        << g_messages.join(QLatin1Char('\n')).toStdString();
}
