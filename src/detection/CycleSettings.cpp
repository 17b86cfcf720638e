#include "detection/CycleSettings.h"

#include <QtGlobal>

#include "io/Signals.h"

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
    constexpr unsigned open = In(kInputMouldOpen), back = In(kInputEjectorBack);
    switch (machineType) {
        case kMachineTwoColour: {
            constexpr unsigned left = In(kInputLeftMould), right = In(kInputRightMould);
            stageTriggerInputs[0] = open;
            stageTriggerInputs[1] = both ? (left | right) : sideMode == 1 ? right : left;
            cycleStartInputs = open | (signalSeparation ? back : 0u);
            break;
        }
        case kMachineTurntable: {
            // Inputs 1 and 4 shift to the left and the right station, input 3 is the start key.
            constexpr unsigned shiftLeft = In(kInputMouldOpen), shiftRight = In(kInputSpare);
            const unsigned sides = both            ? (shiftLeft | shiftRight)
                                   : sideMode == 1 ? shiftRight
                                                   : shiftLeft;
            stageTriggerInputs[0] = sides;
            stageTriggerInputs[1] = semiauto ? back : sides;
            cycleStartInputs = (sideMode != 1 ? shiftLeft : 0u) | (sideMode != 0 ? shiftRight : 0u);
            break;
        }
        default:
            stageTriggerInputs[0] = open;
            // With signal separation ejector-back starts a cycle that blocks the clamp; only
            // the mould stage it starts can release it again, Semiauto or not.
            stageTriggerInputs[1] = (semiauto || signalSeparation) ? back : open;
            cycleStartInputs = open | (signalSeparation ? back : 0u);
            break;
    }
}
