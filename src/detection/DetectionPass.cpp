#include "detection/DetectionController.h"

#include <QElapsedTimer>
#include <QtDebug>

#include "app/TextCatalogue.h"

// The pass on the worker pool: what holds it (a model training, a judgement that did not return)
// and the re-checks it held.

namespace {

constexpr int kMsgModelTraining = 1150;
constexpr int kMsgJudgementStuck = 1151;
constexpr int kMsgPassOverrun = 1152;

}  // namespace

bool DetectionController::CameraUsable(size_t camera) const {
    return m_cameras[camera]->Online() && !m_pool->busy(camera);
}

bool DetectionController::CamerasOnline() const {
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if (!CameraUsable(c)) {
            return false;
        }
    }
    return true;
}

bool DetectionController::CamerasReachable() const {
    for (CycleCamera* camera : m_cameras) {
        if (!camera->Online()) {
            return false;
        }
    }
    return true;
}

void DetectionController::HoldReCheck(HeldReCheck kind) {
    m_heldReCheck = kind;
    m_heldReCheckDetection = m_currentDetection;
    m_heldReCheckByDoor = m_clearingByDoor;
}

// A re-check held for a model still training or a judgement still running is judged on the
// first tick that can: asked for is judged, however long the model took.
void DetectionController::RetryHeldReCheck() {
    const HeldReCheck kind = m_heldReCheck;
    if (kind == HeldReCheck::None) {
        return;
    }
    if (m_heldReCheckDetection != m_currentDetection) {
        m_heldReCheck = HeldReCheck::None;  // a new stage was judged meanwhile
        return;
    }
    if (kind == HeldReCheck::Stage) {
        ReCheck();
    } else {
        m_clearingByDoor = m_heldReCheckByDoor;
        AreaReCheck();
        m_clearingByDoor = false;
    }
}

bool DetectionController::HoldForTraining(int detect, unsigned cameraMask) {
    if (m_runState == RunState::Resampling) {
        return false;  // nothing is judged: the cameras take their templates
    }
    QStringList training;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if (((cameraMask >> c) & 1u) && !m_cameras[c]->ModelReady(detect)) {
            training << QString::number(c + 1);
        }
    }
    if (!training.isEmpty()) {
        const QString text =
            UiText(kMsgModelTraining).arg(training.join(QStringLiteral(", "))).arg(detect + 1);
        if (!m_trainingWarningShown) {
            qInfo().noquote() << "cycle held:" << text.simplified();
        }
        m_trainingWarningShown = true;
        m_trainingDetect = detect;
        m_trainingCameras = cameraMask;
        m_trainingPoll.start(kTrainingPollMs);
        Apply(At(InterlockEvent::Hold));
        Publish();
        m_screen.ShowWarning(text);
        return true;
    }
    if (m_trainingWarningShown) {
        m_trainingWarningShown = false;
        if (m_heldWarning.isEmpty()) {
            m_screen.HideWarning();
        } else {
            m_screen.ShowWarning(m_heldWarning);
        }
    }
    return false;
}

void DetectionController::PollTraining() {
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if (((m_trainingCameras >> c) & 1u) && !m_cameras[c]->ModelReady(m_trainingDetect)) {
            m_trainingPoll.start(kTrainingPollMs);
            return;
        }
    }
    m_runTimer.start(0);  // the held judgement goes on at this tick
}

void DetectionController::JudgeStageSoon(int stage) {
    QTimer::singleShot(0, this, [this, stage] {
        if (m_delayTimer[stage].isActive()) {
            TimerUp(stage);
        }
    });
}

void DetectionController::JudgeDueStagesSoon() {
    for (int k = 0; k < 2; ++k) {
        if ((m_dueAfterPass >> k) & 1u) {
            JudgeStageSoon(k);
        }
    }
    m_dueAfterPass = 0;
}

bool DetectionController::JudgeAhead(int detect, unsigned cameraMask) {
    if (m_runState == RunState::Resampling) {
        return true;  // nothing is judged: the cameras take their templates
    }
    if (HoldForTraining(detect, cameraMask)) {
        return false;
    }
    std::vector<JudgementPool::Job> jobs(m_cameras.size());
    bool any = false;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if ((cameraMask >> c) & 1u) {
            jobs[c] = m_cameras[c]->PrepareJudgement(detect);
            any = any || jobs[c];
        }
    }
    if (any) {
        QElapsedTimer pass;
        pass.start();
        m_pool->run(jobs, m_judgementBoundMs);
        JudgeDueStagesSoon();
        ReportOverrun(int(pass.elapsed()));
    }
    return !HoldForBusyCamera();
}

// A pass longer than the shortest stage delay postpones what the machine was due meanwhile (the
// other stage, the door): the clamp stays held until it is judged, and the engineer is told once,
// so that the cameras' work can be lightened before the cycle time suffers.
void DetectionController::ReportOverrun(int passMs) {
    int shortestMs = 0;
    for (int k = 0; k < m_settings.DetectionCount() && k < 2; ++k) {
        const int delayMs = m_settings.stageDelay_tenths[size_t(k)] * 100;
        if (delayMs > 0 && (shortestMs == 0 || delayMs < shortestMs)) {
            shortestMs = delayMs;
        }
    }
    if (shortestMs == 0 || passMs <= shortestMs) {
        m_overrunReported = false;
        return;
    }
    if (m_overrunReported) {
        return;
    }
    m_overrunReported = true;
    const QString text = UiText(kMsgPassOverrun).arg(passMs).arg(shortestMs);
    qWarning().noquote() << "cycle:" << text.simplified();
    m_services.InsertRecord(text);
    m_screen.ShowWarning(text);
}

// A camera whose judgement does not return (a hung driver, an endless search) is held like a lost
// camera: its late result is never applied, and it is judged again once it is free.
bool DetectionController::HoldForBusyCamera() {
    QString text;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        const unsigned bit = 1u << c;
        if (!m_pool->busy(c)) {
            m_busyReported &= ~bit;
            continue;
        }
        text = UiText(kMsgJudgementStuck).arg(c + 1);
        if ((m_busyReported & bit) == 0) {
            m_busyReported |= bit;
            qWarning().noquote() << "cycle held:" << text.simplified();
            m_services.InsertRecord(text);
        }
    }
    if (text.isEmpty()) {
        return false;
    }
    Apply(At(InterlockEvent::Hold));
    Publish();
    m_screen.ShowWarning(text);
    m_camerasUsable = false;
    return true;
}
