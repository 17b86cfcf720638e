/*
 * Exercises the writer that turns pending images in ArchiveSlots into JPEG files, counts them and
 * trims old files to a limit. A test stores a picture, raises its pending flag, and then either
 * calls RunPass on its own thread or starts the real one. Replaceable clocks and write delays make
 * file names predictable and passes quick. TempWorkDir comes first in the tests that touch the
 * disk, because the archive paths are taken from the current layout.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>

#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"

namespace {

// Fixed so that expected names can be written out: this time gives 2026-05-20_09.08.07.
const QDateTime kTime(QDate(2026, 5, 20), QTime(9, 8, 7));

// One flat shade per picture, so a single pixel still tells pictures apart after JPEG compression.
QImage Picture(int shade) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
}

// Sorted by name, so that a whole folder can be compared with a literal list. A folder that does
// not exist gives an empty list.
QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A writer whose file names advance one second per image and that never pauses.
struct Writer {
    // Set up for two cameras. The slots and counters stay with the caller and must outlive the
    // writer. The thread is not started here; tests call RunPass directly, so results are there
    // when it returns.
    Writer(ArchiveSlots* archive, ArchiveCounters* counters, int okKeep, int ngKeep)
        : thread(archive, counters, 2, okKeep, ngKeep, WorkDirLayout::current().archiveRoot()) {
        thread.SetWriteDelays(0, 0);
        // The old value of ticks is used, so the first image gets kTime itself and the second one
        // second more. The lambda holds this, so a Writer must not be copied or moved.
        thread.SetClock([this] { return kTime.addSecs(ticks++); });
    }
    ImageArchiveThread thread;
    int ticks = 0;
};

struct NameCase {
    int prefix;
    const char* expected;
};

class FileName : public ::testing::TestWithParam<NameCase> {};

// Prefix 0 stands for no region and adds nothing to the name; 12 shows that two digits are written
// in full.
TEST_P(FileName, IsTheTimeWithTheNgRegionPrefix) {
    EXPECT_EQ(ImageArchiveThread::FileBaseName(kTime, GetParam().prefix),
              QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileName,
                         ::testing::Values(NameCase{0, "2026-05-20_09.08.07"},
                                           NameCase{2, "2_2026-05-20_09.08.07"},
                                           NameCase{12, "12_2026-05-20_09.08.07"}));

TEST(ImageArchiveThread, NgImageKeepsTheNewestWithinTheLimit) {
    TempWorkDir dir;
    const QString ng =
        ImageArchiveThread::FolderPath(WorkDirLayout::current().archiveRoot(), 1, 0, true);
    ASSERT_TRUE(QDir().mkpath(ng));
    // old0 is dated ten days before kTime and old4 six days before, so a higher number means a
    // newer file.
    for (int i = 0; i < 5; ++i) {
        QFile file(QStringLiteral("%1/old%2.jpg").arg(ng).arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.setFileTime(kTime.addDays(-10 + i), QFileDevice::FileModificationTime);
    }
    ArchiveSlots archive;
    ArchiveCounters counters;
    Writer writer(&archive, &counters, 5, 3);
    archive.Store(1, 0, ArchiveSlots::kNgSlot, Picture(40));
    archive.SetPrefixIfUnset(1, 0, 2);
    // The flags come in the order OK, NG.
    archive.SetPending(1, 0, false, true);
    EXPECT_EQ(writer.thread.RunPass(), 1);
    // Five old files and the new one make six; the limit of 3 leaves the new one, old4 and old3.
    EXPECT_EQ(Files(ng), (QStringList{"2_2026-05-20_09.08.07.jpg", "old3.jpg", "old4.jpg"}));
    EXPECT_EQ(counters.total[1], 1);
    EXPECT_EQ(counters.ng[1], 1);
    // The pass resets the prefix, so that SetPrefixIfUnset can take the region of the next alarm.
    EXPECT_EQ(archive.Prefix(1, 0), 0);
    EXPECT_FALSE(archive.IsPending(1, 0, ArchiveSlots::kNgSlot));
    QImage written(ng + "/2_2026-05-20_09.08.07.jpg");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(64, 48));
}

// The two flags and limits go in; the file lists and counts are what one pass must leave behind.
struct PassCase {
    bool ngPending;
    bool okPending;
    int okKeep;
    int ngKeep;
    QStringList ngFiles;
    QStringList okFiles;
    int total;
    int ngCount;
};

class Pass : public ::testing::TestWithParam<PassCase> {};

TEST_P(Pass, SortsImagesByKindAndLimit) {
    TempWorkDir dir;
    const PassCase& c = GetParam();
    ArchiveSlots archive;
    ArchiveCounters counters;
    Writer writer(&archive, &counters, c.okKeep, c.ngKeep);
    // Both slots hold a picture in every case, so the pending flags and limits alone decide what
    // is written.
    archive.Store(0, 1, ArchiveSlots::kNgSlot, Picture(10));
    archive.Store(0, 1, ArchiveSlots::kOkSlot, Picture(200));
    archive.SetPrefixIfUnset(0, 1, 3);
    archive.SetPending(0, 1, c.okPending, c.ngPending);
    // With both flags set the NG image is written first: it takes second 07 and prefix 3, and the
    // OK image gets second 08 without a prefix.
    writer.thread.RunPass();
    EXPECT_EQ(
        Files(ImageArchiveThread::FolderPath(WorkDirLayout::current().archiveRoot(), 0, 1, true)),
        c.ngFiles);
    EXPECT_EQ(
        Files(ImageArchiveThread::FolderPath(WorkDirLayout::current().archiveRoot(), 0, 1, false)),
        c.okFiles);
    EXPECT_EQ(counters.total[0], c.total);
    EXPECT_EQ(counters.ng[0], c.ngCount);
    // The flags must drop even where a limit of 0 wrote nothing, or the same image would come up
    // again on the next pass.
    EXPECT_FALSE(archive.IsPending(0, 1, ArchiveSlots::kNgSlot));
    EXPECT_FALSE(archive.IsPending(0, 1, ArchiveSlots::kOkSlot));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pass,
    ::testing::Values(
        // An NG image and the OK image of the re-detection that cleared it: each in its own
        // folder and counted as what it shows.
        PassCase{
            true, true, 5, 5, {"3_2026-05-20_09.08.07.jpg"}, {"2026-05-20_09.08.08.jpg"}, 2, 1},
        // An OK image alone: OK folder, no prefix.
        PassCase{false, true, 5, 5, {}, {"2026-05-20_09.08.07.jpg"}, 1, 0},
        // A limit of 0 archives nothing of that kind and counts nothing.
        PassCase{false, true, 0, 5, {}, {}, 0, 0}, PassCase{true, false, 5, 0, {}, {}, 0, 0},
        PassCase{false, false, 5, 5, {}, {}, 0, 0}));

TEST(ImageArchiveThread, RunningThreadWritesQueuedImagesAndStops) {
    TempWorkDir dir;
    ArchiveSlots archive;
    ArchiveCounters counters;
    ImageArchiveThread thread(&archive, &counters, 1, 5, 5);
    thread.SetWriteDelays(0, 0);
    thread.start();
    // The picture goes in before its flag is raised, since the running thread may look at the slot
    // at any moment.
    archive.Store(0, 0, ArchiveSlots::kOkSlot, Picture(120));
    archive.SetPending(0, 0, true, false);
    EXPECT_TRUE(WaitFor([&] { return counters.total[0] != 0; }));
    // Stopping first means the counter and folder are read when nothing can change them any more.
    thread.Stop();
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(counters.total[0], 1);
    EXPECT_EQ(
        Files(ImageArchiveThread::FolderPath(WorkDirLayout::current().archiveRoot(), 0, 0, false))
            .size(),
        1);
}

// A pass stuck in a write (a hung disk) must not hang shutdown: Stop gives up after its bound.
TEST(ImageArchiveThread, StopWaitsABoundedTimeForAStuckPass) {
    TempWorkDir dir;
    ArchiveSlots archive;
    ArchiveCounters counters;
    ImageArchiveThread thread(&archive, &counters, 1, 5, 5);
    QSemaphore inWrite;
    QSemaphore release;
    // The clock is called in the middle of a pass, which makes it a handy place to hold one:
    // inWrite reports that the pass has arrived and release keeps it there.
    thread.SetClock([&] {
        inWrite.release();
        release.acquire();
        return QDateTime(QDate(2026, 5, 20), QTime(9, 8, 7));
    });
    archive.Store(0, 0, ArchiveSlots::kOkSlot, Picture(120));
    archive.SetPending(0, 0, true, false);
    thread.start();
    // Without this wait Stop could come before the pass is stuck, and would then succeed.
    ASSERT_TRUE(inWrite.tryAcquire(1, 10000));
    EXPECT_FALSE(thread.Stop(50));
    EXPECT_TRUE(thread.isRunning());
    release.release();
    // The semaphores are declared after the thread and so are destroyed before it; the pass has to
    // be over by then.
    EXPECT_TRUE(thread.Stop(10000));
    EXPECT_TRUE(thread.isFinished());
}

// For two cameras, folders camera1 and camera2 must exist with detections up to 8, and camera3
// must not.
TEST(ImageArchiveThread, CreatesTheArchiveFolders) {
    TempWorkDir dir;
    CreateArchiveFolders(2);
    for (const char* folder : {"alarmimage/camera1/detect1/NG", "alarmimage/camera2/detect8/OK",
                               "originalimage/cammer28", "originalimage/cammer11"}) {
        EXPECT_TRUE(QDir(dir.filePath(folder)).exists()) << folder;
    }
    EXPECT_FALSE(QDir(dir.filePath("alarmimage/camera3")).exists());
}

}  // namespace

// Two NG images of one camera and detection within one second keep both pictures.
TEST(ImageArchiveThread, ATakenNameGetsASuffix) {
    TempWorkDir dir;
    ArchiveSlots archive;
    ArchiveCounters counters;
    Writer writer(&archive, &counters, 5, 5);
    // Replaces the advancing clock, so that all three images ask for the same name.
    writer.thread.SetClock([] { return kTime; });
    for (int shade : {40, 200, 90}) {
        archive.Store(0, 1, ArchiveSlots::kNgSlot, Picture(shade));
        archive.SetPending(0, 1, false, true);
        ASSERT_EQ(writer.thread.RunPass(), 1);
    }
    const QString ng =
        ImageArchiveThread::FolderPath(WorkDirLayout::current().archiveRoot(), 0, 1, true);
    EXPECT_EQ(Files(ng), (QStringList{"2026-05-20_09.08.07.jpg", "2026-05-20_09.08.07_2.jpg",
                                      "2026-05-20_09.08.07_3.jpg"}));
    EXPECT_EQ(counters.ng[0], 3);
    // The second picture has shade 200, the others 40 and 90, so a value above 150 proves that _2
    // holds the second one and was not overwritten. The margin allows for JPEG loss.
    EXPECT_GT(QImage(ng + "/2026-05-20_09.08.07_2.jpg").pixelColor(1, 1).red(), 150);
}

// A full disk or a read-only folder: the failure is reported (the monitor shows it on the
// screen), not only logged. A file where the archive folder should be fails even for root.
TEST(ImageArchiveThread, AnImageThatCannotBeWrittenIsReported) {
    TempWorkDir dir;
    const QString root = WorkDirLayout::current().archiveRoot();
    // The folder has to go first, because a file cannot be created under the name of an existing
    // directory.
    QDir(root).removeRecursively();
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ArchiveSlots archive;
    ArchiveCounters counters;
    Writer writer(&archive, &counters, 5, 3);
    QStringList failed;
    // The lambda runs directly inside RunPass, on this thread, so the list is complete when the
    // pass returns.
    QObject::connect(&writer.thread, &ImageArchiveThread::writeFailed,
                     [&failed](const QString& path) { failed << path; });
    archive.Store(0, 1, ArchiveSlots::kNgSlot, Picture(40));
    archive.SetPending(0, 1, false, true);
    // An image that failed is not counted as written.
    EXPECT_EQ(writer.thread.RunPass(), 0);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].startsWith(root + QLatin1Char('/'))) << failed[0].toStdString();
}
