/*
 * Handles a touch ahead of the widgets, with the clock and the target both replaceable from
 * outside. Without a target a touch is only logged and passes through.
 */
#include "app/TouchGate.h"

#include <QDateTime>
#include <QString>
#include <QtDebug>
#include <limits>

#include "app/TimerSpan.h"

// Half the minimum makes the first touch log at once, while now - m_lastLogMs still fits in 64
// bits.
TouchGate::TouchGate()
    : m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_lastLogMs(std::numeric_limits<qint64>::min() / 2) {}

bool TouchGate::OnTouch(const QString& receiverText) {
    const qint64 now = m_clock();
    if (now - m_lastLogMs > kLogIntervalMs) {
        qInfo().noquote() << "MApplication::notify touch once!" << receiverText;
        m_lastLogMs = now;
    }
    if (!m_target) {
        return false;
    }
    // A setting of 0 or less leaves its timer alone.
    if (m_target->AutoLogoutSeconds() > 0) {
        m_target->RestartLogoutTimer(SecondsToMs(m_target->AutoLogoutSeconds()));
    }
    if (m_target->ScreenOffSeconds() > 0) {
        m_target->RestartScreenOffTimer(SecondsToMs(m_target->ScreenOffSeconds()));
    }
    if (m_target->ScreenIsOff()) {
        m_target->WakeScreen();
        return true;
    }
    return false;
}
