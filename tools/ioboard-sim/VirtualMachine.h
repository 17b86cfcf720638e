#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "Scenario.h"

// A moulding machine as the IO board sees it: it raises and drops the inputs of a real cycle and
// obeys the interlock outputs. It never makes a guarded motion (eject, transfer, clamp) while the
// output guarding it is active; it waits for the permission and gives up with a reported stall.
// Nor does it move before the monitor answered the cycle start by holding its interlocks: a loaded
// PC may see the edge later than the machine's own timing, and that is no fault of the monitor's.
// Time is passed in by the caller (milliseconds), so the model runs the same under any clock.
class VirtualMachine {
  public:
    using EventSink = std::function<void(const QString& event, const QString& detail)>;

    VirtualMachine(const Scenario& scenario, EventSink sink);

    uint32_t inputs() const { return m_inputs; }
    // The board applied a new physical output word.
    void OnOutputs(double nowMs, uint32_t physicalOutputs);
    // Runs every step that is due at nowMs.
    void Advance(double nowMs);
    // When Advance has something to do next (a wait ends, a stall or answer window expires).
    double NextWakeMs() const;
    bool Finished() const { return m_finished; }

    int cycles() const { return m_cycles; }
    int stalls() const { return m_stalls; }
    int violations() const { return m_violations; }
    const std::vector<double>& latenciesMs() const { return m_latencies; }

  private:
    enum class Kind { Wait, SetInput, Mark, Permit, CycleDone, Picture, Cleared };
    struct Step {
        Kind kind;
        int signal = 0;  // input (SetInput) or output (Permit) number 1..10
        int level = 0;
        double ms = 0;
        const char* motion = "";
    };

    enum PictureStage { kProductStage = 0, kCavityStage = 1 };
    // Puts the picture of a stage in front of the simulated cameras (good = the operator fixed
    // whatever was wrong).
    void ShowPictures(int stage, bool good);
    bool Active(int output) const;
    void BuildCycle();
    void Door(std::vector<Step>* steps) const;
    // The operator's answer to a held interlock: door open and closed, or the reset key.
    void ClearFault(std::vector<Step>* steps) const;
    // Puts the operator's clearing before the current step.
    void InsertClearing();
    void SetInput(int input, int level);
    // Returns true when the step finished.
    bool RunStep(double nowMs);

    Scenario m_scenario;
    EventSink m_sink;
    uint32_t m_inputs = 0;
    uint32_t m_outputs = 0;
    int m_side = 0;  // two-colour and turntable: 0 left, 1 right
    std::vector<Step> m_steps;
    size_t m_index = 0;
    double m_stepStart = -1;
    bool m_finished = false;
    int m_cycles = 0;
    int m_stalls = 0;
    int m_violations = 0;
    std::array<bool, 11> m_heldSinceMark{};
    // The alarm counts for a stall only once it was seen off since the last clearing: the
    // monitor keeps it on until it has judged the cleared stage again.
    bool m_alarmArmed = true;
    bool m_awaitingAnswer = false;
    double m_markMs = 0;
    // An output the machine expects held changed since the cycle start: the monitor answered.
    bool m_interlockAnswered = false;
    // No output changed since the operator's clearing ended at m_clearedMs.
    bool m_awaitingClearAnswer = false;
    double m_clearedMs = 0;
    int m_clearRetries = 0;
    std::vector<double> m_latencies;
    std::mt19937 m_rng;
    double m_edgeShiftMs = -1;  // of the SetInput step under way; -1: not drawn yet
};
