#include "stats/ResultBinning.h"

namespace {

constexpr qint64 kHourSeconds = 3600;
constexpr int kLongRangeBins = 24;

QString BinLabel(const QDateTime& time) {
    return time.toString(QStringLiteral("MM-dd hh:mm:ss"));
}

}  // namespace

StatResult MakeBins(const QDateTime& start, const QDateTime& end) {
    StatResult bins;
    const qint64 s = start.secsTo(end);
    const qint64 hours = s > 0 ? (s + kHourSeconds - 1) / kHourSeconds : 0;
    int count = 0;
    if (hours < 25) {
        count = hours <= 1 ? 1 : static_cast<int>(hours);
        bins.binSeconds = kHourSeconds;
        for (int i = 0; i < count; ++i) {
            const QDateTime from = start.addSecs(i * kHourSeconds);
            const QDateTime to = (i == count - 1) ? end : from.addSecs(kHourSeconds);
            bins.binStart.append(BinLabel(from));
            bins.binEnd.append(BinLabel(to));
        }
    } else {
        count = kLongRangeBins;
        bins.binSeconds = s / kLongRangeBins;
        for (int i = 0; i < count; ++i) {
            const QDateTime from = start.addSecs(s * i / kLongRangeBins);
            const QDateTime to =
                (i == count - 1) ? end : start.addSecs(s * (i + 1) / kLongRangeBins);
            bins.binStart.append(BinLabel(from));
            bins.binEnd.append(BinLabel(to));
        }
    }
    bins.okCounts.fill(0, count);
    bins.ngCounts.fill(0, count);
    return bins;
}

StatResult BinResults(const ResultMap& map, const StatFilter& filter) {
    StatResult bins = MakeBins(filter.start, filter.end);
    const int count = bins.okCounts.size();
    const qint64 s = filter.start.secsTo(filter.end);
    const bool hourly = (s + kHourSeconds - 1) / kHourSeconds < 25;

    QString cycle;  // cycle start of the result counted last
    int cycleBin = -1;
    bool cycleNg = false;
    QString parsedRound;
    qint64 parsedSecs = -1;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const ResultKeyParts key = ParseResultKey(it.key());
        if (!key.valid || (filter.camera >= 0 && key.camera != filter.camera) ||
            (filter.detect >= 0 && key.detect != filter.detect) ||
            (filter.region >= 0 && key.position != filter.region)) {
            continue;
        }
        const ResultEntry& entry = it.value();
        // Entries of one cycle share the cycle start: parse it once per cycle.
        if (entry.roundStart != parsedRound) {
            parsedRound = entry.roundStart;
            const QDateTime round = ParseResultTime(parsedRound);
            parsedSecs = round.isValid() ? filter.start.secsTo(round) : -1;
        }
        const qint64 secs = parsedSecs;
        if (secs < 0) {
            continue;
        }
        const qint64 bin = hourly ? secs / kHourSeconds : (s > 0 ? secs * kLongRangeBins / s : 0);
        if (bin >= count) {
            continue;
        }
        const bool ng = entry.result == 0;
        if (entry.roundStart == cycle && cycleBin == bin) {
            if (ng && !cycleNg) {
                --bins.okCounts[cycleBin];
                ++bins.ngCounts[cycleBin];
                ++bins.ngTotal;
                cycleNg = true;
            }
            continue;
        }
        cycle = entry.roundStart;
        cycleBin = static_cast<int>(bin);
        cycleNg = ng;
        ++bins.total;
        if (ng) {
            ++bins.ngCounts[cycleBin];
            ++bins.ngTotal;
        } else {
            ++bins.okCounts[cycleBin];
        }
    }
    bins.ngRate = bins.total > 0 ? 100.0 * bins.ngTotal / bins.total : 0.0;
    return bins;
}
