/*
 * Checks the state machine that takes one camera image from arming to the archive queue. A table
 * feeds a state and an event to NextArchiveState; a pair that means nothing must return the state
 * it was given. Two predicates then tell which image slots a state queues. The longest path is a
 * re-detected NG image: NgHeld, ClearedByRedetect, RedetectCaptioned, BothQueued, then Idle.
 */
#include <gtest/gtest.h>

#include "archive/ArchiveState.h"

namespace {

using S = ArchiveState;
using E = ArchiveEvent;

// An event that must be ignored is written with from equal to to, as in NgHeld with Queued.
struct Step {
    S from;
    E event;
    S to;
};

// Every transition the cycle makes, and events that must leave a state alone.
const Step kSteps[] = {
    {S::Idle, E::Arm, S::Armed},
    {S::NgHeld, E::Arm, S::Armed},
    {S::Armed, E::JudgedOk, S::OkQueued},
    {S::Armed, E::JudgedNgHeld, S::NgHeld},
    {S::Armed, E::JudgedNgPulsed, S::NgQueued},
    {S::Armed, E::NotArchived, S::Idle},
    {S::Idle, E::JudgedOk, S::Idle},
    {S::NgHeld, E::JudgedNgHeld, S::NgHeld},
    {S::NgHeld, E::ClearedByDontDetect, S::ClearedByDontDetect},
    {S::NgHeld, E::ClearedByAddAsTemp, S::ClearedByAddAsTemp},
    {S::NgHeld, E::ClearedByRedetect, S::ClearedByRedetect},
    {S::Armed, E::ClearedByRedetect, S::Armed},
    {S::OkQueued, E::ClearedByAddAsTemp, S::OkQueued},
    {S::ClearedByDontDetect, E::Captioned, S::NgQueued},
    {S::ClearedByAddAsTemp, E::Captioned, S::NgQueued},
    {S::ClearedByRedetect, E::Captioned, S::RedetectCaptioned},
    {S::RedetectCaptioned, E::Captioned, S::BothQueued},
    {S::NgHeld, E::Captioned, S::NgHeld},
    {S::OkQueued, E::Queued, S::Idle},
    {S::NgQueued, E::Queued, S::Idle},
    {S::BothQueued, E::Queued, S::Idle},
    {S::NgHeld, E::Queued, S::NgHeld},
    {S::RedetectCaptioned, E::Queued, S::RedetectCaptioned},
};

TEST(ArchiveState, TransitionTable) {
    for (const Step& step : kSteps) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(step.from) << " event " << static_cast<int>(step.event));
        // Compared as int so that a failure prints the state numbers.
        EXPECT_EQ(static_cast<int>(NextArchiveState(step.from, step.event)),
                  static_cast<int>(step.to));
    }
}

// BothQueued must answer yes to both predicates, because a re-detection leaves an NG and an OK
// image to write. NgHeld answers no to both: its image still waits for a caption.
TEST(ArchiveState, QueuedSlotsAndStoredValues) {
    EXPECT_TRUE(QueuesOkImage(S::OkQueued));
    EXPECT_FALSE(QueuesNgImage(S::OkQueued));
    EXPECT_TRUE(QueuesNgImage(S::NgQueued));
    EXPECT_FALSE(QueuesOkImage(S::NgQueued));
    EXPECT_TRUE(QueuesOkImage(S::BothQueued) && QueuesNgImage(S::BothQueued));
    EXPECT_FALSE(QueuesOkImage(S::NgHeld) || QueuesNgImage(S::NgHeld));
    // The numbers the logs and the cycle tables show.
    EXPECT_EQ(static_cast<int>(S::ClearedByDontDetect), 4);
    EXPECT_EQ(static_cast<int>(S::ClearedByAddAsTemp), 5);
    EXPECT_EQ(static_cast<int>(S::RedetectCaptioned), 8);
    // Inserting a state before these would shift the numbers and fail here.
    EXPECT_EQ(static_cast<int>(S::BothQueued), 10);
}

}  // namespace
