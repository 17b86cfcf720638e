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
};

// Lays out the bins of the filter's range: up to 24 hours in hourly bins (the last one ending at
// the range end, a single bin for an hour or less), longer ranges in 24 equal bins.
StatResult MakeBins(const QDateTime& start, const QDateTime& end);

// Counts the entries of a result map (in key order) that match the filter into the bins.
// Entries of one machine cycle (same cycle start, adjacent) count as one result, NG when any
// of them is NG.
StatResult BinResults(const ResultMap& map, const StatFilter& filter);
