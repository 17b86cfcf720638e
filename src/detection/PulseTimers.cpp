/*
 * Keeps one single-shot timer per PulseKind, indexed by the enumerator's value, and reports each
 * timeout to a single handler.
 */
#include "detection/PulseTimers.h"

PulseTimers::PulseTimers(std::function<void(PulseKind)> ended) : m_ended(std::move(ended)) {
    // The index is cast back to the kind, so a new PulseKind needs kCount raised with it.
    for (int k = 0; k < kCount; ++k) {
        QTimer& timer = m_timers[size_t(k)];
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer,
                         [this, k] { m_ended(static_cast<PulseKind>(k)); });
    }
}

void PulseTimers::Start(PulseKind kind, int ms) {
    m_timers[size_t(kind)].start(ms);
}

void PulseTimers::Stop(PulseKind kind) {
    m_timers[size_t(kind)].stop();
}

bool PulseTimers::Running(PulseKind kind) const {
    return m_timers[size_t(kind)].isActive();
}
