// The detection cycle while the IO board gives no valid status replies.
#include <gtest/gtest.h>

#include "app/TextCatalogue.h"
#include "detection/CycleFakes.h"

namespace {

constexpr int kMsgBoardLost = 640;

CycleSettings Immediate() {
    CycleSettings s;
    s.stageDelay_tenths = {0, 0};
    return s;
}

int BoardLostRecords(const CycleRig& rig) {
    return rig.services.records.filter(UiText(kMsgBoardLost)).size();
}

}  // namespace

// A finished cycle released the clamp; then the board falls silent. The cycle holds the clamp,
// says why, writes one record per outage and starts nothing on the stale inputs; when the board
// answers again the warning goes and the clamp stays held until the next mould OK.
TEST(DetectionCycle, LostBoardHoldsClampUntilNextMouldOk) {
    CycleRig rig(2, Immediate());
    rig.Pulse(1);
    ASSERT_EQ(rig.io.Out(1), 0);
    const int evaluations = rig.cameras[0]->Evaluations();

    rig.io.boardOnline = false;
    rig.Tick(3);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_TRUE(rig.screen.warningShown);
    EXPECT_EQ(rig.screen.warnings.last(), UiText(kMsgBoardLost));
    EXPECT_FALSE(UiText(kMsgBoardLost).isEmpty());
    EXPECT_EQ(BoardLostRecords(rig), 1);
    EXPECT_TRUE(rig.cycle->boardLost());
    EXPECT_EQ(rig.cycle->runTimer().interval(), DetectionController::kTickAfterLossMs);

    rig.io.boardOnline = true;
    rig.Tick(5);
    EXPECT_FALSE(rig.screen.warningShown);
    EXPECT_FALSE(rig.cycle->boardLost());
    EXPECT_EQ(rig.io.Out(1), 1);  // held: nothing judged since the loss
    EXPECT_EQ(rig.cameras[0]->Evaluations(), evaluations);

    rig.Pulse(1);  // the next cycle: mould OK releases the clamp
    EXPECT_EQ(rig.io.Out(1), 0);
    EXPECT_EQ(BoardLostRecords(rig), 1);
}

// An edge seen while the board is lost starts no detection; the latch is kept for when the
// board is back, and a second outage writes a second record.
TEST(DetectionCycle, LostBoardSkipsTheTriggerPathAndKeepsLatches) {
    CycleRig rig(1, Immediate());
    for (int outage = 1; outage <= 2; ++outage) {
        const int evaluations = rig.cameras[0]->Evaluations();
        rig.io.boardOnline = false;
        rig.io.in[0] = 1;
        rig.Tick(2);
        rig.io.in[0] = 0;
        EXPECT_EQ(rig.cameras[0]->Evaluations(), evaluations) << "outage " << outage;
        EXPECT_EQ(rig.cycle->pendingMask(1), 0u) << "outage " << outage;
        EXPECT_TRUE(rig.cycle->latch(1)) << "outage " << outage;
        EXPECT_EQ(rig.io.Out(1), 1);
        EXPECT_EQ(BoardLostRecords(rig), outage);

        rig.io.boardOnline = true;
        rig.Tick();
        EXPECT_FALSE(rig.screen.warningShown);
        EXPECT_GT(rig.cameras[0]->Evaluations(), evaluations) << "outage " << outage;
    }
}

// A stage delay that runs out while the board is lost judges nothing: a release would reach the
// machine only after the outage. The stage goes on once the board answers again.
TEST(DetectionCycle, DelayRunningOutDuringABoardLossWaitsForTheBoard) {
    CycleSettings s;
    s.stageDelay_tenths = {2, 4};
    CycleRig rig(1, s);
    rig.Pulse(1);
    ASSERT_TRUE(rig.cycle->delayRunning(0));
    rig.io.boardOnline = false;
    rig.Tick();
    for (int step = 0; step < 6; ++step) {
        rig.DelayStep();
    }
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 0);
    for (const auto& word : rig.io.history) {
        EXPECT_EQ(word[0], 1);  // the clamp never released
    }
    rig.io.boardOnline = true;
    rig.Tick();
    for (int step = 0; step < 6 && rig.io.Out(1) == 1; ++step) {
        rig.DelayStep();
    }
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 2);
    EXPECT_EQ(rig.io.Out(1), 0);
}
