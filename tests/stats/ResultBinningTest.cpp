/*
 * Checks how a time range is cut into bins and how stored results are counted in them. Results are
 * keyed by detection time, camera, detection and position, and carry the start time of their
 * machine cycle. The counting filters the entries, joins those of one cycle into a single OK or
 * NG, and adds it to the bin of the cycle's start. The key and time formats are tested as well,
 * because grouping and binning depend on reading them back exactly.
 */
#include <gtest/gtest.h>

#include "stats/ResultBinning.h"

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0, 0));

// Up to 24 hours a bin lasts one hour and a started hour gets its own bin, so 90 minutes give 2.
// Longer ranges are divided into 24 equal bins, so 30 hours give 108000 / 24 = 4500 seconds each.
// An empty range still has one bin.
struct BinCase {
    qint64 rangeSeconds;
    int bins;
    qint64 binSeconds;
    const char* lastEnd;
};

class Bins : public ::testing::TestWithParam<BinCase> {};

TEST_P(Bins, LayOutTheRange) {
    const BinCase& c = GetParam();
    const StatResult bins = MakeBins(kStart, kStart.addSecs(c.rangeSeconds));
    // The sizes are asserted first because first() and last() must not be called on an empty
    // vector.
    ASSERT_EQ(bins.okCounts.size(), c.bins);
    ASSERT_EQ(bins.binStart.size(), c.bins);
    EXPECT_EQ(bins.binSeconds, c.binSeconds);
    EXPECT_EQ(bins.binStart.first(), QStringLiteral("03-02 10:00:00"));
    // The last bin ends with the range itself, not after a full bin width. For 24 hours and one
    // second the width is 86401 / 24 = 3600 in whole seconds, and the last bin takes the second
    // left over.
    EXPECT_EQ(bins.binEnd.last(), QString::fromLatin1(c.lastEnd));
}

INSTANTIATE_TEST_SUITE_P(Cases, Bins,
                         ::testing::Values(BinCase{90 * 60, 2, 3600, "03-02 11:30:00"},
                                           BinCase{30 * 3600, 24, 4500, "03-03 16:00:00"},
                                           BinCase{0, 1, 3600, "03-02 10:00:00"},
                                           BinCase{3600, 1, 3600, "03-02 11:00:00"},
                                           BinCase{24 * 3600, 24, 3600, "03-03 10:00:00"},
                                           BinCase{24 * 3600 + 1, 24, 3600, "03-03 10:00:01"}));

TEST(Bins, LongRangeLabelsStepByTheBinWidth) {
    const StatResult bins = MakeBins(kStart, kStart.addSecs(30 * 3600));
    // 4500 seconds are 1 h 15 min. The end of one bin and the start of the next carry the same
    // label.
    EXPECT_EQ(bins.binStart[1], QStringLiteral("03-02 11:15:00"));
    EXPECT_EQ(bins.binEnd[0], QStringLiteral("03-02 11:15:00"));
}

// One machine cycle's entries: (cycle start offset s, camera, detection, position, result).
struct Entry {
    int cycleOffset;
    int camera;
    int detect;
    int position;
    int result;
};

ResultMap MakeMap(const std::vector<Entry>& entries) {
    ResultMap map;
    int n = 0;
    for (const Entry& e : entries) {
        const QString round = FormatResultTime(kStart.addSecs(e.cycleOffset));
        // Each entry's detection time is one millisecond later than the one before, which keeps
        // the keys distinct. The cycle start stays the same for entries with equal offsets, and
        // that is what joins them into one cycle.
        const QString detect = FormatResultTime(kStart.addSecs(e.cycleOffset).addMSecs(++n));
        map.insert(ResultKey(detect, e.camera, e.detect, e.position),
                   ResultEntry{e.result, detect, round});
    }
    return map;
}

// -1 leaves a field unfiltered. The default of 7200 seconds gives two bins of one hour.
StatFilter Filter(int camera, int detect, int region, qint64 seconds = 7200) {
    StatFilter f;
    f.camera = camera;
    f.detect = detect;
    f.region = region;
    f.start = kStart;
    f.end = kStart.addSecs(seconds);
    return f;
}

TEST(BinResults, OneResultPerMachineCycle) {
    // Cycle A (bin 0): OK, NG, NG over cameras and detections -> one NG.
    // Cycle B (bin 1): OK on every entry -> one OK.
    // Cycle C (bin 1): NG then OK -> one NG.
    const ResultMap map = MakeMap({{60, 0, 0, 0, 1},
                                   {60, 1, 0, 0, 0},
                                   {60, 0, 1, 0, 0},
                                   {4000, 0, 0, 0, 1},
                                   {4000, 1, 1, 0, 1},
                                   {5000, 0, 0, 0, 0},
                                   {5000, 0, 1, 0, 1}});
    // Offset 60 falls into bin 0, 4000 and 5000 into bin 1. A single NG makes the whole cycle NG,
    // in whatever order the entries come, and the rate is a percentage: 2 of 3 cycles.
    const StatResult r = BinResults(map, Filter(-1, -1, -1));
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.ngTotal, 2);
    EXPECT_EQ(r.okCounts, (QVector<int>{0, 1}));
    EXPECT_EQ(r.ngCounts, (QVector<int>{1, 1}));
    EXPECT_NEAR(r.ngRate, 200.0 / 3.0, 1e-9);
}

struct FilterCase {
    int camera;
    int detect;
    int region;
    int total;
    int ngTotal;
};

class FilteredCounts : public ::testing::TestWithParam<FilterCase> {};

// A cycle counts only if an entry matches the filter. For region 1 the first cycle is NG and the
// second OK, giving 1 NG; if region 12 were taken for 1 as well, the second would turn NG too.
// Region 2 does not exist, so its filter must find nothing, not even region 12.
TEST_P(FilteredCounts, CountOnlyMatchingEntries) {
    // Two cycles; camera 0 detection 1 has regions 0, 1 and 12.
    const ResultMap map = MakeMap({{60, 0, 0, 0, 1},
                                   {60, 0, 1, 0, 1},
                                   {60, 0, 1, 1, 0},
                                   {60, 0, 1, 12, 1},
                                   {60, 1, 1, 0, 1},
                                   {900, 0, 0, 0, 0},
                                   {900, 0, 1, 0, 1},
                                   {900, 0, 1, 1, 1},
                                   {900, 0, 1, 12, 0},
                                   {900, 1, 1, 0, 1}});
    const FilterCase& c = GetParam();
    const StatResult r = BinResults(map, Filter(c.camera, c.detect, c.region));
    EXPECT_EQ(r.total, c.total);
    EXPECT_EQ(r.ngTotal, c.ngTotal);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilteredCounts,
                         ::testing::Values(FilterCase{-1, -1, -1, 2, 2}, FilterCase{0, 1, -1, 2, 2},
                                           FilterCase{0, 0, -1, 2, 1}, FilterCase{1, 1, -1, 2, 0},
                                           FilterCase{0, 1, 12, 2, 1}, FilterCase{0, 1, 1, 2, 1},
                                           FilterCase{-1, -1, 2, 0, 0},
                                           FilterCase{3, -1, -1, 0, 0}));

TEST(BinResults, EntriesOutsideTheBinsAreIgnored) {
    const ResultMap map = MakeMap({{-5, 0, 0, 0, 0}, {100, 0, 0, 0, 1}, {9000, 0, 0, 0, 0}});
    // The range ends at 11:30. One cycle starts 5 seconds before it and one at 12:30; both are NG,
    // so counting either would show in the NG total.
    const StatResult r = BinResults(map, Filter(-1, -1, -1, 5400));
    EXPECT_EQ(r.total, 1);
    EXPECT_EQ(r.ngTotal, 0);
    EXPECT_EQ(r.ngRate, 0.0);
}

TEST(BinResults, NoResultsGiveZeroRate) {
    const StatResult r = BinResults(ResultMap{}, Filter(-1, -1, -1));
    EXPECT_EQ(r.total, 0);
    // With no cycles the rate is 0 and not the result of dividing by zero, and the empty bins are
    // still laid out.
    EXPECT_EQ(r.ngRate, 0.0);
    EXPECT_EQ(r.okCounts.size(), 2);
}

TEST(ResultKey, ReadsTwoDigitNumbersWhole) {
    const ResultKeyParts parts = ParseResultKey(ResultKey("2026-03-02 10:00:00.000", 7, 3, 12));
    ASSERT_TRUE(parts.valid);
    EXPECT_EQ(parts.time, QStringLiteral("2026-03-02 10:00:00.000"));
    EXPECT_EQ(parts.camera, 7);
    EXPECT_EQ(parts.detect, 3);
    EXPECT_EQ(parts.position, 12);
    // Without a leading time the text is no key, even though camera, detection and position are
    // readable.
    EXPECT_FALSE(ParseResultKey("C:1_D:2_F:3").valid);
}

}  // namespace

namespace {

struct TimeCase {
    const char* text;
    QDateTime expected;  // invalid when the text is not a result time
};

class ResultTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ResultTime, ReadsTheStoredFormat) {
    const QDateTime parsed = ParseResultTime(QString::fromLatin1(GetParam().text));
    // Texts that cannot be read are compared too: they must give an invalid time. February 30 has
    // the right form but is no date, and a T between date and time is not accepted.
    EXPECT_EQ(parsed, GetParam().expected);
    if (parsed.isValid()) {
        // A time stored without milliseconds is read as .000, so formatting may lengthen the text.
        // The round trip therefore compares times, not texts.
        EXPECT_EQ(ParseResultTime(FormatResultTime(parsed)), parsed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultTime,
    ::testing::Values(
        TimeCase{"2026-03-02 10:04:05.123", QDateTime(QDate(2026, 3, 2), QTime(10, 4, 5, 123))},
        TimeCase{"2026-03-02 23:59:59", QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59))},
        TimeCase{"2026-02-30 10:00:00.000", QDateTime()},
        TimeCase{"2026-03-02T10:00:00.000", QDateTime()}, TimeCase{"", QDateTime()}));

}  // namespace

// A range across New Year's midnight: the cycles of both years land in their hours.
TEST(CycleCounter, CountsAcrossNewYear) {
    StatFilter f;
    f.start = QDateTime(QDate(2025, 12, 31), QTime(22, 0));
    f.end = QDateTime(QDate(2026, 1, 1), QTime(2, 0));
    // Four hours give four bins from 22:00. The second argument of add() marks an NG cycle, so
    // 23:59:59.900 goes to the NG count of bin 1 and 00:00:00.100 to the OK count of bin 2.
    CycleCounter counter(f);
    counter.add(QStringLiteral("2025-12-31 22:30:00.000"), false);
    counter.add(QStringLiteral("2025-12-31 23:59:59.900"), true);
    counter.add(QStringLiteral("2026-01-01 00:00:00.100"), false);
    counter.add(QStringLiteral("2026-01-01 01:45:00.000"), true);
    const StatResult& r = counter.result();
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.ngTotal, 2);
    EXPECT_EQ(r.okCounts, (QVector<int>{1, 0, 1, 0}));
    EXPECT_EQ(r.ngCounts, (QVector<int>{0, 1, 0, 1}));
}
