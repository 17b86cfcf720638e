#include <gtest/gtest.h>

#include <memory>

#include "../io/FakeBoardLink.h"
#include "detection/ControlPortCycleIO.h"
#include "detection/InputDebounce.h"
#include "io/ControlPort.h"
#include "io/IOWords.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"
#include "support/WaitFor.h"

namespace {

// The port on a fake board and the cycle's view of it.
struct DebounceRig {
    // The board's latest input word as the IO thread stores it.
    void Store(qint32 word, qint64 seenAtMs = -1) { port.words().storeLatestInput(word, seenAtMs); }
    std::unique_ptr<InputDebounce> Make(int debounce_tenths) {
        params.debounce_tenths = debounce_tenths;
        return std::make_unique<InputDebounce>(&io, [this] { return params.debounce_tenths; });
    }

    SystemParams params;
    ControlPort port{std::make_unique<FakeBoardLink>(), &params};
    ControlPortCycleIO io{port};
};

class InputDebounceTest : public MonitorTest {
  protected:
    std::unique_ptr<InputDebounce> Make(int debounce_tenths) { return rig.Make(debounce_tenths); }

    DebounceRig rig;
};

}  // namespace

TEST_F(InputDebounceTest, WithoutDebounceAnEdgeLatchesAtOnce) {
    auto debounce = Make(0);
    rig.Store(0x81);  // inputs 1 and 8
    debounce->ScanEdges(false);
    EXPECT_TRUE(debounce->Latch(0));
    EXPECT_TRUE(debounce->Latch(7));
    EXPECT_FALSE(debounce->Latch(1));
    EXPECT_FALSE(debounce->checkTimer(0)->isActive());
    // The latch stays until the cycle clears it; a held input makes no second edge.
    debounce->ClearLatch(0);
    debounce->ScanEdges(false);
    EXPECT_FALSE(debounce->Latch(0));
}

TEST_F(InputDebounceTest, EdgesDuringADelayAreConsumed) {
    auto debounce = Make(0);
    rig.Store(0x1);
    debounce->ScanEdges(true);
    EXPECT_FALSE(debounce->Latch(0));
    debounce->ScanEdges(false);  // the edge is gone, not postponed
    EXPECT_FALSE(debounce->Latch(0));
}

// The inputs the cycle still needs are debounced during a delay too; the others are consumed.
TEST_F(InputDebounceTest, EdgesTheCycleStillNeedsAreKeptDuringADelay) {
    auto debounce = Make(0);
    rig.Store(0x5);  // inputs 1 and 3
    debounce->ScanEdges(true, 0x4);
    EXPECT_TRUE(debounce->Latch(2));
    EXPECT_FALSE(debounce->Latch(0));
}

// The debounce counts from the moment the board reported the change: a pass that came to the
// edge late waits only for the rest, one that came after the whole debounce time at once.
TEST_F(InputDebounceTest, DebounceCountsFromTheBoardsReport) {
    const struct {
        const char* name;
        int reportedAgo_ms;
        int longestInterval_ms;
    } cases[] = {{"reported 250 ms ago", 250, 50}, {"reported 2 s ago", 2000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebounceRig fresh;
        auto debounce = fresh.Make(3);
        fresh.Store(0x4, SteadyMs() - c.reportedAgo_ms);
        debounce->ScanEdges(false);
        ASSERT_TRUE(debounce->checkTimer(2)->isActive());
        EXPECT_LE(debounce->checkTimer(2)->interval(), c.longestInterval_ms);
        // Still the level decides, when the timer runs out.
        EXPECT_TRUE(WaitFor([&] { return debounce->Latch(2); }));
    }
}

TEST_F(InputDebounceTest, DebounceLatchesTheLevelWhenTheTimerExpires) {
    const struct {
        const char* name;
        qint32 levelAtExpiry;
        bool latched;
    } cases[] = {{"input still present", 0x4, true}, {"pulse shorter than debounce", 0x0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebounceRig fresh;
        auto debounce = fresh.Make(3);
        fresh.Store(0x4);  // input 3
        debounce->ScanEdges(false);
        EXPECT_FALSE(debounce->Latch(2)) << c.name;
        ASSERT_TRUE(debounce->checkTimer(2)->isActive()) << c.name;
        EXPECT_EQ(debounce->checkTimer(2)->interval(), 300) << c.name;

        // The level is read from the snapshot of the last edge test, as the pass leaves it.
        fresh.Store(c.levelAtExpiry);
        debounce->ScanEdges(false);
        debounce->TimerCheckInput2();
        EXPECT_EQ(debounce->Latch(2), c.latched) << c.name;
        EXPECT_FALSE(debounce->checkTimer(2)->isActive()) << c.name;
    }
}

TEST_F(InputDebounceTest, CheckTimerFiresItsSlot) {
    auto debounce = Make(1);
    rig.Store(0x20);  // input 6
    debounce->ScanEdges(false);
    EXPECT_TRUE(WaitFor([&] { return debounce->Latch(5); }));
}

// A "Shake erase time" outside its page range must neither overflow the timer interval nor leave
// the input unlatched: negative latches at once, huge waits at most 10 s.
TEST_F(InputDebounceTest, OutOfRangeDebounceStillLatches) {
    auto negative = Make(-5);
    rig.Store(0x1);
    negative->ScanEdges(false);
    EXPECT_TRUE(negative->Latch(0));

    DebounceRig fresh;
    auto huge = fresh.Make(30000000);
    fresh.Store(0x1);
    huge->ScanEdges(false);
    ASSERT_TRUE(huge->checkTimer(0)->isActive());
    EXPECT_EQ(huge->checkTimer(0)->interval(), InputDebounce::kMaxDebounceMs);
}
