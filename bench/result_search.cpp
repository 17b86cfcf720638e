// A month of a busy machine in the result databases: 30 day files, 8 cameras x 2 detections x
// 5,000 cycles a day (2.4 million judgements). The statistics dialog's search and binning, and
// the export of the same to XLSX and CSV.
//
// The data is generated once into MM_BENCH_RESULTS_DIR (default: a folder in the temporary
// directory) and reused by later runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "stats/ResultDatabase.h"
#include "stats/ResultExport.h"
#include "stats/ResultSearch.h"

namespace {

constexpr int kDays = 30;
constexpr int kCameras = 8;
constexpr int kDetections = 2;
constexpr int kCyclesPerDay = 5000;
const QDate kFirstDay(2026, 4, 1);
const QDate kToday = kFirstDay.addDays(kDays);  // every day of the month is an archived file

QString DataDir() {
    const QString dir = qEnvironmentVariable("MM_BENCH_RESULTS_DIR");
    return dir.isEmpty() ? QDir::temp().filePath(QStringLiteral("mm-bench-results-v2")) : dir;
}

// One transaction per day file, with a handful of precomputed JSON texts.
bool GenerateDay(const QString& path, const QDate& day) {
    // A file left by an interrupted run is removed, so its rows cannot be counted twice.
    QFile::remove(path);
    ResultDb::ScopedConnection connection(QStringLiteral("benchGen"), path);
    if (!connection.isOpen() || !ResultDb::EnsureTables(connection.db())) {
        return false;
    }
    const QString okResults = QStringLiteral("[1,1,1,1,1]");
    const QString ngResults = QStringLiteral("[1,1,0,1,1]");
    const QString details =
        QStringLiteral("[[0,121,0,800],[1,121,0,1600],[4,35,0,200],[6,93,80,0],[0,12,0,800]]");
    const QString thermal =
        QStringLiteral("[[9,%1,80,120,90],[1,121,0,1600],[4,35,0,200],[6,93,80,0],[0,12,0,800]]");
    QSqlDatabase& db = connection.db();
    // Groups the day's 5000 * 8 * 2 = 80000 inserts into one commit; committing each row by itself
    // would be far slower.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO res_report (roundstart, detectstart, idx_camera, idx_detect, roi_detail, "
        "roi_result, result, description) values (?, ?, ?, ?, ?, ?, ?, '')"));
    const QDateTime dayStart(day, QTime(0, 0));
    for (int n = 0; n < kCyclesPerDay; ++n) {
        const QDateTime round = dayStart.addMSecs(qint64(n) * 86400000 / kCyclesPerDay);
        const QString roundText = FormatResultTime(round);
        for (int c = 0; c < kCameras; ++c) {
            for (int d = 0; d < kDetections; ++d) {
                // Spreads the failures in a fixed pattern, about one record in 211, so every
                // generation gives the same data. For example, n = 30, c = 0, d = 1 gives 211 and
                // fails.
                const bool ng = (n * 7 + c * 3 + d) % 211 == 0;
                // Values are bound by position, so these calls must follow the column order of the
                // statement. exec() then starts a new set of values for the next row.
                insert.addBindValue(roundText);
                insert.addBindValue(FormatResultTime(round.addMSecs(200 + 20 * c + 5 * d)));
                insert.addBindValue(c);
                insert.addBindValue(d);
                // Camera 7 carries the other detail text, with a first value that runs from 95 to
                // 114 over 20 cycles.
                insert.addBindValue(c == 7 ? thermal.arg(95 + n % 20) : details);
                insert.addBindValue(ng ? ngResults : okResults);
                insert.addBindValue(ng ? 0 : 1);
                if (!insert.exec()) {
                    return false;
                }
            }
        }
    }
    return db.commit();
}

// The month's files, generated when missing.
QString MonthOfResults() {
    const QString root = DataDir();
    // The marker is written after the last day, so its presence means the whole month is there. If
    // a run is interrupted, the next one finds no marker and generates every day again. After a
    // change to the generated data, the old folder must not be reused.
    const QString marker = QDir(root).filePath(QStringLiteral("complete"));
    if (QFile::exists(marker)) {
        return root;
    }
    QDir().mkpath(WorkDirLayout(root).resultArchiveDir());
    for (int i = 0; i < kDays; ++i) {
        const QDate day = kFirstDay.addDays(i);
        if (!GenerateDay(ResultDb::DayFilePath(root, day, kToday), day)) {
            qFatal("cannot generate the result databases in %s", qPrintable(root));
        }
    }
    // Opening for writing creates the empty file; only its existence is checked.
    QFile(marker).open(QIODevice::WriteOnly);
    return root;
}

StatFilter MonthFilter() {
    StatFilter filter;
    filter.start = QDateTime(kFirstDay, QTime(0, 0));
    // The last millisecond of the last generated day, since kToday itself has no data.
    filter.end = QDateTime(kToday.addDays(-1), QTime(23, 59, 59, 999));
    filter.searchFlag = true;
    return filter;
}

// Arguments: camera and region (-1 all).
void BM_SearchAndBinMonth(benchmark::State& state) {
    const QString root = MonthOfResults();
    StatFilter filter = MonthFilter();
    filter.camera = static_cast<int>(state.range(0));
    filter.region = static_cast<int>(state.range(1));
    StatResult result;
    for (auto _ : state) {
        result = CountResults(root, kToday, filter);
        benchmark::DoNotOptimize(result.total);
    }
    // The expected total is 30 * 5000 = 150000 cycles, not the number of rows, and it is the same
    // for both argument sets: narrowing to one camera and region still leaves every cycle. A
    // mismatch or an incomplete report marks the run as failed, so a fast but partial search
    // cannot pass as a good time.
    if (result.total != kDays * kCyclesPerDay || !result.report.isComplete()) {
        state.SkipWithError("wrong totals");
    }
    state.counters["cycles"] = result.total;
    state.counters["ng"] = result.ngTotal;
}
// The CPU time is that of the whole process, so work on other threads is included, while the main
// figure is wall-clock time.
BENCHMARK(BM_SearchAndBinMonth)
    ->Args({-1, -1})
    ->Args({3, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ExportMonth(benchmark::State& state) {
    const QString root = MonthOfResults();
    // The folder and the exported file are deleted when this goes out of scope, so the file size
    // has to be read before the function returns.
    QTemporaryDir out;
    ExportRequest request;
    request.filter = MonthFilter();
    // Argument 0 exports XLSX and argument 1 CSV.
    request.format = state.range(0) == 0 ? ExportFormat::Xlsx : ExportFormat::Csv;
    request.folder = out.path();
    request.language = 1;
    ExportOutcome outcome;
    for (auto _ : state) {
        outcome = ExportResults(root, kToday, request);
        if (!outcome.ok) {
            state.SkipWithError(qPrintable(outcome.error));
            return;
        }
    }
    state.counters["rows"] = outcome.rows;
    state.counters["MB"] = QFile(outcome.filePath).size() / 1e6;
}
BENCHMARK(BM_ExportMonth)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object to load its SQL driver plugins, so it is created before any
    // benchmark opens a database.
    QCoreApplication app(argc, argv);
    FillTextCatalogue();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
