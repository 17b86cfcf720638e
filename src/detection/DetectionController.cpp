#include "detection/DetectionController.h"

#include <QDateTime>
#include <QtDebug>

#include "app/TextCatalogue.h"
#include "io/IOWords.h"

namespace {

// Catalogue messages used by the cycle.
constexpr int kMsgCameraUnavailable = 39;
constexpr int kMsgResampling = 139;
constexpr int kMsgReady = 150;
constexpr int kMsgCameraN = 151;
constexpr int kMsgAlarm = 152;
constexpr int kMsgNoInput = 335;
constexpr int kMsgBoardLost = 640;
constexpr int kMsgProductDisabled = 735;
constexpr int kMsgCycleStartDuringDelay = 1051;

// Output of an ejector-pulse output group "N1", "N2", "N4" ... "N10".

}  // namespace

DetectionController::DetectionController(CycleIO& io, CycleScreen& screen, CycleServices& services,
                                         std::vector<CycleCamera*> cameras, QObject* parent)
    : QObject(parent),
      m_io(io),
      m_screen(screen),
      m_services(services),
      m_cameras(std::move(cameras)),
      m_debounce(&io, [this] { return m_settings.debounce_tenths; }),
      m_pool(std::make_unique<JudgementPool>()),
      m_pulses([this](PulseKind kind) { PulseEnded(kind); }),
      m_archive(m_cameras, services) {
    if (m_cameras.size() > kMaxCameras) {
        m_cameras.resize(kMaxCameras);
    }
    m_runTimer.setSingleShot(true);
    connect(&m_runTimer, &QTimer::timeout, this, &DetectionController::Run);
    m_noInputTimer.setSingleShot(true);
    connect(&m_noInputTimer, &QTimer::timeout, this, &DetectionController::InCheck);
    // A confirmed latch is scanned at once, so a stage starts debounce + a few ms after its edge
    // instead of waiting up to a whole tick; its delay then counts from that moment.
    connect(&m_debounce, &InputDebounce::latched, this, [this] { m_runTimer.start(0); });
    for (int k = 0; k < 2; ++k) {
        m_delayTimer[k].setTimerType(Qt::PreciseTimer);
        connect(&m_delayTimer[k], &QTimer::timeout, this, [this, k] { TimerUp(k); });
    }
    m_trainingPoll.setSingleShot(true);
    connect(&m_trainingPoll, &QTimer::timeout, this, &DetectionController::PollTraining);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &DetectionController::TimerShow);
    // The cameras keep the detector settings they were made with until the first real ones.
    m_waitingSettings = m_settings;
    m_settingsWaiting = true;
    ApplyWaitingSettings(false);
}

DetectionController::~DetectionController() = default;

void DetectionController::ApplySettings(const CycleSettings& settings,
                                        std::function<void()> commit) {
    m_waitingSettings = settings;
    m_waitingCommit = std::move(commit);
    m_settingsWaiting = true;
    if (BetweenCycles()) {
        ApplyWaitingSettings();
    }
}

// Changing trigger inputs, delays or outputs in the middle of a cycle would judge it by two sets
// of rules; a cycle that is held (NG alarm, re-detection) keeps its own until it is resolved.
bool DetectionController::BetweenCycles() const {
    if (m_delayTimer[0].isActive() || m_delayTimer[1].isActive() || m_redetectPending ||
        m_screenMode == ScreenMode::NgAlarm || m_screenMode == ScreenMode::AreaSettings ||
        m_runState == RunState::Resampling) {
        return false;
    }
    if (m_runState == RunState::Stopped || m_pendingMask[1] == 0) {
        return true;
    }
    // A new cycle is about to start: the mould stage still open is given up anyway.
    for (int n = 1; n <= 8; ++n) {
        if ((latch(n) || m_forcedInput == n) && (m_settings.cycleStartInputs & (1u << (n - 1)))) {
            return true;
        }
    }
    return false;
}

void DetectionController::ApplyWaitingSettings(bool toCameras) {
    const int oldCount = m_settings.DetectionCount();
    m_settings = m_waitingSettings;
    m_settings.Derive();
    m_settingsWaiting = false;
    if (toCameras) {
        for (CycleCamera* camera : m_cameras) {
            camera->UseDetectorSettings(m_settings.detector);
        }
    }
    const int count = m_settings.DetectionCount();
    // "No manual request" is the detection count, which changes with the machine type.
    if (m_manualRequest == oldCount || m_manualRequest >= count) {
        m_manualRequest = count;
    }
    if (m_currentDetection >= count) {
        m_currentDetection = m_settings.productEnabled ? 0 : 1;
    }
    if (m_shownDetection >= count) {
        m_shownDetection = 0;
    }
    if (m_waitingCommit) {
        const std::function<void()> commit = std::move(m_waitingCommit);
        m_waitingCommit = nullptr;
        commit();
    }
    if (m_settings.machineType != kMachineStandard) {
        if (m_settings.sideMode == 0) {
            m_mouldSideLeft = true;
        } else if (m_settings.sideMode == 1) {
            m_mouldSideLeft = false;
        }
    }
}

void DetectionController::Begin() {
    m_currentDetection = m_settings.productEnabled ? 0 : 1;
    m_shownDetection = 0;
    m_runState = RunState::Detecting;
    m_screenMode = ScreenMode::Normal;
    m_cyclePhase = CyclePhase::Waiting;
    m_forcedInput = kNone;
    m_forcedDetection = -1;
    m_doorTrigger = m_redetectPending = m_noInputWarningShown = false;

    // Whatever the machine was left in (a part in the mould after an NG), starting up must not
    // let it clamp.
    StartDetecting(true);
    if (m_settings.cutClampFixedAfterMouldOk && m_settings.clampPulse_tenths > 0) {
        Apply(At(InterlockEvent::Hold));
        Publish();
    }
    m_ngGroups = 0;
    m_manualRequest = m_settings.DetectionCount();
    m_runTimer.start(5);
    m_services.InsertRecord(UiText(kMsgReady).arg(m_cameras.size()));
    qInfo() << "detection cycle running with" << m_cameras.size() << "cameras";
    m_cycleTime = 0;
    m_lastCycleStart = NowTenths();
    m_services.ReadCounts();
}

bool DetectionController::Enabled(int detect) const {
    return detect >= 0 && detect < kMaxDetections && m_settings.detectionEnabled[detect];
}

bool DetectionController::StageEnabled(int stage) const {
    return Enabled(stage) || (m_settings.machineType != kMachineStandard && Enabled(stage + 2));
}

void DetectionController::SetScreenMode(ScreenMode mode) {
    if (m_screenMode != mode) {
        m_screenMode = mode;
        m_screen.ScreenModeChanged(static_cast<int>(mode));
    }
}

qint64 DetectionController::NowTenths() const {
    return QDateTime::currentMSecsSinceEpoch() / 100;
}

void DetectionController::ClearSkipFlags() {
    for (CameraState& state : m_cameraState) {
        state.skip.fill(false);
    }
}

void DetectionController::OnOutputsPublished() {
    m_runTimer.start(1);
}

void DetectionController::HoldUntilManualStart(const QString& warning) {
    SetStopDetect();
    Apply(At(InterlockEvent::Hold));
    Publish();
    m_heldWarning = warning;
    m_screen.ShowWarning(warning);
    m_services.InsertRecord(warning);
}

void DetectionController::ReleaseHold() {
    if (!m_heldWarning.isEmpty()) {
        m_heldWarning.clear();
        m_screen.HideWarning();
    }
}

// A lost camera's frame is stale: the stage's delay stops where it is and the clamp stays held.
void DetectionController::SuspendStage(int stage) {
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if (!CameraUsable(c)) {
            m_staleFrames |= 1u << c;
        }
    }
    m_delayTimer[stage].stop();
    m_suspendedStages |= 1u << stage;
    Apply(At(InterlockEvent::Hold));
    Publish();
}

InterlockSituation DetectionController::At(InterlockEvent event, int stage) const {
    InterlockSituation situation;
    situation.event = event;
    situation.stage = stage;
    situation.redetectLeft = m_redetect[size_t(stage)];
    return situation;
}

void DetectionController::Apply(const OutputChanges& changes) {
    for (int signal = 1; signal <= kOutputCount; ++signal) {
        if (changes.Sets(signal)) {
            m_io.SetOutput(SignalIndex(signal), 1);
        } else if (changes.Releases(signal)) {
            m_io.SetOutput(SignalIndex(signal), 0);
        }
    }
}

void DetectionController::Apply(const InterlockSituation& situation) {
    Apply(InterlockRules(situation, m_settings));
}

void DetectionController::Publish() {
    m_io.PublishOutputs();
    int word = 0;
    for (int n = 0; n < 10; ++n) {
        word |= (m_io.ReadOutput(n) ? 1 : 0) << n;
    }
    m_log.NoteOutputWord(word);
}

void DetectionController::LogCycleSummary() {
    m_log.LogSummary();
}

// One tick of the cycle.
void DetectionController::Run() {
    const bool delayWasRunning =
        m_delayTimer[0].isActive() || m_delayTimer[1].isActive() || m_suspendedStages != 0;
    // Cycle starts are debounced during a delay too: one that is confirmed then makes the
    // machine stand (StandOnCycleStartDuringDelay).
    const unsigned keep =
        MouldTriggersStillNeeded() | (m_settings.pulseMode ? 0u : m_settings.cycleStartInputs);
    if (m_pool->waiting()) {
        // A tick while a pass waits for its cameras: the edges are latched for after it.
        m_debounce.ScanEdges(delayWasRunning, keep);
        m_io.FeedWatchdog();
        m_runTimer.start(kTickMs);
        return;
    }
    if (++m_tickCount == 50) {
        for (CycleCamera* camera : m_cameras) {
            camera->WhiteBalanceOnce();
        }
    }
    if (delayWasRunning) {
        ClearForced();
    }
    m_debounce.ScanEdges(delayWasRunning, keep);
    PullFrames();
    if (HoldForLostBoard()) {
        return;
    }
    if (!CamerasOnline()) {
        m_tickCount = 0;
        for (int k = 0; k < 2; ++k) {
            if (m_delayTimer[k].isActive()) {
                SuspendStage(k);
            }
        }
        HoldForLostCamera();
        m_noInputTimer.stop();
        m_runTimer.start(kTickAfterLossMs);
        m_io.FeedWatchdog();
        return;
    }
    if (!m_camerasUsable) {
        m_camerasUsable = true;
        if (m_heldWarning.isEmpty()) {
            m_screen.HideWarning();
        } else {
            m_screen.ShowWarning(m_heldWarning);
        }
    }
    if (m_suspendedStages != 0 && m_staleFrames == 0) {
        for (int k = 0; k < 2; ++k) {
            if ((m_suspendedStages >> k) & 1u) {
                m_delayTimer[k].start(kTickMs);
                // A stage held when its delay was up is judged now, on this tick's frames.
                if (m_remainingDelay[k] <= 0.11) {
                    JudgeStageSoon(k);
                }
            }
        }
        m_suspendedStages = 0;
    }

    if (m_settingsWaiting && BetweenCycles()) {
        ApplyWaitingSettings();
    }
    RetryHeldReCheck();
    if (m_screenMode == ScreenMode::NgAlarm) {
        ClearNgAlarm();
    } else if (m_redetectPending) {
        Redetect();
    } else {
        TriggerPath(delayWasRunning);
    }

    Publish();
    m_runTimer.start(kTickMs);
    m_io.FeedWatchdog();
}

void DetectionController::PullFrames() {
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        // A camera still judging reads its acquisition buffer.
        if (m_pool->busy(c) || !m_cameras[c]->PullFrame()) {
            continue;
        }
        m_staleFrames &= ~(1u << c);
        if (m_settings.externalTrigger && m_screenMode != ScreenMode::NgAlarm) {
            m_externalFrameMask |= 1u << c;
        }
    }
}

// Semiauto's ejector-back and the two-colour transfer can come while the product delay runs
// (the ejector or the transfer not held by the product stage); dropped, the open mould stage
// would never be judged and the clamp would stay held.
unsigned DetectionController::MouldTriggersStillNeeded() const {
    const CycleSettings& s = m_settings;
    if (m_pendingMask[1] == 0 || m_delayTimer[1].isActive() || (m_suspendedStages & 2u) != 0) {
        return 0;
    }
    // The inputs that re-arm the mould stage in the trigger scan, and its own trigger inputs
    // where they do not start a cycle (those start the mould stage with the cycle).
    unsigned rearm = 0;
    const unsigned back = 1u << SignalIndex(kInputEjectorBack);
    if (s.machineType == kMachineTwoColour) {
        rearm = (s.sideMode != 1 ? 1u << SignalIndex(kInputLeftMould) : 0u) |
                (s.sideMode != 0 ? 1u << SignalIndex(kInputRightMould) : 0u);
    } else if (s.machineType == kMachineTurntable || s.semiauto) {
        rearm = back;
    }
    return rearm | (s.stageTriggerInputs[1] & ~s.cycleStartInputs);
}

// A new cycle confirmed while a delay of this one runs can neither be judged at its time nor
// be let go unjudged: the machine stands with the clamp held until the operator starts
// detection again.
void DetectionController::StandOnCycleStartDuringDelay() {
    if (m_settings.pulseMode) {
        return;
    }
    const unsigned starts = m_settings.cycleStartInputs & ~MouldTriggersStillNeeded();
    for (int n = 1; n <= 8; ++n) {
        if (((starts >> (n - 1)) & 1u) != 0 && latch(n)) {
            ClearLatch(n);
            HoldUntilManualStart(UiText(kMsgCycleStartDuringDelay).arg(n));
            return;
        }
    }
}

bool DetectionController::HoldForLostBoard() {
    if (m_io.BoardOnline()) {
        if (m_boardLost) {
            m_boardLost = false;
            m_screen.HideWarning();
        }
        return false;
    }
    // Like a lost camera: the inputs are stale, so nothing is triggered (the latches stay); the
    // clamp is held and published, so the board gets it the moment it answers again.
    if (!m_boardLost) {
        m_boardLost = true;
        m_services.InsertRecord(UiText(kMsgBoardLost));
    }
    Apply(At(InterlockEvent::Hold));
    Publish();
    m_screen.ShowWarning(UiText(kMsgBoardLost));
    m_noInputTimer.stop();
    m_runTimer.start(kTickAfterLossMs);
    m_io.FeedWatchdog();
    return true;
}

void DetectionController::TriggerPath(bool delayWasRunning) {
    const CycleSettings& s = m_settings;
    // Safety door runs the mould stage at once.
    if (s.doorTrigger && m_runState != RunState::Stopped &&
        (latch(kInputSafetyDoor) || m_forcedInput == kInputSafetyDoor)) {
        // The door edge is used up here: left latched it would re-check the alarm it raises, or
        // count the mould delay down again in every tick while a delay runs.
        ClearLatch(kInputSafetyDoor);
        ClearForced();
        for (size_t c = 0; c < m_cameras.size(); ++c) {
            m_cameraState[c].skip[1] = false;
            m_archive.Arm(c, 1);
            if (s.machineType != kMachineStandard) {
                m_cameraState[c].skip[3] = false;
                m_archive.Arm(c, 3);
            }
        }
        m_doorTrigger = true;
        TimerUp(1);
        m_doorTrigger = false;
    }

    if (m_runState == RunState::Stopped) {
        if (s.machineType == kMachineTwoColour) {
            if (latch(kInputLeftMould) && s.sideMode != 1) {
                m_mouldSideLeft = true;
            }
            if (latch(kInputRightMould) && s.sideMode != 0) {
                m_mouldSideLeft = false;
            }
        }
        m_noInputTimer.stop();
        return;  // the latches stay set
    }

    // Manual request of a stage.
    const int count = s.DetectionCount();
    if (m_manualRequest != count) {
        const int d = m_manualRequest;
        m_manualRequest = count;
        if (StageEnabled(d)) {
            m_services.StatsDayRollover();
            m_services.StatsCycleStart();
            const qint64 now = NowTenths();
            m_cycleTime = now - m_lastCycleStart;
            m_lastCycleStart = now;
            if (d == 0) {
                m_ngGroups = 0;
            }
            m_redetect = {0, 0};
            // Arm the detection TimerUp runs: on the right side that is d + 2.
            const int idx = (s.machineType == kMachineStandard || m_mouldSideLeft) ? d : d + 2;
            for (size_t c = 0; c < m_cameras.size(); ++c) {
                m_archive.Arm(c, idx);
            }
            TimerUp(d);
            if (m_screenMode == ScreenMode::NgAlarm) {
                Apply(At(InterlockEvent::ManualStageInAlarm, d));
                Publish();
                return;
            }
        }
    }

    // A complete set of hardware-triggered frames stands in for input 1.
    if (s.externalTrigger && !m_cameras.empty()) {
        bool all = true;
        unsigned wanted = 0;
        for (size_t c = 0; c < m_cameras.size(); ++c) {
            if (!m_cameraState[c].externalTrigger) {
                all = false;
                break;
            }
            wanted |= 1u << c;
        }
        if (all && (m_externalFrameMask & wanted) == wanted) {
            m_externalFrameMask = 0;
            ClearForced();
            m_forcedInput = kInputMouldOpen;
        }
    }

    // Auxiliary output 5 after input 4 / input 5.
    for (int a = 0; a < 2; ++a) {
        const bool latched = a == 0 ? (latch(kInputSpare) && s.productEnabled) : latch(kInputAux);
        if (!latched) {
            continue;
        }
        if (s.auxDelay_tenths[a] == 0) {
            Apply(At(InterlockEvent::AuxDue));
            Publish();
        } else {
            m_pulses.Start(a == 0 ? PulseKind::AuxAfterInput4 : PulseKind::AuxAfterInput5,
                           s.auxDelay_tenths[a] * 100);
        }
    }

    if (delayWasRunning) {
        StandOnCycleStartDuringDelay();
        return;
    }
    for (int n = 1; n <= 8; ++n) {
        if (!latch(n) && m_forcedInput != n) {
            continue;
        }
        ClearLatch(n);
        // A forced detection belongs to its forced input; another input overtaking it must not
        // leave it behind for the next cycle's stages.
        const int forcedDetection = m_forcedInput == n ? m_forcedDetection : -1;
        ClearForced();
        if (s.cycleStartInputs & (1u << (n - 1))) {
            CycleStart(n);
        }
        if (m_pendingMask[1] == 0) {
            continue;
        }
        bool rearm = false;
        if (s.machineType == kMachineTwoColour && n == kInputLeftMould && s.sideMode != 1) {
            m_mouldSideLeft = true;
            rearm = true;
        } else if (s.machineType == kMachineTwoColour && n == kInputRightMould && s.sideMode != 0) {
            m_mouldSideLeft = false;
            rearm = true;
        } else if ((s.machineType == kMachineStandard && s.semiauto && n == kInputEjectorBack) ||
                   (s.machineType == kMachineTurntable && n == kInputEjectorBack)) {
            rearm = true;
        }
        if (rearm) {
            m_pendingMask[1] = 0;
            const bool mouldEnabled =
                Enabled(1) || (s.machineType != kMachineStandard && Enabled(3));
            for (size_t c = 0; c < m_cameras.size(); ++c) {
                m_cameraState[c].skip.fill(false);
                if (mouldEnabled) {
                    m_pendingMask[1] |= 1u << c;
                }
            }
            Apply(At(InterlockEvent::MouldStageRearmed, 1));
            Publish();
        }
        if (m_pendingMask[1] != 0) {
            StartStages(n, forcedDetection);
            if (m_runState == RunState::Stopped) {
                return;
            }
            m_screen.Repaint();
        }
    }
}

void DetectionController::CycleStart(int input) {
    const CycleSettings& s = m_settings;
    m_log.NextCycle();
    m_services.StatsDayRollover();
    m_services.StatsCycleStart();
    const qint64 now = NowTenths();
    m_cycleTime = now - m_lastCycleStart;
    m_lastCycleStart = now;
    if (m_noInputWarningShown) {
        m_noInputWarningShown = false;
        m_screen.HideWarning();
    }
    // Also after hiding the warning: a second stall must be reported too.
    if (s.noInput_seconds > 0) {
        m_noInputTimer.start(s.noInput_seconds * 1000);
    }
    m_pendingMask = {0, 0};
    m_io.ClearDoorRelease();
    m_ngGroups = 0;
    m_redetect[0] = 0;
    m_redetect[1] = s.pulseMode ? 0 : s.ngRedetectTimes;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        for (int d = 0; d < s.DetectionCount(); ++d) {
            if (Enabled(d)) {
                m_pendingMask[d % 2] |= 1u << c;
            }
            m_cameraState[c].skip[d] = false;
            m_archive.Arm(c, d);
        }
    }
    if (!s.pulseMode) {
        InterlockSituation start = At(InterlockEvent::CycleStart);
        start.input = input;
        start.productPending = m_pendingMask[0] != 0;
        Apply(start);
        Publish();
    }
    if (s.machineType == kMachineTurntable) {
        if (input == kInputMouldOpen) {
            m_mouldSideLeft = true;
        } else if (input == kInputSpare) {
            m_mouldSideLeft = false;
        }
    }
}

void DetectionController::StartStages(int input, int forcedDetection) {
    const CycleSettings& s = m_settings;
    const unsigned bit = 1u << (input - 1);
    for (int k = 0; k < 2; ++k) {
        const int idx = (s.machineType == kMachineStandard || m_mouldSideLeft) ? k : k + 2;
        if (!Enabled(idx) || m_delayTimer[k].isActive()) {
            continue;
        }
        bool match = (s.stageTriggerInputs[k] & bit) != 0;
        // The forced stage runs on the side in front (idx above), whatever its trigger input.
        if (k == forcedDetection) {
            match = true;
            m_accumulatedDelay = 0;
        }
        if (!match) {
            continue;
        }
        int delay = s.stageDelay_tenths[k];
        // With signal separation the mould stage counts from ejector-back alone.
        if (k == 1 && s.machineType == kMachineStandard && !s.semiauto && !s.signalSeparation &&
            s.productEnabled) {
            delay = m_accumulatedDelay + s.stageDelay_tenths[1];
        }
        m_accumulatedDelay = delay;
        m_delayDue_ms[k] = SteadyMs() + qint64(delay) * 100;
        if (delay == 0) {
            m_remainingDelay[k] = 0;
            TimerUp(k);
            if (m_runState == RunState::Stopped) {
                return;
            }
        } else {
            m_remainingDelay[k] = delay / 10.0;
            m_delayTimer[k].start(kTickMs);
            m_cyclePhase = CyclePhase::Detecting;
        }
    }
}

void DetectionController::TimerUp(int value) {
    const CycleSettings& s = m_settings;
    const int stage = value % 2;
    if (m_pool->waiting()) {
        // Time goes on while a pass waits for its cameras: the delay counts down, and a delay
        // that is up is judged as soon as the pass is done.
        if (m_remainingDelay[stage] > 0.11) {
            m_remainingDelay[stage] -= 0.1;
        } else {
            m_dueAfterPass |= 1u << stage;
        }
        return;
    }
    // A lost camera's frame is stale; with the board lost a release would reach the machine only
    // after the outage, long after the judgement: the stage waits for both.
    if (!CamerasOnline() || !m_io.BoardOnline()) {
        SuspendStage(stage);
        return;
    }
    if (value == 1 && s.preCut_tenths > 0 && s.preCut_tenths < 100 &&
        s.preCut_tenths + 0.01 >= m_remainingDelay[1] * 10 && !s.pulseMode) {
        Apply(At(InterlockEvent::PreCutReached, 1));
        Publish();
    }
    if (s.machineType == kMachineStandard) {
        m_currentDetection = value;
    } else if (m_mouldSideLeft) {
        m_currentDetection = value >= 2 ? value - 2 : value;
    } else {
        m_currentDetection = value <= 1 ? value + 2 : value;
    }
    if (m_remainingDelay[stage] > 0.11) {
        m_remainingDelay[stage] -= 0.1;
        m_screen.Repaint();
        return;
    }
    m_delayTimer[stage].stop();
    m_suspendedStages &= ~(1u << stage);
    // The newest frames, not those of the last tick, which can be up to a tick older.
    PullFrames();
    if (m_delayDue_ms[stage] >= 0) {
        m_log.NoteGrab(m_currentDetection, SteadyMs() - m_delayDue_ms[stage]);
        m_delayDue_ms[stage] = -1;
    }
    if (!JudgeAhead(m_currentDetection, (1u << m_cameras.size()) - 1)) {
        SuspendStage(stage);
        return;
    }
    bool allOk = true;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        RunAlgorithm(static_cast<int>(c), m_currentDetection);
        allOk = allOk && m_cameraState[c].verdictOk;
    }
    CheckNG();
    m_screen.RefreshReports();
    m_cyclePhase = CyclePhase::Finished;
    if (m_screenMode != ScreenMode::NgAlarm && allOk && value == 1 && !m_redetectPending &&
        s.templateAutoUpdate) {
        m_autoUpdateDetection = 1;
        for (CycleCamera* camera : m_cameras) {
            camera->SaveReTrainImage(1);
        }
    }
}

void DetectionController::RunAlgorithm(int camera, int detect) {
    const CycleSettings& s = m_settings;
    if (camera < 0 || camera >= static_cast<int>(m_cameras.size()) || detect < 0 ||
        detect >= kMaxDetections) {
        return;
    }
    CycleCamera* cam = m_cameras[camera];
    CameraState& state = m_cameraState[camera];
    m_pendingMask[detect % 2] &= ~(1u << camera);
    if (m_saveTestImages) {
        cam->SaveTestImage(detect);
    }
    if (m_runState == RunState::Resampling) {
        if (!state.resamplePending[detect]) {
            return;
        }
        if (Enabled(detect)) {
            cam->SaveReTrainImage(detect);
        }
        state.resamplePending[detect] = false;
        state.verdictOk = true;
        for (size_t c = 0; c < m_cameras.size(); ++c) {
            for (int d = 0; d < kMaxDetections; ++d) {
                if (m_cameraState[c].resamplePending[d] && Enabled(d)) {
                    return;
                }
            }
        }
        // Every camera took its templates; the mould is not judged yet, so no word may
        // release the clamp meanwhile.
        StartDetecting(!s.pulseMode);
        m_runState = RunState::Resampling;
        // The operator reviews the new regions on the area page, or detection resumes: asked by
        // the screen once this step has returned, never inside it.
        emit areaReviewWanted();
        return;
    }

    state.verdictOk = cam->Evaluate(detect);
    if (!state.verdictOk && !s.pulseMode) {
        const int p = detect % 2;
        Apply(At(InterlockEvent::CameraNg, p));
        if (s.ejectorPulseMode && p == 0) {
            for (int group : cam->NgOutputGroups(detect)) {
                if (group >= 0 && group < 9) {
                    m_ngGroups |= 1u << group;
                }
            }
        }
        if (m_archive.Armed(size_t(camera), detect) && m_redetect[p] == 0) {
            cam->KeepLastNgFrame(detect);
        }
    }
    Publish();
    cam->Repaint();
}

void DetectionController::CheckNG() {
    if (m_areaAdjustActive) {
        return;
    }
    const CycleSettings& s = m_settings;
    const int c = Stage(m_currentDetection);
    bool ng = false;
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        if (!m_cameraState[i].verdictOk) {
            ng = true;
            m_cameras[i]->StartAlarmBlink();
        }
    }
    if (!ng) {
        InterlockSituation ok = At(InterlockEvent::StageOk, c);
        ok.templatesReloading = m_templateReloadRequest;
        Apply(ok);
    }
    m_log.NoteVerdict(m_currentDetection, ng);
    if (!ng && m_screenMode == ScreenMode::NgAlarm) {
        m_log.NoteAlarmCleared();
        emit alarmCleared(m_log.cycleNumber(), m_currentDetection,
                          HowAlarmCleared(m_currentDetection));
    }

    if (s.pulseMode) {
        InterlockSituation verdict = At(InterlockEvent::PulseVerdict, c);
        verdict.ng = ng;
        Apply(verdict);
        Publish();
        if (s.clampPulse_tenths > 0) {
            m_pulses.Start(PulseKind::ClampCut, s.clampPulse_tenths * 100);
        }
    } else if (!ng) {
        // An OK of another detection (a product stage judged while a door-triggered mould NG
        // waits for its re-detection) leaves that re-detection pending.
        if (m_redetectDetection == m_currentDetection) {
            m_redetectPending = false;
        }
        Publish();
        if (m_screenMode == ScreenMode::NgAlarm && (!s.ejectorPulseMode || c == 1)) {
            m_screen.ReturnToNormal();
            if (c == 1) {
                StartDetect();
            } else {
                // A cleared product NG leaves the mould of this cycle unjudged: output 1 (clamp,
                // table rotation) stays held until the mould stage, stopped by the alarm, says OK.
                Apply(At(InterlockEvent::ProductAlarmCleared, c));
                Publish();
                SetScreenMode(ScreenMode::Normal);
                ResetRun();
                m_runState = RunState::Detecting;
                // The mould stage runs at once; with Semiauto it waits for input 3, on the
                // two-colour machine for the transfer input (3 or 4) that brings the cavity.
                if (!s.semiauto && s.machineType != kMachineTwoColour) {
                    m_forcedInput = kInputSafetyDoor;
                    m_forcedDetection = 1;
                }
            }
        }
    } else if ((!s.ejectorPulseMode || c == 1) && m_screenMode != ScreenMode::NgAlarm) {
        if (m_redetect[c] > 0) {
            m_redetectPending = true;
            m_redetectDetection = m_currentDetection;
        } else {
            // Every NG alarm blocks the clamp until it is cleared: with Pre-Cut or "Cut clamp
            // signal when mold detect alarm" nothing else may have, and detection stops here.
            Apply(At(InterlockEvent::StageNgAlarm, c));
            Publish();
            if (m_screen.ScreenOff()) {
                m_screen.WakeScreen();
                if (s.screenOff_seconds > 0) {
                    m_screen.RestartScreenOffTimer(s.screenOff_seconds * 1000);
                }
            }
            SetStopDetect();
            const int shownCamera = m_cameras.size() == 1 ? 0 : -1;
            m_screen.HideHelp();
            m_screen.HideParameterDialog();
            SetScreenMode(ScreenMode::NgAlarm);
            m_screen.ShowNgAlarm(shownCamera);
            m_redetectPending = false;
            QString record;
            for (size_t i = 0; i < m_cameras.size(); ++i) {
                if (!m_cameraState[i].verdictOk) {
                    record += UiText(kMsgCameraN).arg(i + 1);
                }
            }
            record.chop(1);
            m_services.InsertRecord(record + UiText(kMsgAlarm));
            emit alarmRaised(m_log.cycleNumber(), m_currentDetection);
        }
    }

    // Result display.
    // In pulse mode outputs 1 to 3 already report the verdict as pulses (output 2 released on
    // an NG); the ejector pulses would set output 2 against that, so they are left out.
    const bool productPulseNg = ng && c == 0 && s.ejectorPulseMode && !s.pulseMode;
    if (!ng || productPulseNg || s.pulseMode) {
        if (m_screenMode != ScreenMode::NgAlarm && m_screenMode != ScreenMode::AreaSettings &&
            !m_screen.ParameterDialogShown()) {
            SetScreenMode(ScreenMode::ResultShown);
            m_showTimer.start(2000);
            m_shownDetection = m_currentDetection;
            m_screen.Repaint();
        }
        // The product stage of either side: on a right-only machine it is detection 2, and its
        // ejector is held for the next cycle just as detection 0's is.
        if (!ng) {
            InterlockSituation shown = At(InterlockEvent::StageOkShown, c);
            shown.productStageEnabled = StageEnabled(0);
            const OutputChanges changes = InterlockRules(shown, s);
            if (!changes.Empty()) {
                Apply(changes);
                Publish();
            }
        }
    }

    // Pulses.
    if (productPulseNg) {
        InterlockSituation pulse = At(InterlockEvent::ProductPulseNg, c);
        pulse.ngGroups = m_ngGroups;
        Apply(pulse);
        Publish();
        if (s.ejectorPulse_tenths > 0) {
            m_pulses.Start(PulseKind::EjectorNg, s.ejectorPulse_tenths * 100);
        }
    } else if (!ng) {
        if (c == 1 && s.cutClampFixedAfterMouldOk && s.clampPulse_tenths > 0) {
            m_pulses.Start(PulseKind::ClampCut, s.clampPulse_tenths * 100);
        }
        if (c == 0 && s.cutEjectorFixedAfterProductOk && s.ejectorPulse_tenths > 0) {
            m_pulses.Start(PulseKind::EjectorCut, s.ejectorPulse_tenths * 100);
        }
    }

    ArchiveResults(c, ng);
    emit passJudged(m_log.cycleNumber(), m_currentDetection, ng, m_log.lastOutputWord());
}

AlarmClearing DetectionController::HowAlarmCleared(int detect) const {
    bool addedAsTemplate = false;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if (m_archive.state(int(c), detect) == ArchiveState::ClearedByDontDetect) {
            return AlarmClearing::DontDetect;
        }
        addedAsTemplate =
            addedAsTemplate || m_archive.state(int(c), detect) == ArchiveState::ClearedByAddAsTemp;
    }
    if (addedAsTemplate) {
        return AlarmClearing::Operator;
    }
    if (m_clearingByDoor) {
        return m_settings.machineType == kMachineTurntable ? AlarmClearing::ResetKey
                                                           : AlarmClearing::Door;
    }
    return AlarmClearing::Redetect;
}

void DetectionController::ArchiveResults(int stage, bool ng) {
    CycleArchive::Pass pass;
    pass.detect = m_currentDetection;
    pass.stage = stage;
    pass.ng = ng;
    pass.redetectLeft = m_redetect[size_t(stage)];
    pass.doorTriggered = m_doorTrigger;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        pass.okCameras |= m_cameraState[c].verdictOk ? 1u << c : 0u;
        pass.skippedCameras |= m_cameraState[c].skip[size_t(m_currentDetection)] ? 1u << c : 0u;
    }
    m_archive.Archive(pass, m_settings);
}

// A re-check asked for while a camera is lost would judge its stale frame: as in a tick, the
// clamp stays held, the warning shows and nothing is judged.
bool DetectionController::HoldForLostCamera() {
    if (CamerasOnline()) {
        return false;
    }
    if (HoldForBusyCamera()) {
        return true;
    }
    Apply(At(InterlockEvent::Hold));
    Publish();
    m_screen.ShowWarning(UiText(kMsgCameraUnavailable));
    m_camerasUsable = false;
    return true;
}

void DetectionController::ReCheck() {
    m_heldReCheck = HeldReCheck::None;
    if (m_pool->waiting()) {
        HoldReCheck(HeldReCheck::Stage);
        return;
    }
    if (HoldForLostCamera()) {
        if (CamerasReachable()) {
            HoldReCheck(HeldReCheck::Stage);  // a judgement still running: once it returned
        }
        return;
    }
    const int k = Stage(m_currentDetection);
    m_pendingMask[k] = 0;
    Apply(At(InterlockEvent::ReCheckStarted, k));
    Publish();
    if (Enabled(m_currentDetection)) {
        for (size_t c = 0; c < m_cameras.size(); ++c) {
            m_pendingMask[k] |= 1u << c;
        }
        if (!JudgeAhead(m_currentDetection, m_pendingMask[k])) {
            HoldReCheck(HeldReCheck::Stage);
            return;
        }
        for (size_t c = 0; c < m_cameras.size(); ++c) {
            RunAlgorithm(static_cast<int>(c), m_currentDetection);
        }
    }
    CheckNG();
}

void DetectionController::Redetect() {
    m_currentDetection = m_redetectDetection;
    const int k = Stage(m_currentDetection);
    if (m_redetect[k] < 1) {
        m_noInputTimer.stop();
        return;
    }
    --m_redetect[k];
    ReCheck();
    m_noInputTimer.stop();
}

void DetectionController::ClearNgAlarm() {
    const CycleSettings& s = m_settings;
    const bool door = latch(kInputSafetyDoor) || m_forcedInput == kInputSafetyDoor;
    const bool ejectorBack = m_currentDetection > 0 && s.semiauto &&
                             (latch(kInputEjectorBack) || m_forcedInput == kInputEjectorBack);
    if (door || ejectorBack) {
        ClearLatch(kInputMouldOpen);
        ClearLatch(kInputSafetyDoor);
        if (ejectorBack) {
            // One ejector-back edge, one re-check: left latched it would re-check every tick
            // until an OK came, clearing the alarm with no one at the machine.
            ClearLatch(kInputEjectorBack);
        }
        ClearForced();
        ClearSkipFlags();
        if (s.machineType == kMachineTurntable) {
            const bool in1 = m_io.ReadInput(SignalIndex(kInputMouldOpen)) != 0;
            const bool in4 = m_io.ReadInput(SignalIndex(kInputSpare)) != 0;
            if (in1 && !in4) {
                m_mouldSideLeft = true;
            } else if (!in1 && in4) {
                m_mouldSideLeft = false;
            }
        }
        m_clearingByDoor = door;
        AreaReCheck();
        m_clearingByDoor = false;
    }
    m_noInputTimer.stop();
}

void DetectionController::AreaReCheck() {
    m_heldReCheck = HeldReCheck::None;
    if (m_pool->waiting()) {
        HoldReCheck(HeldReCheck::Area);
        return;
    }
    if (HoldForLostCamera()) {
        if (CamerasReachable()) {
            HoldReCheck(HeldReCheck::Area);  // a judgement still running: once it returned
        }
        return;
    }
    const int d = m_currentDetection;
    unsigned mask = 0;
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        mask |= m_cameraState[c].skip[d] ? 0u : 1u << c;
    }
    // Checked before the verdicts are reset: a re-check held for a model keeps the NG it had.
    if (Enabled(d) && HoldForTraining(d, mask)) {
        HoldReCheck(HeldReCheck::Area);
        return;
    }
    ResetRun();
    if (Enabled(d)) {
        if (!JudgeAhead(d, mask)) {
            HoldReCheck(HeldReCheck::Area);
            return;
        }
        for (size_t c = 0; c < m_cameras.size(); ++c) {
            if (!m_cameraState[c].skip[d]) {
                RunAlgorithm(static_cast<int>(c), d);
            }
        }
    }
    // A held NG image whose camera now judges OK was cleared by this re-detection.
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        if (m_cameraState[c].verdictOk) {
            m_archive.ClearedByRedetect(c, d);
        }
    }
    CheckNG();
}

void DetectionController::ResetRun() {
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        m_cameraState[c].verdictOk = true;
        m_cameras[c]->ResetResults();
    }
    m_remainingDelay = {0, 0};
}

void DetectionController::StartDetect() {
    StartDetecting(false);
}

void DetectionController::StartDetecting(bool holdClamp) {
    m_io.ApplyInitialOutputs();
    InterlockSituation started = At(InterlockEvent::DetectionStarted);
    started.holdClamp = holdClamp;
    Apply(started);
    Publish();
    SetScreenMode(ScreenMode::Normal);
    m_redetect = {0, 0};
    m_redetectPending = false;
    ResetRun();
    m_runState = RunState::Detecting;
}

void DetectionController::StopDetect() {
    m_io.ApplyInitialOutputs();
    Apply(At(InterlockEvent::DetectionStopped));
    Publish();
    SetStopDetect();
}

void DetectionController::SetStopDetect() {
    m_pendingMask[Stage(m_currentDetection)] = 0;
    for (int k = 0; k < 2; ++k) {
        m_delayTimer[k].stop();
        m_remainingDelay[k] = 0;
        m_delayDue_ms[k] = -1;
    }
    m_suspendedStages = 0;
    m_runState = RunState::Stopped;
}

void DetectionController::start() {
    if (m_runState == RunState::Stopped) {
        // Started by hand while an NG alarm waits: the operator ends that alarm unjudged.
        const bool alarmWaiting = m_screenMode == ScreenMode::NgAlarm;
        ReleaseHold();
        StartDetect();
        if (alarmWaiting) {
            emit alarmCleared(m_log.cycleNumber(), m_currentDetection, AlarmClearing::Operator);
        }
        if (m_settings.cutClampFixedAfterMouldOk && m_settings.clampPulse_tenths > 0) {
            Apply(At(InterlockEvent::Hold));
            Publish();
        }
        m_services.InsertRecord(UiText(142).trimmed());  // started by hand
        return;
    }
}

void DetectionController::stop() {
    if (m_runState == RunState::Stopped) {
        return;
    }
    StopDetect();
    m_services.InsertRecord(UiText(141).trimmed());  // stopped by hand
}

void DetectionController::SlotManualTrig(int detect) {
    if (m_screen.ParameterDialogShown() || m_screen.AreaPageShown()) {
        return;
    }
    if (detect == 0 && !m_settings.productEnabled) {
        m_screen.Warn(UiText(kMsgProductDisabled));
        return;
    }
    m_manualRequest = detect;
    ClearSkipFlags();
    for (CycleCamera* camera : m_cameras) {
        if (camera->IsSimulated()) {
            camera->NextSimulatedFrame();
        }
    }
}

bool DetectionController::beginResampling() {
    if (m_screenMode == ScreenMode::NgAlarm) {
        return false;
    }
    SetScreenMode(ScreenMode::Normal);
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        m_cameraState[c].verdictOk = true;
        m_cameras[c]->ResetResults();
    }
    if (m_runState == RunState::Stopped) {
        // Started by hand while an NG alarm waits: the operator ends that alarm unjudged.
        const bool alarmWaiting = m_screenMode == ScreenMode::NgAlarm;
        ReleaseHold();
        StartDetect();
        if (alarmWaiting) {
            emit alarmCleared(m_log.cycleNumber(), m_currentDetection, AlarmClearing::Operator);
        }
        if (m_settings.cutClampFixedAfterMouldOk && m_settings.clampPulse_tenths > 0) {
            Apply(At(InterlockEvent::Hold));
            Publish();
        }
    }
    m_runState = RunState::Resampling;
    m_services.DeleteAllTemplates();
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        for (int d = 0; d < kMaxDetections; ++d) {
            m_cameraState[c].resamplePending[d] = Enabled(d);
            m_cameras[c]->ClearIgnorePoints(d);
        }
    }
    m_services.InsertRecord(UiText(kMsgResampling));
    m_services.SaveSerialBinding();
    return true;
}

void DetectionController::TimerShow() {
    if (m_pool->waiting()) {
        m_showTimer.start(kTickMs);  // it may train: after the pass
        return;
    }
    m_showTimer.stop();
    const int count = m_settings.DetectionCount();
    if (m_screenMode != ScreenMode::NgAlarm && !m_redetectPending &&
        m_currentDetection == m_shownDetection) {
        int next = (m_currentDetection + 1) % count;
        if (next % 2 == 0 && !m_settings.productEnabled) {
            next = (next + 1) % count;
        }
        m_currentDetection = next;
    }
    m_cyclePhase = CyclePhase::Waiting;
    if (m_screenMode == ScreenMode::ResultShown) {
        SetScreenMode(ScreenMode::Normal);
        m_screen.Repaint();
    }
    if (m_templateReloadRequest) {
        m_templateReloadRequest = false;
        for (CycleCamera* camera : m_cameras) {
            for (int d = 0; d < kMaxDetections; ++d) {
                if (Enabled(d)) {
                    camera->Train(d);
                }
            }
        }
    } else if (m_autoUpdateDetection >= 0) {
        m_autoUpdateDetection = -1;
        for (CycleCamera* camera : m_cameras) {
            camera->Train(1);
        }
    }
}

void DetectionController::PulseEnded(PulseKind kind) {
    m_pulses.Stop(kind);
    InterlockSituation ended;
    switch (kind) {
        case PulseKind::EjectorNg:
            ended = At(InterlockEvent::EjectorPulseEnded);
            ended.ngGroups = m_ngGroups;
            ended.mouldPending = m_pendingMask[1] != 0;
            break;
        case PulseKind::ClampCut:
        case PulseKind::EjectorCut:
            ended = At(kind == PulseKind::ClampCut ? InterlockEvent::ClampPulseEnded
                                                   : InterlockEvent::EjectorCutEnded);
            ended.stopped = m_runState == RunState::Stopped;
            break;
        case PulseKind::AuxAfterInput4:
        case PulseKind::AuxAfterInput5:
            ended = At(InterlockEvent::AuxDue);
            break;
    }
    Apply(ended);
    Publish();
}

void DetectionController::InCheck() {
    Apply(At(InterlockEvent::Hold));
    Publish();
    m_noInputTimer.stop();
    const QString text = UiText(kMsgNoInput);
    m_services.InsertRecord(text);
    m_screen.ShowWarning(text);
    m_noInputWarningShown = true;
}

void DetectionController::enterAreaSettings(bool adjust) {
    SetScreenMode(ScreenMode::AreaSettings);
    m_areaAdjustActive = adjust;
    m_screen.OpenAreaSettings();
}

void DetectionController::resumeDetecting() {
    if (m_runState == RunState::Resampling) {
        m_runState = RunState::Detecting;
    }
}

void DetectionController::BackTrain() {
    m_areaAdjustActive = false;
    InterlockSituation ended = At(InterlockEvent::AreaReviewEnded, 1);
    ended.productStageEnabled = Enabled(0);
    Apply(ended);
    Publish();
    m_runState = RunState::Detecting;
    CheckNG();
    m_cyclePhase = CyclePhase::Finished;
    m_templateReloadRequest = true;
}

void DetectionController::LeaveAreaSettings() {
    if (m_screenMode != ScreenMode::AreaSettings) {
        return;
    }
    if (m_areaAdjustActive) {
        SetScreenMode(ScreenMode::Normal);
        BackTrain();
    } else {
        SetScreenMode(ScreenMode::Normal);
    }
}
