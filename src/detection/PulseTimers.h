#pragma once

#include <QTimer>
#include <array>
#include <functional>

// The timed outputs of the cycle: what each timer ends (or, for output 5, starts).
enum class PulseKind {
    EjectorNg,       // the ejector and output groups pulsed by a product NG
    ClampCut,        // the clamp pulse (pulse mode) or cut after a mould OK
    EjectorCut,      // the ejector pulse (pulse mode) or cut after a product OK
    AuxAfterInput4,  // output 5 due after input 4
    AuxAfterInput5,  // output 5 due after input 5
};

// The single-shot timers of the cycle's pulses under one handler: the cycle starts one with the
// pulse's length and is told, on the GUI thread, which one ran out.
class PulseTimers {
  public:
    static constexpr int kCount = 5;
    explicit PulseTimers(std::function<void(PulseKind)> ended);

    // Starts (or restarts) the pulse's timer.
    void Start(PulseKind kind, int ms);
    void Stop(PulseKind kind);
    bool Running(PulseKind kind) const;

  private:
    std::array<QTimer, kCount> m_timers;
    std::function<void(PulseKind)> m_ended;
};
