/*
 * Keeps today's results and temperatures in memory, writes new records to the database, and runs
 * searches and exports on a worker thread. Record fills the maps and m_pending, and FlushPending
 * moves m_pending to the database once LoadToday has read what was stored before. StartSearch and
 * StartExport note a job and start the worker, whose RunWorker picks it up, stores the outcome and
 * then signals. m_lock is not recursive, so it is released before database work, signals and calls
 * to methods that lock it themselves.
 */
#include "stats/ResultStore.h"

#include <QDir>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include "app/WorkDirLayout.h"
#include "stats/ResultDatabase.h"
#include "stats/ResultSearchThread.h"

namespace {

QDateTime DayBegin(const QDate& day) {
    return QDateTime(day, QTime(0, 0, 0, 0));
}
// Result times carry milliseconds, so 23:59:59.999 is the last time a day can hold.
QDateTime DayEnd(const QDate& day) {
    return QDateTime(day, QTime(23, 59, 59, 999));
}

}  // namespace

ResultStore::ResultStore(const QString& workDir, bool startLoad, QObject* parent, Clock clock)
    : QObject(parent),
      m_workDir(QDir(workDir.isEmpty() ? WorkDirLayout::current().root() : workDir).absolutePath()),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }),
      m_worker(std::make_unique<ResultSearchThread>(this)) {
    QDir().mkpath(WorkDirLayout(m_workDir).resultArchiveDir());
    const QDate today = Today();
    m_filter.start = DayBegin(today);
    m_filter.end = DayEnd(today);
    // With nothing to load, the flag is set at once and Record writes its rows straight away.
    if (!startLoad) {
        m_loaded = true;
        return;
    }
    // Shared because the pool takes a copyable function, while a promise can only be moved.
    auto done = std::make_shared<std::promise<void>>();
    m_loadDone = done->get_future();
    QThreadPool::globalInstance()->start([this, done] {
        LoadToday();
        done->set_value();
    });
}

// The load task and the worker both use this object's members, so both must have ended before
// these go. The future is valid only when a load was started.
ResultStore::~ResultStore() {
    if (m_loadDone.valid()) {
        m_loadDone.wait();
    }
    m_worker->wait();
}

QString ResultStore::DatabasePath() const {
    return WorkDirLayout(m_workDir).resultDb();
}

// Reads into local maps without the lock, so recording goes on meanwhile; only the merge at the
// end takes it.
void ResultStore::LoadToday() {
    const QDate today = Today();
    ResultMap day;
    TempSeries temperatures;
    {
        ResultDb::ScopedConnection connection(QStringLiteral("ResLoadDB"), DatabasePath(), false);
        if (connection.isOpen()) {
            ResultDb::SelectRows(connection.db(), DayBegin(today), DayEnd(today), -1, -1,
                                 [&](const ResultDb::ReportRow& row) {
                                     AddToResultMap(day, row.roundStart, row.camera, row.detect,
                                                    row.results, row.detectStart, row.roundStart);
                                     AddTemperaturePoints(
                                         temperatures, row.camera, row.detect, row.details,
                                         ParseResultTime(row.detectStart).toSecsSinceEpoch());
                                 });
        }
    }
    {
        QMutexLocker locker(&m_lock);
        // Records that arrived meanwhile are newer: they win over stored rows of the same key.
        for (auto it = day.cbegin(); it != day.cend(); ++it) {
            if (!m_dayMap.contains(it.key())) {
                m_dayMap.insert(it.key(), it.value());
            }
        }
        for (auto it = temperatures.cbegin(); it != temperatures.cend(); ++it) {
            // Stored points go in front of those recorded since start-up, which keeps the time
            // order: 08:00 and 08:05 from the database and a live 08:10 become 08:00, 08:05,
            // 08:10.
            m_liveSeries[it.key()] = it.value() + m_liveSeries.value(it.key());
        }
    }
    qInfo() << "finish read";
    // Without a database there is nothing to load; the store is usable all the same.
    m_loaded = true;
    emit loadFinished();
    // Queued, so the rows that waited are written on the store's own thread and not on this pool
    // thread. m_loaded must be set before, or FlushPending would return without writing.
    QMetaObject::invokeMethod(
        this, [this] { FlushPending(); }, Qt::QueuedConnection);
}

void ResultStore::SetCycleStart(const QDateTime& roundStart) {
    QMutexLocker locker(&m_lock);
    m_current.roundStart = roundStart;
}

void ResultStore::SetRecordCamera(int camera) {
    QMutexLocker locker(&m_lock);
    m_current.camera = camera;
}

ResultRecord ResultStore::CurrentRecord() const {
    QMutexLocker locker(&m_lock);
    return m_current;
}

// Memory comes first, then the database, then the signal, so a slot of recorded already finds the
// record in the maps. The flush and the signal stand outside the lock because FlushPending and the
// getters a slot may call take it again.
void ResultStore::Record(const ResultRecord& record) {
    {
        QMutexLocker locker(&m_lock);
        m_current = record;
        AddToResultMap(m_dayMap, FormatResultTime(record.roundStart), record.camera, record.detect,
                       record.results, FormatResultTime(record.detectStart),
                       FormatResultTime(record.roundStart));
        const qint64 seconds = record.detectStart.toSecsSinceEpoch();
        AddTemperaturePoints(m_liveSeries, record.camera, record.detect, record.details, seconds);
        // The same points go into both series: m_liveSeries keeps them for the day, m_newPoints
        // only until TakeNewPoints fetches them.
        AddTemperaturePoints(m_newPoints, record.camera, record.detect, record.details, seconds);
        m_pending.append(record);
    }
    FlushPending();
    emit recorded(record);
}

// Copies the waiting rows, writes the copy without the lock and removes them only after success.
// After a failure they all stay, and the next call tries them again.
bool ResultStore::FlushPending() {
    // A row written before the load has read the database could be loaded again, and its
    // temperature points would then stand twice in m_liveSeries.
    if (!m_loaded) {
        return false;
    }
    QVector<ResultRecord> batch;
    {
        QMutexLocker locker(&m_lock);
        batch = m_pending;
    }
    if (batch.isEmpty()) {
        return true;
    }
    bool written = false;
    {
        ResultDb::ScopedConnection connection(QStringLiteral("ResInsertDB"), DatabasePath());
        if (connection.isOpen()) {
            written = ResultDb::EnsureReportTable(connection.db()) &&
                      ResultDb::InsertRecords(connection.db(), batch);
        }
    }
    QMutexLocker locker(&m_lock);
    if (written) {
        // Rows that arrived during the write stand behind the batch, so cutting from the front
        // removes just the written ones: with 3 rows written and 1 added meanwhile, 1 is left and
        // the result is false.
        m_pending.remove(0, qMin(batch.size(), m_pending.size()));
    }
    return m_pending.isEmpty();
}

int ResultStore::PendingCount() const {
    QMutexLocker locker(&m_lock);
    return m_pending.size();
}

// m_pending is left alone, so rows still waiting for the database are not lost with the day's
// maps.
void ResultStore::ClearDay() {
    QMutexLocker locker(&m_lock);
    m_dayMap.clear();
    m_liveSeries.clear();
    m_newPoints.clear();
}

void ResultStore::SetFilter(const StatFilter& filter) {
    QMutexLocker locker(&m_lock);
    m_filter = filter;
}

StatFilter ResultStore::Filter() const {
    QMutexLocker locker(&m_lock);
    return m_filter;
}

// The worker reads the filter when it runs, so SetFilter must come before this call.
bool ResultStore::StartSearch() {
    if (m_worker->isRunning()) {
        return false;
    }
    {
        QMutexLocker locker(&m_lock);
        m_exportJob = false;
    }
    // Cleared before the start, or a cancel meant for an earlier run would stop this one at once.
    m_cancel = false;
    m_worker->start();
    return true;
}

bool ResultStore::StartExport(const ExportRequest& request) {
    if (m_worker->isRunning()) {
        return false;
    }
    {
        // Flag and request are set under one lock, and only while no run is active, so a running
        // job never sees them change.
        QMutexLocker locker(&m_lock);
        m_exportJob = true;
        m_exportRequest = request;
    }
    m_cancel = false;
    m_worker->start();
    return true;
}

void ResultStore::CancelSearch() {
    m_cancel = true;
}

ExportOutcome ResultStore::LastExport() const {
    QMutexLocker locker(&m_lock);
    return m_lastExport;
}

SearchReport ResultStore::HistoryReport() const {
    QMutexLocker locker(&m_lock);
    return m_historyReport;
}

bool ResultStore::IsSearching() const {
    return m_worker->isRunning();
}

// With the search flag the count runs on a copy of the filter without the lock, as it may take
// long, and CancelSearch does not reach it. The day map is binned under the lock, since Record
// could otherwise change it meanwhile.
StatResult ResultStore::Recount() {
    const StatFilter filter = Filter();
    if (filter.searchFlag) {
        const StatResult result = CountResults(m_workDir, Today(), filter);
        QMutexLocker locker(&m_lock);
        m_result = result;
        return m_result;
    }
    QMutexLocker locker(&m_lock);
    m_result = BinResults(m_dayMap, m_filter);
    return m_result;
}

StatResult ResultStore::Result() const {
    QMutexLocker locker(&m_lock);
    return m_result;
}

ResultMap ResultStore::DayMap() const {
    QMutexLocker locker(&m_lock);
    return m_dayMap;
}

// Uses the filter stored with the last search result, so a later SetFilter does not change what is
// read back.
ResultMap ResultStore::SearchMap() const {
    StatFilter filter;
    {
        QMutexLocker locker(&m_lock);
        filter = m_searchFilter;
    }
    ResultMap map;
    if (filter.searchFlag) {
        SearchResults(filter, &map);
    }
    return map;
}

TempSeries ResultStore::LiveSeries() const {
    QMutexLocker locker(&m_lock);
    return m_liveSeries;
}

// The swap hands the points over and leaves an empty series in one locked step, so a point is
// neither lost nor given out twice.
TempSeries ResultStore::TakeNewPoints() {
    QMutexLocker locker(&m_lock);
    TempSeries points;
    points.swap(m_newPoints);
    return points;
}

TempSeries ResultStore::HistorySeries() const {
    QMutexLocker locker(&m_lock);
    return m_historySeries;
}

// The control points at m_cancel and captures this; both stay valid because the destructor waits
// for the worker. The progress signal is emitted on the thread that runs the search.
SearchControl ResultStore::WorkerControl() {
    SearchControl control;
    control.cancel = &m_cancel;
    control.progress = [this](int done, int total) { emit searchProgress(done, total); };
    return control;
}

// Takes the day, the job and the filter once at the start, so midnight or a later SetFilter does
// not split a run. The finished signals are emitted from inside the run: a slot that calls
// StartSearch at once may still find the worker busy.
void ResultStore::RunWorker() {
    const SearchControl control = WorkerControl();
    const QDate today = Today();
    bool exportJob = false;
    ExportRequest request;
    {
        QMutexLocker locker(&m_lock);
        exportJob = m_exportJob;
        request = m_exportRequest;
    }
    if (exportJob) {
        const ExportOutcome outcome = ExportResults(m_workDir, today, request, control);
        {
            QMutexLocker locker(&m_lock);
            m_lastExport = outcome;
        }
        emit exportFinished();
        return;
    }
    const StatFilter filter = Filter();
    // Both flags may be set; the temperatures are then read first. m_cancel is not reset in
    // between, so a cancel during this part also reaches the count.
    if (filter.temperatureFlag) {
        SearchReport report;
        const TempSeries series =
            ReadTemperatureHistory(m_workDir, today, filter, control, &report);
        {
            QMutexLocker locker(&m_lock);
            m_historySeries = series;
            m_historyReport = report;
        }
        emit readTempFinished();
    }
    if (filter.searchFlag) {
        const StatResult result = CountResults(m_workDir, today, filter, control);
        {
            QMutexLocker locker(&m_lock);
            // Stored together with the result under one lock, so SearchMap reads back the range
            // that was counted.
            m_searchFilter = filter;
            m_result = result;
        }
        emit readResFinished();
    }
}

// Goes from one end of the range to the other, a day file at a time. newestFirst turns round only
// the order of the days. A start after the end visits no day and gives true.
bool ResultStore::SelectFilteredRows(
    const StatFilter& filter, bool newestFirst,
    const std::function<void(const ResultDb::ReportRow&)>& take) const {
    const QDate today = Today();
    const QDate first = newestFirst ? filter.end.date() : filter.start.date();
    const int step = newestFirst ? -1 : 1;
    for (QDate day = first; day.isValid() && day >= filter.start.date() && day <= filter.end.date();
         day = day.addDays(step)) {
        const QString path = ResultDb::DayFilePath(m_workDir, day, today);
        if (!QFile::exists(path)) {
            continue;
        }
        // Named per thread: the map may be read back while the worker searches.
        ResultDb::ScopedConnection connection(
            QStringLiteral("ResDB%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId())),
            path, false);
        // Ends the walk here; rows of earlier days have already gone to take.
        if (!connection.isOpen()) {
            return false;
        }
        // Only the first and last day are cut. From 3 May 14:00 to 5 May 09:30, the 3rd is read
        // from 14:00, the 4th whole and the 5th up to 09:30.
        const QDateTime from = day == filter.start.date() ? filter.start : DayBegin(day);
        const QDateTime to = day == filter.end.date() ? filter.end : DayEnd(day);
        ResultDb::SelectRows(connection.db(), from, to, filter.camera, filter.detect, take);
    }
    return true;
}

bool ResultStore::SearchResults(const StatFilter& filter, ResultMap* map) const {
    return SelectFilteredRows(filter, false, [&](const ResultDb::ReportRow& row) {
        AddToResultMap(*map, row.detectStart, row.camera, row.detect, row.results, row.detectStart,
                       row.roundStart);
    });
}
