#include "detection/CycleSettings.h"

#include <QtGlobal>

namespace {
constexpr unsigned In(int n) {
    return 1u << (n - 1);
}

// Above every page range; small enough that the cycle's "x * 100" and "x * 1000" timer
// intervals stay far inside int.
constexpr int kMaxDuration_tenths = 100000;
constexpr int kMaxDuration_seconds = 100000;
}  // namespace

void CycleSettings::BoundDurations() {
    for (int* tenths :
         {&stageDelay_tenths[0], &stageDelay_tenths[1], &preCut_tenths, &ejectorPulse_tenths,
          &clampPulse_tenths, &debounce_tenths, &auxDelay_tenths[0], &auxDelay_tenths[1]}) {
        *tenths = qBound(0, *tenths, kMaxDuration_tenths);
    }
    for (int* seconds : {&screenOff_seconds, &noInput_seconds}) {
        *seconds = qBound(0, *seconds, kMaxDuration_seconds);
    }
}

void CycleSettings::Derive() {
    BoundDurations();
    const bool both = sideMode >= 2;
    switch (machineType) {
        case 1:
            stageTriggerInputs[0] = In(1);
            stageTriggerInputs[1] = both ? (In(3) | In(4)) : sideMode == 1 ? In(4) : In(3);
            cycleStartInputs = In(1) | (signalSeparation ? In(3) : 0u);
            break;
        case 2: {
            const unsigned sides = both ? (In(1) | In(4)) : sideMode == 1 ? In(4) : In(1);
            stageTriggerInputs[0] = sides;
            stageTriggerInputs[1] = semiauto ? In(3) : sides;
            cycleStartInputs = (sideMode != 1 ? In(1) : 0u) | (sideMode != 0 ? In(4) : 0u);
            break;
        }
        default:
            stageTriggerInputs[0] = In(1);
            // With signal separation ejector-back starts a cycle that blocks the clamp; only
            // the mould stage it starts can release it again, Semiauto or not.
            stageTriggerInputs[1] = (semiauto || signalSeparation) ? In(3) : In(1);
            cycleStartInputs = In(1) | (signalSeparation ? In(3) : 0u);
            break;
    }
}
