#include <gtest/gtest.h>

#include <QtGlobal>
#include <climits>

#include "detection/CycleSettings.h"

// Whatever the record holds, every interval the cycle computes from a duration fits an int and
// is not negative.
TEST(CycleSettings, DurationsAreBoundedForTheirTimers) {
    CycleSettings s;
    s.stageDelay_tenths = {-5, INT_MAX};
    s.preCut_tenths = INT_MIN;
    s.ejectorPulse_tenths = 30000000;
    s.clampPulse_tenths = 30000000;
    s.debounce_tenths = -5;
    s.auxDelay_tenths = {30000000, 7};
    s.screenOff_seconds = 3000000;
    s.noInput_seconds = 3000000;
    s.Derive();
    for (int tenths :
         {s.stageDelay_tenths[0], s.stageDelay_tenths[1], s.preCut_tenths, s.ejectorPulse_tenths,
          s.clampPulse_tenths, s.debounce_tenths, s.auxDelay_tenths[0], s.auxDelay_tenths[1]}) {
        EXPECT_GE(tenths, 0);
        EXPECT_LE(static_cast<qint64>(tenths) * 100, INT_MAX);
    }
    for (int seconds : {s.screenOff_seconds, s.noInput_seconds}) {
        EXPECT_GE(seconds, 0);
        EXPECT_LE(static_cast<qint64>(seconds) * 1000, INT_MAX);
    }
    // Values inside every page range pass unchanged; the watchdog stays on.
    EXPECT_EQ(s.auxDelay_tenths[1], 7);
    EXPECT_GE(s.noInput_seconds, 10000);
    EXPECT_GE(s.ejectorPulse_tenths, 1000);
}
