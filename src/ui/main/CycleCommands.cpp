/*
 * Puts the operator's questions between a button and the detection cycle. Each command first
 * checks that no page is in the way, then asks through the navigator, and calls the cycle only
 * when every answer was yes. State can change while a box is open, so some checks are made after
 * it.
 */
#include "ui/main/CycleCommands.h"

#include "app/TextCatalogue.h"
#include "detection/DetectionController.h"
#include "ui/main/PageNavigator.h"

namespace {
constexpr int kMsgResampleQuestion = 137;
constexpr int kMsgStopQuestion = 731;
}  // namespace

CycleCommands::CycleCommands(DetectionController& cycle, PageNavigator& navigator, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_navigator(navigator) {
    // Queued: the cycle step that took the last template returns before the login box opens.
    connect(&m_cycle, &DetectionController::areaReviewWanted, this, &CycleCommands::reviewAreas,
            Qt::QueuedConnection);
}

bool CycleCommands::pageOpen() const {
    return m_navigator.ParameterDialogShown() || m_navigator.AreaPageShown();
}

void CycleCommands::startStop() {
    if (pageOpen()) {
        return;
    }
    if (m_cycle.runState() == RunState::Stopped) {
        m_cycle.start();
        return;
    }
    const CycleSettings& s = m_cycle.settings();
    // The password box is used only while stopping needs a password that has not been used yet;
    // otherwise the login gate is enough.
    const bool passed = (s.stopNeedsPassword && !s.passwordUsed) ? m_navigator.PasswordBox()
                                                                 : m_navigator.LoginGate();
    if (!passed || !m_navigator.Confirm(UiText(kMsgStopQuestion))) {
        return;
    }
    // The detection may have stopped by itself (an NG alarm) while the question was open.
    m_cycle.stop();
}

void CycleCommands::resample() {
    if (pageOpen() || m_navigator.OtherDialogShown()) {
        return;
    }
    if (!m_navigator.LoginGate() || !m_navigator.Confirm(UiText(kMsgResampleQuestion))) {
        return;
    }
    // A page may have opened while the two boxes were up.
    if (pageOpen()) {
        return;
    }
    m_cycle.beginResampling();
}

void CycleCommands::adjustArea() {
    if (m_navigator.LoginGate()) {
        m_cycle.enterAreaSettings(false);
    }
}

void CycleCommands::reviewAreas() {
    // The call was queued, so resampling may have ended in the meantime.
    if (m_cycle.runState() != RunState::Resampling) {
        return;
    }
    if (m_navigator.ParameterDialogShown()) {
        m_navigator.HideParameterDialog();
    }
    if (m_navigator.LoginGate()) {
        m_cycle.enterAreaSettings(true);
    } else {
        // A refused login must not leave the cycle waiting for a review.
        m_cycle.resumeDetecting();
    }
}
