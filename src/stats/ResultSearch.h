#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>

#include "stats/ResultBinning.h"
#include "stats/ResultRecord.h"

// Searches over the day databases of a range for the statistics dialog, the temperature chart
// and the export. Totals are aggregated in SQL per machine cycle, so a month of results never
// passes row by row through the program. Any thread may call these; each call opens its own
// read-only connections.

// Cancel flag and progress report of a running search.
struct SearchControl {
    const std::atomic<bool>* cancel = nullptr;
    // After each day of the range: days done, days in the range.
    std::function<void(int done, int total)> progress;
    // How long to wait for a day file that another connection is writing before skipping it.
    int busyTimeoutMs = 1000;
    bool isCancelled() const { return cancel != nullptr && cancel->load(); }
};

// One day's query: the open database, the day, and the part of the range on that day. Returns
// false (with the reason) when a query failed; whatever it gathered for the day is dropped.
using DayVisitor = std::function<bool(QSqlDatabase& db, const QDate& day, const QDateTime& from,
                                      const QDateTime& to, QString* error)>;

// Visits the day databases of the filter's range, oldest or newest day first. A missing file is
// noted, one that cannot be opened or read is skipped with a log line; the walk stops early
// when cancelled.
SearchReport WalkDays(const QString& workDir, const QDate& today, const StatFilter& filter,
                      bool newestFirst, const SearchControl& control, const DayVisitor& visit);

// Totals and bins of the results matching the filter (camera, detection, region, range): one
// result per machine cycle, NG when any matching region of the cycle is NG. A cancelled search
// gives empty bins flagged as cancelled.
StatResult CountResults(const QString& workDir, const QDate& today, const StatFilter& filter,
                        const SearchControl& control = {});

// The temperature points of the filter's range (newest day first), as the chart's history.
TempSeries ReadTemperatureHistory(const QString& workDir, const QDate& today,
                                  const StatFilter& filter, const SearchControl& control,
                                  SearchReport* report);

// One camera's judgement of one detection within a machine cycle, as far as the filter's region
// selects it.
struct CycleJudgement {
    int camera = 0;
    int detect = 0;
    bool ng = false;
    QVector<int> ngRegions;  // positions of the NG regions, from 0
};

// A machine cycle with its matching judgements; NG when any of them is NG.
struct CycleRow {
    QString roundStart;  // "yyyy-MM-dd hh:mm:ss.zzz"
    bool ng = false;
    QVector<CycleJudgement> judgements;
};

// The (camera, detection) pairs that have results in the filter's range, in order.
QVector<QPair<int, int>> JudgementPairs(const QString& workDir, const QDate& today,
                                        const StatFilter& filter, const SearchControl& control,
                                        SearchReport* report);

// Hands the machine cycles of the range to take, one day at a time in time order. take returns
// false to stop the walk (a write failed); the function then returns false.
bool ForEachCycle(const QString& workDir, const QDate& today, const StatFilter& filter,
                  const SearchControl& control, SearchReport* report,
                  const std::function<bool(const QVector<CycleRow>& day)>& take);
