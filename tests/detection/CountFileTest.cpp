/*
 * Checks how per-camera totals and NG counts travel between text, "count.txt" and the live archive
 * counters. The parse table feeds strings straight to the parser, while the file tests write and
 * read real files inside a temporary working directory. The last test joins the cycle services to
 * an archive thread object through shared slots and counters, and runs the thread's passes by hand
 * so that the order of counting and writing is fixed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "detection/CountFile.h"
#include "detection/MonitorCycleServices.h"
#include "support/TestSupport.h"

namespace {

// One input text with the counts expected from it; the array index is the camera, so total[1] and
// ng[1] come from the second pair.
struct ParseCase {
    const char* text;
    std::array<int, 8> total;
    std::array<int, 8> ng;
};

class CountParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CountParse, ReadsPairsCameraZeroFirst) {
    const ParseCase& c = GetParam();
    const CameraCounts counts = ParseCountText(QString::fromUtf8(c.text));
    EXPECT_EQ(counts.total, c.total);
    EXPECT_EQ(counts.ng, c.ng);
}

// Bad numbers are handled one by one: 200000000 and -4 become 0 while their partners 3 and 2 are
// kept, and 100000000 is still accepted. A word that is no number ends the reading, so the "9 9"
// after "x" reaches no camera. Values past the sixteenth are ignored, and line breaks separate as
// spaces do.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountParse,
    ::testing::Values(
        ParseCase{"5 2 7 1", {5, 7, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}},
        ParseCase{
            "200000000 3 100000000 4 ", {0, 100000000, 0, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0, 0, 0}},
        ParseCase{"", {}, {}},
        ParseCase{"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 99 99",
                  {1, 3, 5, 7, 9, 11, 13, 15},
                  {2, 4, 6, 8, 10, 12, 14, 16}},
        ParseCase{"-4 2 x 9 9", {0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}},
        ParseCase{"4\n2\r\n 6 1", {4, 6, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}}));

TEST(CountFile, MissingFileReadsAllZeros) {
    TempWorkDir dir;
    const CameraCounts counts = CountRead();
    EXPECT_EQ(counts.total, (std::array<int, 8>{}));
    EXPECT_EQ(counts.ng, (std::array<int, 8>{}));
}

TEST(CountFile, WritesOneLineOfPairsAndReadsItBack) {
    TempWorkDir dir;
    CameraCounts counts;
    counts.total = {10, 20, 0, 0, 0, 0, 0, 80};
    counts.ng = {1, 2, 0, 0, 0, 0, 0, 8};
    ASSERT_TRUE(CountWrite(counts));
    QFile file(dir.filePath("count.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // All eight pairs are written, unused cameras as "0 0", with a space after the last number
    // too.
    EXPECT_EQ(file.readAll(), QByteArray("10 1 20 2 0 0 0 0 0 0 0 0 0 0 80 8 "));
    file.close();
    const CameraCounts back = CountRead();
    EXPECT_EQ(back.total, counts.total);
    EXPECT_EQ(back.ng, counts.ng);
    // Only the file itself is left: the temporary copy was renamed over it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"count.txt"});
}

TEST(CountFile, FailedWriteIsReported) {
    TempWorkDir dir;
    // The parent folder does not exist, so the write must return false.
    EXPECT_FALSE(CountWrite(CameraCounts{}, dir.filePath("missing-folder/count.txt")));
}

TEST(CountFile, ArchiveCountersRoundTrip) {
    ArchiveCounters live;
    CameraCounts counts;
    counts.total = {4, 5, 6, 0, 0, 0, 0, 1};
    counts.ng = {1, 0, 2, 0, 0, 0, 0, 1};
    LoadCounts(live, counts);
    // Camera 1 goes from the loaded 5 to 6, which shows that the snapshot reads the live counters.
    ++live.total[1];
    const CameraCounts snapshot = SnapshotCounts(live);
    EXPECT_EQ(snapshot.total[1], 6);
    EXPECT_EQ(snapshot.ng, counts.ng);
}

}  // namespace

// "count.txt" follows the archive thread's count: after the cycle has queued an image and the
// thread has written it, the file holds it (no image per run lost to a write made too early).
TEST(CountFile, IsWrittenAfterTheArchiveThreadCounted) {
    TempWorkDir dir;
    ArchiveSlots archive;
    ArchiveCounters counters;
    ImageArchiveThread thread(&archive, &counters, 2, 5, 5, WorkDirLayout::current().archiveRoot());
    thread.SetWriteDelays(0, 0);
    MonitorCycleServices::Parts parts;
    parts.archive = &archive;
    parts.counters = &counters;
    parts.archiveThread = &thread;
    parts.countFile = dir.filePath(QStringLiteral("count.txt"));
    // The parts hold plain pointers to the locals above, which are declared first and so outlive
    // the services.
    MonitorCycleServices services(std::move(parts));

    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::gray);
    for (int run = 1; run <= 3; ++run) {
        archive.Store(1, 0, ArchiveSlots::kNgSlot, image);
        services.QueueArchive(1, 0, false, true);
        // In run 2 the live count is still 1 here, yet the file must read 2 after the pass.
        services.WriteCounts();  // the cycle's write, made before the thread's pass
        ASSERT_EQ(thread.RunPass(), 1);
        const CameraCounts counts = CountRead(dir.filePath(QStringLiteral("count.txt")));
        EXPECT_EQ(counts.total[1], run);
        EXPECT_EQ(counts.ng[1], run);
    }
}
