/*
 * Maps one cycle event to the outputs it sets and releases. InterlockRules dispatches on the
 * event, answers the short cases in place and hands the longer ones to the helpers above it. Each
 * answer starts empty and is built through Set and Release, where the last call for an output
 * wins, so the order of the calls is part of the rule. An output that no branch touches is in
 * neither word.
 */
#include "detection/InterlockRules.h"

#include "app/Limits.h"
#include "io/Signals.h"

namespace {

unsigned Bit(int signal) {
    return 1u << SignalIndex(signal);
}

// A camera's NG: the stage's interlock is held; the alarm when no re-detection is left.
OutputChanges CameraNg(const InterlockSituation& x, const CycleSettings& s) {
    OutputChanges out;
    if (s.pulseMode) {
        return out;  // the verdict goes out as pulses once the stage is judged
    }
    if (x.stage == 1) {
        // With a pre-cut time set, a mould NG leaves the clamp alone while another try remains:
        // redetectLeft 2 changes nothing here, redetectLeft 0 sets the clamp. Without a pre-cut
        // time the first NG sets it.
        if (s.preCut_tenths == 0 || x.redetectLeft == 0) {
            out.Set(kOutputClamp);
        }
    } else if (!s.ejectorPulseMode) {
        if (!s.noEjectorControlInProduct) {
            out.Set(kOutputEjector);
        }
        // A product NG holds the clamp as well, unless one of these settings leaves the clamp to
        // the mould stage's own events or to separate signals.
        if (s.preCut_tenths == 0 && !s.cutClampWhenMouldAlarm && !s.signalSeparation) {
            out.Set(kOutputClamp);
        }
    }
    // In ejector-pulse mode a product NG gets no alarm from this event, whatever redetectLeft is;
    // a mould NG still does.
    if (!(x.stage == 0 && s.ejectorPulseMode) && x.redetectLeft == 0) {
        out.Set(kOutputAlarm);
    }
    return out;
}

OutputChanges CycleStart(const InterlockSituation& x, const CycleSettings& s) {
    OutputChanges out;
    if (s.pulseMode) {
        return out;
    }
    bool productSetsClamp = true;
    bool productSetsEjector = true;
    // With separated signals on the standard machine the starting input decides: mould open does
    // not set the clamp, ejector back does not set the ejector, and another input may set both.
    if (s.machineType == kMachineStandard && s.signalSeparation) {
        productSetsClamp = x.input != kInputMouldOpen;
        productSetsEjector = x.input != kInputEjectorBack;
    }
    const bool holdClamp = s.preCut_tenths == 0 && !s.cutClampWhenMouldAlarm && productSetsClamp;
    // Without a product stage in this cycle the ejector and the output groups are not touched;
    // only the clamp may be held.
    if (!x.productPending) {
        if (holdClamp) {
            out.Set(kOutputClamp);
        }
        return out;
    }
    if (s.ejectorPulseMode || s.cutEjectorWhenProductAlarm) {
        // Ends the last cycle's pulses; a clamp held for this cycle's mould stays held.
        for (int group : kOutputGroupOutput) {
            out.Release(group);
        }
    } else if (!s.noEjectorControlInProduct && productSetsEjector) {
        out.Set(kOutputEjector);
    }
    // Must follow the release loop: if that loop released the clamp, this Set takes the release
    // back, and in the other order the clamp would come free at cycle start.
    if (holdClamp) {
        out.Set(kOutputClamp);
    }
    return out;
}

OutputChanges StageOk(const InterlockSituation& x, const CycleSettings& s) {
    OutputChanges out;
    // Ahead of the pulse mode test, so output 5 ends with an OK in either mode.
    out.Release(kOutputAux);
    if (s.pulseMode) {
        return out;
    }
    if (x.stage == 0 && !s.noEjectorControlInProduct && !s.ejectorPulseMode) {
        out.Release(kOutputEjector);
    }
    if (x.stage == 1 && !x.templatesReloading) {
        out.Release(kOutputClamp);
    }
    return out;
}

// The same timer end means opposite things. In pulse mode the output was on for the pulse and is
// now released; otherwise the output was cut for a time and is now held again, except when
// detection has stopped.
OutputChanges PulseEnd(const InterlockSituation& x, const CycleSettings& s, int held) {
    OutputChanges out;
    if (s.pulseMode) {
        out.Release(kOutputClamp);
        out.Release(kOutputEjector);
        // Both interlock outputs go off whichever pulse ends first, but the alarm lasts until the
        // clamp pulse ends.
        if (held == kOutputClamp) {
            out.Release(kOutputAlarm);
        }
    } else if (!x.stopped) {
        out.Set(held);
    }
    return out;
}

}  // namespace

// Clearing the opposite bit keeps an output out of both words at once: Release then Set of the
// same signal leaves only its set bit.
void OutputChanges::Set(int signal) {
    set |= Bit(signal);
    release &= ~Bit(signal);
}

void OutputChanges::Release(int signal) {
    release |= Bit(signal);
    set &= ~Bit(signal);
}

bool OutputChanges::Sets(int signal) const {
    return (set & Bit(signal)) != 0;
}

bool OutputChanges::Releases(int signal) const {
    return (release & Bit(signal)) != 0;
}

OutputChanges InterlockRules(const InterlockSituation& x, const CycleSettings& s) {
    OutputChanges out;
    // There is no default label, so compilers that check enum switches can report an event without
    // a case. A value outside the enumerators falls through to the empty answer at the end.
    switch (x.event) {
        case InterlockEvent::CycleStart:
            return CycleStart(x, s);
        case InterlockEvent::MouldStageRearmed:
            if (!s.pulseMode && s.preCut_tenths == 0) {
                out.Set(kOutputClamp);
            }
            return out;
        case InterlockEvent::PreCutReached:
            if (!s.pulseMode) {
                out.Set(kOutputClamp);
            }
            return out;
        case InterlockEvent::ReCheckStarted:
            if (x.stage == 1 && (s.preCut_tenths == 0 || x.redetectLeft == 0)) {
                out.Set(kOutputClamp);
            }
            return out;
        case InterlockEvent::CameraNg:
            return CameraNg(x, s);
        case InterlockEvent::StageOk:
            return StageOk(x, s);
        case InterlockEvent::AuxDue:
            out.Set(kOutputAux);
            return out;
        case InterlockEvent::StageNgAlarm:
        case InterlockEvent::Hold:
            // Depends on no mode, stage or setting: both events hold the clamp even in pulse mode.
            out.Set(kOutputClamp);
            return out;
        case InterlockEvent::PulseVerdict:
            // Outputs 1 and 3 report NG, output 2 OK.
            if (x.ng) {
                // Each verdict writes all three outputs, so no level of the previous verdict
                // remains.
                out.Set(kOutputClamp);
                out.Release(kOutputEjector);
                out.Set(kOutputAlarm);
            } else {
                out.Release(kOutputClamp);
                out.Set(kOutputEjector);
                out.Release(kOutputAlarm);
            }
            return out;
        case InterlockEvent::ProductAlarmCleared:
            out.Set(kOutputClamp);
            out.Release(kOutputAlarm);
            out.Release(kOutputEjector);
            return out;
        case InterlockEvent::StageOkShown:
            if (x.stage == 1 && x.productStageEnabled && s.cutEjectorWhenClamping &&
                !s.noEjectorControlInProduct && !s.ejectorPulseMode) {
                out.Set(kOutputEjector);
            }
            return out;
        case InterlockEvent::ProductPulseNg:
            for (int g = 0; g < kOutputGroupCount; ++g) {
                // ngGroups = 5 sets the outputs of groups 0 and 2.
                if ((x.ngGroups >> g) & 1u) {
                    out.Set(kOutputGroupOutput[g]);
                }
            }
            if (!s.noEjectorControlInProduct) {
                out.Set(kOutputEjector);
            }
            return out;
        case InterlockEvent::EjectorPulseEnded:
            if (!s.noEjectorControlInProduct) {
                out.Release(kOutputEjector);
            }
            // ngGroups has to carry the same bits as at the pulse's start, since only the groups
            // named here are released. With ngGroups = 5, groups 0 and 2 are released, less the
            // one that drives the clamp while the mould is pending.
            if (s.ejectorPulseMode) {
                for (int g = 0; g < kOutputGroupCount; ++g) {
                    // Group N1 pulses the clamp interlock: while the mould of this cycle is not
                    // judged yet, the end of the pulse must not give the clamp free.
                    if (((x.ngGroups >> g) & 1u) &&
                        !(kOutputGroupOutput[g] == kOutputClamp && x.mouldPending)) {
                        out.Release(kOutputGroupOutput[g]);
                    }
                }
            }
            return out;
        case InterlockEvent::ManualStageInAlarm:
            if (!s.pulseMode) {
                out.Set(kOutputClamp);
            }
            if (x.stage == 0 && !s.noEjectorControlInProduct && !s.ejectorPulseMode) {
                out.Set(kOutputEjector);
            }
            return out;
        case InterlockEvent::DetectionStarted:
            if (x.holdClamp) {
                out.Set(kOutputClamp);
            }
            // Two separate reasons hold the ejector from the start: it is to be cut while
            // clamping, or separated signals free it only for a fixed time after a product OK,
            // which needs a pulse length above 0.
            if (s.cutEjectorWhenClamping ||
                (s.signalSeparation && s.cutEjectorFixedAfterProductOk &&
                 s.ejectorPulse_tenths > 0)) {
                out.Set(kOutputEjector);
            }
            return out;
        case InterlockEvent::DetectionStopped:
            if (s.stopClampOnStop) {
                out.Set(kOutputClamp);
            }
            return out;
        case InterlockEvent::AreaReviewEnded:
            if (!s.pulseMode) {
                out.Release(kOutputClamp);
                // The clamp release above stands on its own; the ejector is held in exchange only
                // when a product stage follows that will judge it free again.
                if (s.cutEjectorWhenClamping && x.productStageEnabled &&
                    s.machineType == kMachineStandard && !s.noEjectorControlInProduct &&
                    !s.ejectorPulseMode) {
                    out.Set(kOutputEjector);
                }
            }
            return out;
        case InterlockEvent::ClampPulseEnded:
            return PulseEnd(x, s, kOutputClamp);
        case InterlockEvent::EjectorCutEnded:
            return PulseEnd(x, s, kOutputEjector);
    }
    return out;
}
