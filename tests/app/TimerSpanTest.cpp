/*
 * Checks that a count times a unit in milliseconds gives a timer interval clamped between 0 and a
 * maximum, even where the product does not fit an int.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/TimerSpan.h"

TEST(TimerSpan, IntervalsAreFormedWithoutOverflow) {
    const struct {
        qint64 count;
        int unitMs;
        int maxMs;
        int expected;
    } cases[] = {
        {3, 100, INT_MAX, 300},
        {30000000, 100, INT_MAX, INT_MAX},
        {3000000, 1000, INT_MAX, INT_MAX},
        {-5, 100, INT_MAX, 0},
        {INT_MIN, 1000, INT_MAX, 0},
        {30000000, 100, 10000, 10000},
        {99, 100, 10000, 9900},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoundedTimerMs(c.count, c.unitMs, c.maxMs), c.expected)
            << c.count << " x " << c.unitMs << " max " << c.maxMs;
    }
    // 30000000 tenths are 3000000000 ms, above INT_MAX (2147483647), so the limit comes back.
    EXPECT_EQ(TenthsToMs(30000000), INT_MAX);
    EXPECT_EQ(SecondsToMs(600), 600000);
}
