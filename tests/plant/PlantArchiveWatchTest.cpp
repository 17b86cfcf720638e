// Which archived picture belongs to a judged pass: only one its own judgement queued.
#include <gtest/gtest.h>

#include <QImage>

#include "PlantTestData.h"
#include "archive/ArchiveSlots.h"
#include "plant/PlantArchiveWatch.h"

namespace {
QVector<ResultRecord> Judged(int detection, bool ng) {
    return TestPass(1, detection, ng).records;
}
}  // namespace

// A held NG picture queued when its alarm is cleared, during a pass of another detection, is
// no later pass's picture; a pulsed NG queued by its own pass is.
TEST(PlantArchiveWatchTest, APassOwnsOnlyThePictureItQueued) {
    ArchiveSlots pictures;
    PlantArchiveWatch watch(pictures, 1);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);

    pictures.Store(0, 1, ArchiveSlots::kNgSlot, picture);  // held by its alarm
    EXPECT_TRUE(watch.queuedBy(Judged(1, true)).isEmpty());
    pictures.SetPending(0, 1, false, true);  // cleared while detection 0 is judged
    EXPECT_TRUE(watch.queuedBy(Judged(0, false)).isEmpty());
    pictures.Store(0, 1, ArchiveSlots::kNgSlot, picture);  // held again
    EXPECT_TRUE(watch.queuedBy(Judged(1, true)).isEmpty());

    const quint64 pulsed = pictures.Store(0, 1, ArchiveSlots::kNgSlot, picture);
    pictures.SetPending(0, 1, false, true);
    const QVector<PlantImage> images = watch.queuedBy(Judged(1, true));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].serial, pulsed);
    EXPECT_TRUE(images[0].ng);
    EXPECT_EQ(images[0].detect, 1);
}
