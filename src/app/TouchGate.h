#pragma once

#include <QtGlobal>
#include <functional>

// What a touch does before it reaches a widget: a rate-limited log line, restarting the idle
// logout and screen-off timers, and waking a blanked screen (that touch is swallowed).
class TouchTarget {
  public:
    virtual ~TouchTarget() = default;
    virtual int AutoLogoutSeconds() const = 0;
    virtual int ScreenOffSeconds() const = 0;
    virtual void RestartLogoutTimer(int ms) = 0;
    virtual void RestartScreenOffTimer(int ms) = 0;
    virtual bool ScreenIsOff() const = 0;
    // Switches the backlight on and clears the screen-off flag.
    virtual void WakeScreen() = 0;
};

class TouchGate {
  public:
    static constexpr qint64 kLogIntervalMs = 1000;
    using Clock = std::function<qint64()>;

    TouchGate();

    void SetTarget(TouchTarget* target) { m_target = target; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Handles one touch; receiverText names the receiver and event for the log line.
    // Returns true when the touch must be swallowed.
    bool OnTouch(const QString& receiverText);

  private:
    TouchTarget* m_target = nullptr;
    Clock m_clock;
    qint64 m_lastLogMs;
};
