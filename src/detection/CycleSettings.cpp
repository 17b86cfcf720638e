#include "detection/CycleSettings.h"

namespace {
constexpr unsigned In(int n) {
    return 1u << (n - 1);
}
}  // namespace

void CycleSettings::Derive() {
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
