#pragma once

#include "detection/CycleSettings.h"

// When the cycle sets and releases its outputs, as one pure function: every change of the
// clamp, ejector, alarm and pulse outputs the cycle makes is answered here from the event, the
// stage, the settings and the little state the rule needs. The controller applies the answer
// and publishes the word; these rules hold no state of their own.
//
// "When is the clamp released?": on StageOk of the mould stage (no template reload waiting); on
// AreaReviewEnded (the mould is judged again at once); in pulse mode by an OK PulseVerdict and
// at the end of the pulses; in ejector-pulse mode when group N1's pulse ends with the mould
// judged, or at a CycleStart that does not hold it (pre-cut or cut clamp on mould alarm); and
// by the initial outputs the controller applies before DetectionStarted / DetectionStopped.

enum class InterlockEvent {
    CycleStart,           // an input started a new machine cycle
    MouldStageRearmed,    // a side or ejector-back input armed the mould stage again
    PreCutReached,        // the mould stage's delay reached its pre-cut time
    ReCheckStarted,       // a re-check of the current stage begins
    CameraNg,             // one camera judged the stage NG
    StageOk,              // every camera of the stage said OK
    StageNgAlarm,         // the stage is NG with no re-detection left: detection stops
    PulseVerdict,         // pulse mode: the verdict as the levels of outputs 1 to 3
    ProductAlarmCleared,  // an OK ended a product NG alarm; the mould of the cycle is unjudged
    StageOkShown,         // the OK is shown; the ejector may be held for the next cycle
    ProductPulseNg,       // ejector-pulse mode: a product NG pulses its output groups
    ManualStageInAlarm,   // a stage asked for by hand was judged while an NG alarm waits
    DetectionStarted,     // detection starts (after the initial outputs)
    DetectionStopped,     // detection stopped (after the initial outputs)
    AreaReviewEnded,      // resampled regions were reviewed: the mould is judged at once
    EjectorPulseEnded,    // the product-NG pulse of the ejector and output groups ended
    ClampPulseEnded,      // the clamp pulse (pulse mode, or cut after mould OK) ended
    EjectorCutEnded,      // the ejector pulse (pulse mode, or cut after product OK) ended
    AuxDue,               // output 5 is due after input 4 or 5
    Hold,                 // judging cannot go on (board, camera, no input, operator): hold
};

struct InterlockSituation {
    InterlockEvent event = InterlockEvent::Hold;
    int stage = 0;         // 0 product, 1 mould
    int redetectLeft = 0;  // re-detections left of the stage
    bool ng = false;       // PulseVerdict
    // CycleStart: the input that started the cycle and whether its product stage takes part.
    int input = 0;
    bool productPending = false;
    // EjectorPulseEnded: the mould of the cycle is not judged yet.
    bool mouldPending = false;
    // DetectionStarted: hold the clamp (the mould is not judged yet).
    bool holdClamp = false;
    // StageOkShown, AreaReviewEnded: a product stage is enabled.
    bool productStageEnabled = false;
    // StageOk: templates reload after this pass (the clamp stays held until they are in).
    bool templatesReloading = false;
    bool stopped = false;   // ClampPulseEnded, EjectorCutEnded: detection is stopped
    unsigned ngGroups = 0;  // ProductPulseNg, EjectorPulseEnded: output groups asked (bit g)
};

// Outputs to set and to release, by signal number (bit SignalIndex(signal)). A later change of
// the same output overrides an earlier one, as applying them in order would.
struct OutputChanges {
    unsigned set = 0;
    unsigned release = 0;

    void Set(int signal);
    void Release(int signal);
    bool Sets(int signal) const;
    bool Releases(int signal) const;
    bool Empty() const { return set == 0 && release == 0; }
};

OutputChanges InterlockRules(const InterlockSituation& situation, const CycleSettings& settings);
