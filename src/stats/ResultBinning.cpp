/*
 * Sorts results by their start time into the bins of a chosen range and counts OK and NG per bin.
 * Two ways fill them: BinResults walks a result map and merges the adjacent entries of a cycle
 * itself, while CycleCounter is handed cycles that are merged already. Both begin with the empty
 * bins from MakeBins and find a place with BinIndex, so IsHourly and MakeBins must change layout
 * at the same range length, or the indexes would not fit the labels. A result past the last bin is
 * dropped, not moved into it.
 */
#include "stats/ResultBinning.h"

namespace {

constexpr qint64 kHourSeconds = 3600;
constexpr int kLongRangeBins = 24;

QString BinLabel(const QDateTime& time) {
    return time.toString(QStringLiteral("MM-dd hh:mm:ss"));
}

// Started hours count as full ones, as in MakeBins: 86400 s make 24 and stay hourly, 86401 s make
// 25 and take the long layout. A negative range is hourly too, which matches the single bin laid
// out for it.
bool IsHourly(qint64 rangeSeconds) {
    return (rangeSeconds + kHourSeconds - 1) / kHourSeconds < 25;
}

// Bin of a time secs seconds after the range start; may lie outside 0 .. count - 1.
qint64 BinIndex(qint64 secs, qint64 rangeSeconds, bool hourly) {
    // Multiplying before dividing keeps the precision: in a range of 172800 s, 7200 s after the
    // start give 7200 * 24 / 172800 = bin 1. Exactly 172800 s give 24, one past the last bin, and
    // the callers drop it.
    return hourly ? secs / kHourSeconds
                  : (rangeSeconds > 0 ? secs * kLongRangeBins / rangeSeconds : 0);
}

constexpr qint64 kDayMs = 86400000;

qint64 WallClockMs(const QDate& date, const QTime& time) {
    return date.toJulianDay() * kDayMs + time.msecsSinceStartOfDay();
}

// "yyyy-MM-dd hh:mm:ss[.zzz]" read by position; -1 when it is not such a time.
qint64 WallClockMs(const QString& text) {
    // The length test comes first because the separators and digits are then read by index.
    if (text.size() < 19 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') ||
        text[10] != QLatin1Char(' ') || text[13] != QLatin1Char(':') ||
        text[16] != QLatin1Char(':')) {
        return -1;
    }
    const QChar* t = text.constData();
    auto num = [t](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const int digit = t[i].unicode() - '0';
            if (digit < 0 || digit > 9) {
                return -1;
            }
            v = v * 10 + digit;
        }
        return v;
    };
    // A fraction counts only with three digits after the point; a shorter one is read as 0 ms. A
    // character that is no digit makes ms -1, which QTime rejects.
    const int ms = text.size() >= 23 && text[19] == QLatin1Char('.') ? num(20, 3) : 0;
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2), ms);
    if (!date.isValid() || !time.isValid()) {
        return -1;
    }
    return WallClockMs(date, time);
}

}  // namespace

StatResult MakeBins(const QDateTime& start, const QDateTime& end) {
    StatResult bins;
    const qint64 s = start.secsTo(end);
    // Rounds up, so 5400 s give two bins, the second only half an hour long. An end at or before
    // the start gives 0 and still gets one bin.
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
            // Each edge is computed from the range start, so rounding does not add up: for 90010 s
            // the third bin ends at 11251 s, where three steps of binSeconds (3750) would reach
            // only 11250.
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
    const bool hourly = IsHourly(s);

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
        const qint64 bin = BinIndex(secs, s, hourly);
        if (bin >= count) {
            continue;
        }
        const bool ng = entry.result == 0;
        // The filter has already been applied, so only matching entries decide a cycle. An OK
        // entry followed by an NG one first counts as OK and is then moved to NG, with total
        // staying at 1; cycleNg keeps a further NG entry from moving it again.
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

// m_hourly is computed from m_rangeSeconds, so that member must stay declared before it.
CycleCounter::CycleCounter(const StatFilter& filter)
    : m_bins(MakeBins(filter.start, filter.end)),
      m_startMs(WallClockMs(filter.start.date(), filter.start.time())),
      m_rangeSeconds(filter.start.secsTo(filter.end)),
      m_hourly(IsHourly(m_rangeSeconds)) {}

void CycleCounter::add(const QString& roundStart, bool ng) {
    const qint64 ms = WallClockMs(roundStart);
    if (ms < 0) {
        return;
    }
    const qint64 secs = (ms - m_startMs) / 1000;
    // Compared in milliseconds because the division cuts toward zero: a cycle 500 ms before the
    // start has secs 0 and would land in bin 0.
    if (ms < m_startMs) {
        return;
    }
    const qint64 bin = BinIndex(secs, m_rangeSeconds, m_hourly);
    if (bin >= m_bins.okCounts.size()) {
        return;
    }
    ++m_bins.total;
    if (ng) {
        ++m_bins.ngCounts[static_cast<int>(bin)];
        ++m_bins.ngTotal;
    } else {
        ++m_bins.okCounts[static_cast<int>(bin)];
    }
}

// The rate is brought up to date only here. The reference points into the counter, so later add()
// calls change the counts behind it.
const StatResult& CycleCounter::result() {
    m_bins.ngRate = m_bins.total > 0 ? 100.0 * m_bins.ngTotal / m_bins.total : 0.0;
    return m_bins;
}
