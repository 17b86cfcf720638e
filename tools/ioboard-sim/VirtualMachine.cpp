/*
 * Plays an injection moulding machine as a list of timed steps that set inputs, show pictures and
 * ask the monitor's outputs for permission to move. BuildCycle lays out one cycle, Advance runs
 * its steps until one has to wait, and OnOutputs records how the monitor answers; permission steps
 * then judge that record and report motions, violations and stalls through the sink. NextWakeMs
 * tells when Advance is next due if no output changes. All times passed in must come from one
 * clock that is never negative, since -1 marks a step that has not started.
 */
#include "VirtualMachine.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

#include "app/WorkDirLayout.h"

// The inputs start in the state the first cycle expects. The outputs start at their inactive
// levels, so nothing reads as active until OnOutputs brings a different word.
VirtualMachine::VirtualMachine(const Scenario& scenario, EventSink sink)
    : m_scenario(scenario), m_sink(std::move(sink)), m_rng(scenario.seed) {
    switch (m_scenario.machine) {
        case Scenario::Machine::Standard:
            m_inputs = 0x002 | 0x004;  // safety door closed, ejector back
            break;
        case Scenario::Machine::TwoColour:
            m_inputs = 0x002 | 0x004;  // safety door closed, left mould in front
            break;
        default:
            m_inputs = 0;
            break;
    }
    m_outputs = m_scenario.inactiveLevels;
    BuildCycle();
}

// Compares with the inactive level instead of testing for 1, because an output may be active when
// open. With inactive levels 0x004, output 3 is active when its bit is 0, while output 1 is active
// when its bit is 1.
bool VirtualMachine::Active(int output) const {
    const uint32_t bit = 1u << (output - 1);
    return ((m_outputs ^ m_scenario.inactiveLevels) & bit) != 0;
}

// Inputs count from 1, so input 3 is bit 0x004. Any level other than 0 sets the bit.
void VirtualMachine::SetInput(int input, int level) {
    const uint32_t bit = 1u << (input - 1);
    m_inputs = level ? (m_inputs | bit) : (m_inputs & ~bit);
}

// Only appends steps; the door moves when Advance reaches them. The wait between the two edges
// keeps the open door visible for doorOpenMs.
void VirtualMachine::Door(std::vector<Step>* steps) const {
    steps->push_back({Kind::SetInput, 2, 0});
    steps->push_back({Kind::Wait, 0, 0, m_scenario.timing.doorOpenMs});
    steps->push_back({Kind::SetInput, 2, 1});
}

// Fault clearing ends with input 2 back at its resting level: 1 for a closed door, 0 for a
// released key.
void VirtualMachine::ClearFault(std::vector<Step>* steps) const {
    if (m_scenario.machine != Scenario::Machine::Turntable) {
        Door(steps);
        return;
    }
    // The turntable has no safety door input: the operator presses the reset key (input 2).
    steps->push_back({Kind::SetInput, 2, 1});
    steps->push_back({Kind::Wait, 0, 0, m_scenario.timing.doorOpenMs});
    steps->push_back({Kind::SetInput, 2, 0});
}

// One machine cycle per machine type. Inputs and outputs by number:
//   standard:   in1 mould open end, in2 safety door closed, in3 ejector back;
//               out1 clamp interlock, out2 ejector interlock
//   two-colour: in1 mould open end, in2 safety door closed, in3 left mould, in4 right mould;
//               out1 clamp interlock, out2 mould transfer interlock
//   turntable:  in1 shift left, in2 reset key, in3 start key, in4 shift right;
//               out1 transfer (rotation) interlock, out2 ejector interlock
void VirtualMachine::BuildCycle() {
    const Scenario::Timing& t = m_scenario.timing;
    std::vector<Step> s;
    switch (m_scenario.machine) {
        case Scenario::Machine::Board:
            // A bare board has no motions of its own, so it counts as finished from the start and
            // Advance never runs a step for it.
            m_finished = true;
            return;
        case Scenario::Machine::Standard:
            s.push_back({Kind::Picture, kProductStage});
            s.push_back({Kind::Wait, 0, 0, t.closedMs});
            s.push_back({Kind::SetInput, 1, 1});
            // Mark comes right after the edge, so latency and the held record count from the
            // moment the monitor can see the mould open. Put before it, a delayed edge would be
            // charged to the monitor.
            s.push_back({Kind::Mark});
            s.push_back({Kind::Wait, 0, 0, t.ejectAfterMs});
            // Permission is asked before the ejector input drops, so a held interlock really stops
            // the motion. The same order applies to the clamp below.
            s.push_back({Kind::Permit, 2, 0, 0, "eject"});
            s.push_back({Kind::SetInput, 3, 0});
            s.push_back({Kind::Wait, 0, 0, t.ejectMs});
            s.push_back({Kind::SetInput, 3, 1});
            s.push_back({Kind::Picture, kCavityStage});
            if (m_scenario.semiauto) {
                Door(&s);
            }
            s.push_back({Kind::Wait, 0, 0, t.closeAfterMs});
            s.push_back({Kind::Permit, 1, 0, 0, "clamp"});
            s.push_back({Kind::SetInput, 1, 0});
            s.push_back({Kind::Wait, 0, 0, t.closingMs});
            break;
        case Scenario::Machine::TwoColour: {
            // Side 0 starts with input 3 set, which matches the constructor's 0x004. After the
            // transfer, input 4 is set and the next cycle, on side 1, begins with 4 as the front
            // mould.
            const int front = m_side == 0 ? 3 : 4;
            const int next = m_side == 0 ? 4 : 3;
            s.push_back({Kind::Picture, kProductStage});
            s.push_back({Kind::Wait, 0, 0, t.closedMs});
            s.push_back({Kind::SetInput, 1, 1});
            s.push_back({Kind::Mark});
            s.push_back({Kind::Wait, 0, 0, t.ejectAfterMs});
            s.push_back({Kind::Permit, 2, 0, 0, "transfer"});
            s.push_back({Kind::SetInput, front, 0});
            s.push_back({Kind::Wait, 0, 0, t.ejectMs});
            s.push_back({Kind::Picture, kCavityStage});  // the other mould's cavity
            s.push_back({Kind::SetInput, next, 1});
            if (m_scenario.semiauto) {
                Door(&s);
            }
            s.push_back({Kind::Wait, 0, 0, t.closeAfterMs});
            s.push_back({Kind::Permit, 1, 0, 0, "clamp"});
            s.push_back({Kind::SetInput, 1, 0});
            s.push_back({Kind::Wait, 0, 0, t.closingMs});
            break;
        }
        case Scenario::Machine::Turntable: {
            // The table alternates between input 1 and input 4. The input rises on arrival and
            // falls only once rotation is permitted.
            const int station = m_side == 0 ? 1 : 4;
            s.push_back({Kind::Picture, kProductStage});
            s.push_back({Kind::Wait, 0, 0, t.closedMs});
            s.push_back({Kind::SetInput, station, 1});
            s.push_back({Kind::Mark});
            s.push_back({Kind::Wait, 0, 0, t.ejectAfterMs});
            s.push_back({Kind::Permit, 2, 0, 0, "eject"});
            s.push_back({Kind::Wait, 0, 0, t.ejectMs});
            s.push_back({Kind::Picture, kCavityStage});
            if (m_scenario.semiauto) {
                s.push_back({Kind::SetInput, 3, 1});  // operator presses the start key
                s.push_back({Kind::Wait, 0, 0, 200});
                s.push_back({Kind::SetInput, 3, 0});
            }
            s.push_back({Kind::Wait, 0, 0, t.closeAfterMs});
            s.push_back({Kind::Permit, 1, 0, 0, "transfer"});
            s.push_back({Kind::SetInput, station, 0});
            s.push_back({Kind::Wait, 0, 0, t.closingMs});
            break;
        }
    }
    // Must stay last: it counts the cycle and builds the next list. Replacing the list also drops
    // any clearing steps inserted during this cycle.
    s.push_back({Kind::CycleDone});
    m_steps = std::move(s);
    m_index = 0;
    m_stepStart = -1;
}

// Takes the whole physical output word. A repeated word changes nothing, so only real changes
// count as an answer.
void VirtualMachine::OnOutputs(double nowMs, uint32_t physicalOutputs) {
    if (physicalOutputs == m_outputs) {
        return;
    }
    const uint32_t changed = physicalOutputs ^ m_outputs;
    // A change in either direction counts, since a release is an answer as well. Going from 0x001
    // to 0x000 flips bit 0 and marks output 1 as answered.
    for (int n : m_scenario.expectHold) {
        m_interlockAnswered = m_interlockAnswered || ((changed >> (n - 1)) & 1) != 0;
    }
    m_awaitingClearAnswer = false;
    m_outputs = physicalOutputs;
    // Arms the alarm only once it has been seen inactive. After a clearing, an alarm that simply
    // stayed on is therefore not counted as a second stall.
    if (m_scenario.alarmOutput > 0 && !Active(m_scenario.alarmOutput)) {
        m_alarmArmed = true;
    }
    for (int n = 1; n <= 10; ++n) {
        // Latched until the next Mark, so an interlock that was held and then released before the
        // motion still counts as held.
        m_heldSinceMark[size_t(n)] = m_heldSinceMark[size_t(n)] || Active(n);
    }
    // The first change of any output after the mark ends the measurement; later ones in the same
    // cycle add no latency.
    if (m_awaitingAnswer) {
        m_awaitingAnswer = false;
        const double latency = nowMs - m_markMs;
        m_latencies.push_back(latency);
        m_sink(QStringLiteral("latency"), QStringLiteral("ms=%1").arg(latency, 0, 'f', 1));
    }
}

// Returns true when the step is done and Advance may go on to the next. False means it is still
// waiting, the run is finished, or the step list was changed and m_index already points at the
// step to run.
bool VirtualMachine::RunStep(double nowMs) {
    Step& step = m_steps[m_index];
    if (m_stepStart < 0) {
        m_stepStart = nowMs;
    }
    switch (step.kind) {
        case Kind::Wait:
            return nowMs - m_stepStart >= step.ms;
        case Kind::SetInput:
            if (m_scenario.edgePhaseMs > 0) {
                // The delay is drawn once per edge and kept across calls; a new draw on each call
                // would keep moving the target. Later steps start after the delayed edge, so they
                // shift with it.
                if (m_edgeShiftMs < 0) {
                    m_edgeShiftMs =
                        std::uniform_real_distribution<double>(0, m_scenario.edgePhaseMs)(m_rng);
                }
                if (nowMs - m_stepStart < m_edgeShiftMs) {
                    return false;
                }
                m_edgeShiftMs = -1;
            }
            SetInput(step.signal, step.level);
            return true;
        case Kind::Mark:
            for (int n = 1; n <= 10; ++n) {
                // Starts from the present state rather than false, because an output already
                // active at the edge gets no further change to report it.
                m_heldSinceMark[size_t(n)] = Active(n);
            }
            m_awaitingAnswer = true;
            m_interlockAnswered = false;
            m_markMs = nowMs;
            return true;
        case Kind::Cleared:
            m_awaitingClearAnswer = true;
            m_clearedMs = nowMs;
            return true;
        case Kind::Permit: {
            const auto& hold = m_scenario.expectHold;
            const bool guarded = std::find(hold.begin(), hold.end(), step.signal) != hold.end();
            const bool held = m_heldSinceMark[size_t(step.signal)];
            // An inactive output permits the motion, but a guarded one must also have been held
            // since the mark. If output 1 changed and output 2 was never held, ejection is a
            // violation at once; if neither changed, it comes only after stallMs.
            if (!Active(step.signal)) {
                // Not yet answered: wait. A monitor that never answers lets the machine move at
                // last, and that move is the violation it is.
                if (guarded && !held && !m_interlockAnswered &&
                    nowMs - m_stepStart < m_scenario.stallMs) {
                    return false;
                }
                if (guarded && !held) {
                    ++m_violations;
                    m_sink(QStringLiteral("violation"),
                           QStringLiteral("%1 without output %2 held since the cycle start")
                               .arg(QLatin1String(step.motion))
                               .arg(step.signal));
                }
                m_awaitingClearAnswer = false;
                m_sink(QStringLiteral("motion"), QLatin1String(step.motion));
                return true;
            }
            const bool alarm =
                m_scenario.alarmOutput > 0 && m_alarmArmed && Active(m_scenario.alarmOutput);
            // Tested before the stall limit because both can fall due together: with both at 10000
            // ms, a clearing that brought no change is repeated first. After three repeats the
            // same wait ends in a stall.
            if (!alarm && m_awaitingClearAnswer && m_scenario.clearRetryMs > 0 &&
                nowMs - m_clearedMs >= m_scenario.clearRetryMs && m_clearRetries < 3) {
                // As an operator does when the alarm stays on after the door was closed.
                ++m_clearRetries;
                m_sink(QStringLiteral("retry"),
                       QStringLiteral("%1 held by output %2: clearing unanswered for %3 ms")
                           .arg(QLatin1String(step.motion))
                           .arg(step.signal)
                           .arg(nowMs - m_clearedMs, 0, 'f', 0));
                InsertClearing();
                return false;
            }
            // An armed alarm makes the stall immediate; otherwise the full stallMs must pass.
            // Clearing restarts this clock, because the permission step begins anew afterwards.
            if (!alarm && nowMs - m_stepStart < m_scenario.stallMs) {
                return false;
            }
            ++m_stalls;
            m_sink(QStringLiteral("stall"),
                   QStringLiteral("%1 held by output %2 for %3 ms%4")
                       .arg(QLatin1String(step.motion))
                       .arg(step.signal)
                       .arg(nowMs - m_stepStart, 0, 'f', 0)
                       .arg(alarm ? QStringLiteral(", alarm on") : QString()));
            if (m_scenario.onStall == Scenario::OnStall::Stop || m_stalls >= m_scenario.maxStalls) {
                m_finished = true;
                return false;
            }
            // The operator clears the fault (takes out the bad part), opens and closes the
            // safety door (turntable: presses the reset key), then the machine asks again.
            ShowPictures(step.signal == 2 ? kProductStage : kCavityStage, true);
            m_alarmArmed = false;
            m_clearRetries = 0;
            InsertClearing();
            return false;
        }
        case Kind::Picture:
            ShowPictures(step.signal, false);
            return true;
        case Kind::CycleDone:
            ++m_cycles;
            m_sink(QStringLiteral("cycle"), QStringLiteral("n=%1").arg(m_cycles));
            if (m_cycles >= m_scenario.cycles) {
                m_finished = true;
                return false;
            }
            // The side flips before BuildCycle reads it. False is returned because the index is
            // already 0 in the new list; true would skip its first picture.
            m_side = 1 - m_side;
            BuildCycle();
            return false;
    }
    return true;
}

void VirtualMachine::Advance(double nowMs) {
    // Strictly later than the window, so an answer exactly on the limit is still accepted.
    if (m_awaitingAnswer && nowMs - m_markMs > m_scenario.answerWindowMs) {
        m_awaitingAnswer = false;
        m_sink(QStringLiteral("unanswered"),
               QStringLiteral("no output change within %1 ms").arg(m_scenario.answerWindowMs));
    }
    // Bounded: a cycle has a few dozen steps; stop after one pass over them.
    for (int guard = 0; guard < 64 && !m_finished && m_index < m_steps.size(); ++guard) {
        const size_t before = m_index;
        const size_t cyclesBefore = size_t(m_cycles);
        const size_t stepsBefore = m_steps.size();
        if (RunStep(nowMs)) {
            ++m_index;
            // Marks the next step as not started; it takes its start time from the call that first
            // runs it, so lateness in one wait carries into the next.
            m_stepStart = -1;
        } else if (before == m_index && cyclesBefore == size_t(m_cycles) &&
                   stepsBefore == m_steps.size()) {
            break;  // waiting
        }
    }
}

// Infinity means that only an output change can matter. The time may already have passed, so
// callers must not assume a positive delay.
double VirtualMachine::NextWakeMs() const {
    double wake = std::numeric_limits<double>::infinity();
    if (m_awaitingAnswer) {
        // The extra millisecond matches the strict comparison in Advance: a mark at 5000 with a
        // window of 1000 expires at 6001, not at 6000.
        wake = m_markMs + m_scenario.answerWindowMs + 1;
    }
    if (m_finished || m_index >= m_steps.size() || m_stepStart < 0) {
        return wake;
    }
    const Step& step = m_steps[m_index];
    if (step.kind == Kind::Wait) {
        wake = std::min(wake, m_stepStart + step.ms);
    } else if (step.kind == Kind::SetInput && m_edgeShiftMs >= 0) {
        wake = std::min(wake, m_stepStart + m_edgeShiftMs);
    } else if (step.kind == Kind::Permit) {
        // Without an output change, a permission step can end only by stalling, by giving up on an
        // unanswered interlock or by a repeated clearing, so the earliest of these limits is
        // enough.
        wake = std::min(wake, m_stepStart + m_scenario.stallMs);
        if (m_awaitingClearAnswer && m_scenario.clearRetryMs > 0) {
            wake = std::min(wake, m_clearedMs + m_scenario.clearRetryMs);
        }
    }
    return wake;
}

void VirtualMachine::InsertClearing() {
    std::vector<Step> steps;
    ClearFault(&steps);
    steps.push_back({Kind::Cleared});
    // Placed in front of the permission step, which then runs again after the clearing. In the
    // standard cycle the eject permission at index 5 moves to 9, behind three door steps and
    // Cleared, while m_index stays at 5 on the first of them.
    m_steps.insert(m_steps.begin() + long(m_index), steps.begin(), steps.end());
    m_stepStart = -1;
}

void VirtualMachine::ShowPictures(int stage, bool good) {
    const Scenario::Pictures& p = m_scenario.pictures;
    if (p.from.isEmpty() || p.to.isEmpty()) {
        return;
    }
    // m_cycles counts finished cycles, so during the first one it is 0 and picks plan[0]. Cycles
    // past the end of the plan show good pictures.
    const QString planned = m_cycles < p.plan.size() ? p.plan[m_cycles] : QStringLiteral("ok");
    QString name = stage == kProductStage ? QStringLiteral("product") : QStringLiteral("empty");
    // A defect shows only at its own stage: a short shot changes the product picture, and that
    // cycle's cavity still appears empty.
    if (!good && stage == kProductStage && planned == QLatin1String("short-shot")) {
        name = planned;
    } else if (!good && stage == kCavityStage && planned == QLatin1String("part-left")) {
        name = planned;
    }
    for (int n = 1; n <= p.cameras; ++n) {
        const QString source = QStringLiteral("%1/camera%2/%3.bmp").arg(p.from).arg(n).arg(name);
        const WorkDirLayout layout(p.to);
        // Source folders count cameras from 1 and the layout from 0, so camera1 feeds simulated
        // camera 0.
        const QString folder = layout.simulatedCameraDir(n - 1);
        const QString target = layout.simulatedCameraImage(n - 1, 0);
        const QString temporary = target + QStringLiteral(".part");
        QDir().mkpath(folder);
        // QFile::copy refuses to overwrite, so a leftover from an interrupted run would block
        // every later copy.
        QFile::remove(temporary);
        // Copied under another name and renamed, so the camera never reads half a picture.
        QFile::remove(target);
        // A failure is reported for that camera and the others still get their picture; the
        // closing picture event is sent either way.
        if (!QFile::copy(source, temporary) || !QFile::rename(temporary, target)) {
            m_sink(QStringLiteral("picture_error"), source);
            continue;
        }
    }
    m_sink(QStringLiteral("picture"),
           QStringLiteral("%1 %2").arg(stage ? "cavity" : "product", name));
}
