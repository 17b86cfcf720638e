#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include "stats/ResultRecord.h"

// What the statistics views ask for. Camera, detection and region are -1 for "all".
struct StatFilter {
    int camera = -1;
    int detect = -1;
    int region = -1;
    int kind = 0;
    QString text;
    QDateTime start;
    QDateTime end;
    bool searchFlag = false;       // results: search the databases
    bool temperatureFlag = false;  // temperature series: read the history first
};

// How a search over the day databases went. A day file that exists but cannot be read (damaged,
// locked) is skipped and named here: totals without it are not complete.
struct SearchReport {
    QStringList skippedDays;  // "yyyy-MM-dd"
    QStringList missingDays;  // days of the range without a file (no production recorded)
    int daysRead = 0;
    bool cancelled = false;
    bool isComplete() const { return !cancelled && skippedDays.isEmpty(); }
};

// Bins of a range: labels "MM-dd hh:mm:ss", per bin the OK and NG results.
struct StatResult {
    QStringList binStart;
    QStringList binEnd;
    QVector<int> okCounts;
    QVector<int> ngCounts;
    qint64 binSeconds = 0;
    int total = 0;
    int ngTotal = 0;
    double ngRate = 0.0;  // percent; 0 for a range without results
    SearchReport report;  // of the search the counts come from (empty for the day map)
    // No result in the range: the screens show an empty chart with a message.
    bool isEmpty() const { return total == 0; }
};

// Lays out the bins of the filter's range: up to 24 hours in hourly bins (the last one ending at
// the range end, a single bin for an hour or less), longer ranges in 24 equal bins.
StatResult MakeBins(const QDateTime& start, const QDateTime& end);

// Counts the entries of a result map (in key order) that match the filter into the bins.
// Entries of one machine cycle (same cycle start, adjacent) count as one result, NG when any
// of them is NG.
StatResult BinResults(const ResultMap& map, const StatFilter& filter);

// Counts whole machine cycles, already merged (one call per cycle start), into the bins of the
// filter's range; the same bin rule as BinResults.
class CycleCounter {
  public:
    explicit CycleCounter(const StatFilter& filter);
    // roundStart as stored ("yyyy-MM-dd hh:mm:ss.zzz"). The difference to the range start is
    // taken on the wall clock, without a time-zone lookup per cycle (which cost more than the
    // query itself); only a range across a daylight-saving change differs, by that hour.
    void add(const QString& roundStart, bool ng);
    const StatResult& result();

  private:
    StatResult m_bins;
    qint64 m_startMs = 0;  // wall-clock milliseconds of the range start
    qint64 m_rangeSeconds = 0;
    bool m_hourly = true;
};
