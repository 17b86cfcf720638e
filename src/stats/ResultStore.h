#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "stats/ResultBinning.h"
#include "stats/ResultDatabase.h"
#include "stats/ResultExport.h"
#include "stats/ResultRecord.h"
#include "stats/ResultSearch.h"

class ResultSearchThread;

// The result store: collects one result record per camera and detection into
// "ResStatistics.db", keeps today's results and the temperature series in memory, and searches
// and bins any range of days on its worker thread `ResultSearchThread`.
//
// Threads: records, flushes and ClearDay run on the thread that owns the object (the GUI
// thread). The start-up load runs once on the global thread pool, searches on the worker. Maps,
// filter and results are guarded by one lock; each thread uses its own database connection
// ("ResInsertDB" here, "ResLoadDB" for the start-up load, "ResDB" on the worker).
class ResultStore : public QObject {
    Q_OBJECT
  public:
    // Where "today" comes from; the real clock by default, a fixed one in tests so a run
    // across midnight still reads the day it wrote.
    using Clock = std::function<QDateTime()>;

    // workDir holds "ResStatistics.db" and the folder "ResStatistics" (created when missing).
    // With startLoad the start-up load of today's results begins at once.
    explicit ResultStore(const QString& workDir = QString(), bool startLoad = true,
                         QObject* parent = nullptr, Clock clock = nullptr);
    ~ResultStore() override;

    // The current record, filled piecewise by the detection cycle: the cycle start at every
    // cycle start, the camera in RunAlgorithm; the pipeline copies it, completes it and hands
    // it back through Record.
    void SetCycleStart(const QDateTime& roundStart);
    void SetRecordCamera(int camera);
    ResultRecord CurrentRecord() const;

    // Stores a record: day map, temperature series, and one `res_report` row. Rows wait in
    // memory until the start-up load has finished and while the database cannot be opened.
    void Record(const ResultRecord& record);
    // Writes the waiting rows now if the start-up load has finished. True when none is left.
    bool FlushPending();
    int PendingCount() const;

    // True once the start-up load has finished (the statistics dialog and the temperature chart
    // refuse to open before).
    bool IsLoaded() const { return m_loaded.load(); }

    // Day change: empties the day map and the temperature series (the hourly counter calls it
    // after moving the day's database away).
    void ClearDay();

    void SetFilter(const StatFilter& filter);
    StatFilter Filter() const;
    // Starts the worker for the current filter: with the temperature flag it reads the
    // temperature history (then `readTempFinished`), with the search flag it counts and bins
    // the results in the day databases (then `readResFinished`). `searchProgress` reports the
    // days done. False when the worker is still busy.
    bool StartSearch();
    bool IsSearching() const;
    // Asks the running search or export to stop; it ends after the current day with its result
    // flagged as cancelled (empty counts, no file) and emits its finished signal as usual.
    void CancelSearch();
    // Bins again for the current filter (a change of camera, detection or region in the
    // dialog): the day map without the search flag; with it, the day databases are counted
    // again on the calling thread (a month takes a second or two: the dialog should rather call
    // StartSearch).
    StatResult Recount();
    // Totals and bins of the last search, with its report (skipped days, cancelled, empty).
    StatResult Result() const;
    // The temperature history's report (skipped days, cancelled).
    SearchReport HistoryReport() const;

    // Exports on the worker (CSV or XLSX into the request's folder), then `exportFinished`.
    // False when the worker is busy.
    bool StartExport(const ExportRequest& request);
    ExportOutcome LastExport() const;

    ResultMap DayMap() const;
    // The entries of the last search, read back from the day files on the calling thread (for
    // checks over short ranges; the dialog uses Result()).
    ResultMap SearchMap() const;
    // Every temperature recorded since start-up or the last day change.
    TempSeries LiveSeries() const;
    // Points added to the live series since the last call (the chart's 1 s refresh).
    TempSeries TakeNewPoints();
    // Points read by the last temperature search.
    TempSeries HistorySeries() const;

    QString DatabasePath() const;

  signals:
    void loadFinished();
    void readResFinished();
    void readTempFinished();
    void exportFinished();
    // A record was stored (on the recording thread, right after Record).
    void recorded(const ResultRecord& record);
    // From the worker: days of the range done so far.
    void searchProgress(int done, int total);

  private:
    friend class ResultSearchThread;
    void LoadToday();
    void RunWorker();  // on the worker thread
    // Walks the day files of the filter's range (oldest or newest day first) and hands every
    // matching row to take. False when a day file exists but cannot be opened.
    bool SelectFilteredRows(const StatFilter& filter, bool newestFirst,
                            const std::function<void(const ResultDb::ReportRow&)>& take) const;
    bool SearchResults(const StatFilter& filter, ResultMap* map) const;
    SearchControl WorkerControl();

    QDate Today() const { return m_clock().date(); }

    QString m_workDir;
    const Clock m_clock;
    mutable QMutex m_lock;
    ResultRecord m_current;
    QVector<ResultRecord> m_pending;
    ResultMap m_dayMap;
    StatFilter m_searchFilter;  // of the last search
    TempSeries m_liveSeries;
    TempSeries m_newPoints;
    TempSeries m_historySeries;
    StatFilter m_filter;
    StatResult m_result;
    SearchReport m_historyReport;
    bool m_exportJob = false;  // the worker's next run exports instead of searching
    ExportRequest m_exportRequest;
    ExportOutcome m_lastExport;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_loaded{false};
    std::future<void> m_loadDone;
    std::unique_ptr<ResultSearchThread> m_worker;
};
