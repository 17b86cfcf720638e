#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/Limits.h"
#include "detection/CycleArchive.h"
#include "detection/CycleLog.h"
#include "detection/CyclePorts.h"
#include "detection/CycleSettings.h"
#include "detection/CycleStates.h"
#include "detection/InputDebounce.h"
#include "detection/InterlockRules.h"
#include "detection/JudgementPool.h"
#include "detection/PulseTimers.h"
#include "io/Signals.h"

// The detection cycle: turns the machine's signals into detections, combines the cameras'
// verdicts and drives the interlock, alarm and pulse outputs. It runs on the GUI thread, on its
// own 100 ms tick and on every change of the input word. The main window owns it and provides
// the screen; everything else it reaches through the ports of CyclePorts.h. The cameras of a pass
// judge at the same time on a worker pool; their verdicts are applied here in camera order.
class DetectionController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kNone = 0;  // no forced input
    static constexpr int kTickMs = 100;
    static constexpr int kTickAfterLossMs = 500;
    // The longest a pass waits for a camera's judgement before it holds the clamp.
    static constexpr int kJudgementBoundMs = 2000;

    DetectionController(CycleIO& io, CycleScreen& screen, CycleServices& services,
                        std::vector<CycleCamera*> cameras, QObject* parent = nullptr);
    ~DetectionController() override;

    // Takes new parameters (load or accept of the parameter pages). They take effect between
    // cycles: at once when no cycle is under way, else at the first tick with no stage delay
    // running, no re-detection or NG alarm pending and the mould stage judged (or a new cycle
    // starting). commit runs at that same moment; the accept passes the step that makes the new
    // record live for the port, so cycle and port switch together. A later call replaces a
    // change still waiting.
    void ApplySettings(const CycleSettings& settings, std::function<void()> commit = {});
    const CycleSettings& settings() const { return m_settings; }
    bool settingsWaiting() const { return m_settingsWaiting; }

    // The start-up part of the controller: initial outputs, counters, first tick in 5 ms. The
    // clamp interlock stays active until a judgement of the cycle releases it.
    void Begin();
    // Stops detection with the clamp held and shows the warning until the operator starts
    // detection by hand (start/stop button or resampling). For a start on factory parameters,
    // whose tables hold no regions: every verdict would be OK.
    void HoldUntilManualStart(const QString& warning);
    bool heldForOperator() const { return !m_heldWarning.isEmpty(); }

    // State, read by the screens and the tests.
    RunState runState() const { return m_runState; }
    ScreenMode screenMode() const { return m_screenMode; }
    int currentDetection() const { return m_currentDetection; }
    CyclePhase cyclePhase() const { return m_cyclePhase; }
    bool redetectPending() const { return m_redetectPending; }
    int redetectCounter(int stage) const { return m_redetect[stage]; }
    unsigned pendingMask(int stage) const { return m_pendingMask[stage]; }
    double remainingDelay(int stage) const { return m_remainingDelay[stage]; }
    bool latch(int input) const { return m_debounce.Latch(SignalIndex(input)); }
    InputDebounce& debounce() { return m_debounce; }
    bool mouldSideLeft() const { return m_mouldSideLeft; }
    bool cameraOk(int camera) const { return m_cameraState[camera].verdictOk; }
    // "Open the safety door to lift the alarm": the NG alarm's actions wait for the door.
    bool doorMustOpenFirst() const { return m_settings.alarmClearedByDoor && !m_io.DoorReleased(); }
    ArchiveState archiveState(int camera, int detect) const {
        return m_archive.state(camera, detect);
    }
    qint64 cycleTime_tenths() const { return m_cycleTime; }
    bool camerasUsable() const { return m_camerasUsable; }
    bool boardLost() const { return m_boardLost; }
    bool delayRunning(int stage) const { return m_delayTimer[stage].isActive(); }
    bool noInputWatchdogRunning() const { return m_noInputTimer.isActive(); }
    // The stage's delay stopped because a camera was lost; it goes on once every lost camera is
    // back and has delivered a new frame.
    bool delaySuspended(int stage) const { return (m_suspendedStages >> stage) & 1u; }
    QTimer& runTimer() { return m_runTimer; }

    // The held NG image of the camera and detection was cleared by "Don't Detect" or "Add As
    // Temp" (ArchiveEvent::ClearedBy...): the next judgement captions and queues it.
    void noteAlarmCleared(int camera, int detect, ArchiveEvent how) {
        m_archive.ClearedByOperator(size_t(camera), detect, how);
    }
    void setSkip(int camera, int detect, bool skip) { m_cameraState[camera].skip[detect] = skip; }
    void setExternalParticipation(int camera, bool on) {
        m_cameraState[camera].externalTrigger = on;
    }
    void setSaveTestImages(bool on) { m_saveTestImages = on; }
    bool saveTestImages() const { return m_saveTestImages; }
    void setAreaAdjustActive(bool on) { m_areaAdjustActive = on; }
    void setJudgementBound(int ms) { m_judgementBoundMs = ms; }
    // A camera's judgement of an earlier pass has not returned yet.
    bool judgementBusy(int camera) const { return m_pool->busy(size_t(camera)); }
    bool passRunning() const { return m_pool->waiting(); }
    // The last pass outlasted the shortest stage delay (reported once until a pass fits again).
    bool passOverran() const { return m_overrunReported; }
    // A re-check asked for is still waiting for a model or a camera's judgement.
    bool reCheckHeld() const { return m_heldReCheck != HeldReCheck::None; }

    // The operator's commands, asked and confirmed by the screen before they come here.
    // Starts a stopped detection (an NG alarm waiting is ended unjudged) and records it.
    void start();
    // Stops a running detection and records it.
    void stop();
    // Deletes every template and takes new ones from the next frames; false while an NG alarm
    // waits.
    bool beginResampling();
    // Opens the area settings: adjust = reviewing resampled regions (templates reloaded when
    // the page is left).
    void enterAreaSettings(bool adjust);
    // The review after a resampling was declined: detection resumes with the new templates.
    void resumeDetecting();

  public Q_SLOTS:
    void Run();
    void TimerUp(int value);
    void RunAlgorithm(int camera, int detect);
    void CheckNG();
    void ReCheck();
    void ResetRun();
    void StartDetect();
    void StopDetect();
    void SetStopDetect();
    void SlotManualTrig(int detect);
    void TimerShow();
    // A pulse or cut timer ran out (called early, it ends the pulse now).
    void PulseEnded(PulseKind kind);
    void InCheck();
    void BackTrain();
    // Re-runs the current detection on every camera that takes part, then combines the
    // verdicts (the area page's re-check, also used to clear an NG alarm).
    void AreaReCheck();
    // The area-settings page was left: after a review of resampled regions the templates are
    // reloaded (BackTrain), after a plain visit the screen simply returns to normal.
    void LeaveAreaSettings();
    // Logs one line for the cycle so far: its verdicts, cleared alarms and output words.
    void LogCycleSummary();
    // ControlPort published a changed output word: a pass follows at once.
    void OnOutputsPublished();

  Q_SIGNALS:
    // Resampling took every template: the screen asks for a login and opens the area settings
    // (enterAreaSettings(true)) or resumes detection (resumeDetecting()).
    void areaReviewWanted();
    // A detection pass was judged and its outputs published: the cycle number since start-up,
    // the detection, the combined verdict and the output word after the pass.
    void passJudged(int cycle, int detection, bool ng, int outputWord);
    // An NG alarm stopped detection; a later OK of the detection clears it.
    void alarmRaised(int cycle, int detection);
    void alarmCleared(int cycle, int detection, AlarmClearing how);

  private:
    struct CameraState {
        bool verdictOk = true;
        std::array<bool, kMaxDetections> skip{};
        std::array<bool, kMaxDetections> resamplePending{};
        bool externalTrigger = false;
    };

    // Publishes the outputs and notes the output word when it changed.
    void Publish();
    // Every output change goes through the interlock rules: the situation of the event, the
    // rules' answer applied to the output levels (published by the caller).
    InterlockSituation At(InterlockEvent event, int stage = 0) const;
    void Apply(const InterlockSituation& situation);
    void Apply(const OutputChanges& changes);
    void ClearLatch(int input) { m_debounce.ClearLatch(SignalIndex(input)); }
    bool Enabled(int detect) const;
    bool StageEnabled(int stage) const;  // detection of the stage enabled on either side
    int Stage(int detect) const {
        return m_settings.machineType == kMachineStandard ? detect : detect % 2;
    }
    void SetScreenMode(ScreenMode mode);
    qint64 NowTenths() const;

    // The board gives no valid status replies: holds the clamp and shows why (the tick ends
    // here). Hides the warning when the board is back. True while the board is lost.
    bool HoldForLostBoard();
    // Copies every camera's newest frame into its acquisition buffer.
    void PullFrames();
    // Inputs (bit n-1) whose edges the open mould stage still needs while a delay runs.
    unsigned MouldTriggersStillNeeded() const;
    void StandOnCycleStartDuringDelay();
    void TriggerPath(bool delayWasRunning);
    void CycleStart(int input);
    void StartStages(int input, int forcedDetection);
    // Forced input and forced detection are given and dropped together.
    void ClearForced() {
        m_forcedInput = kNone;
        m_forcedDetection = -1;
    }
    bool BetweenCycles() const;
    void ApplyWaitingSettings(bool toCameras = true);
    void ClearNgAlarm();
    AlarmClearing HowAlarmCleared(int detect) const;
    void Redetect();
    void ArchiveResults(int stage, bool ng);
    void ClearSkipFlags();
    void StartDetecting(bool holdClamp);
    bool CamerasOnline() const;
    bool CameraUsable(size_t camera) const;
    // Every camera is online (a judgement may still be running).
    bool CamerasReachable() const;
    // Never judged with half a model: true (clamp held, the screen says why) while a camera of
    // the mask is still training the detection.
    bool HoldForTraining(int detect, unsigned cameraMask);
    // A re-check that could not judge yet (a model training, a judgement running) is retried on
    // every tick until it judged.
    enum class HeldReCheck { None, Stage, Area };
    void HoldReCheck(HeldReCheck kind);
    void RetryHeldReCheck();
    // Judges the detection on the cameras of the mask at once on the pool; RunAlgorithm then
    // applies the verdicts in camera order. False (clamp held, the screen says why) when a
    // camera's model is still training or a judgement did not return in time.
    bool JudgeAhead(int detect, unsigned cameraMask);
    // True (clamp held, record written once, warning shown) while a judgement has not returned.
    void ReportOverrun(int passMs);
    bool HoldForBusyCamera();
    // True (clamp held, warning shown) when a camera is offline.
    bool HoldForLostCamera();
    void SuspendStage(int stage);
    void ReleaseHold();

    CycleIO& m_io;
    CycleScreen& m_screen;
    CycleServices& m_services;
    std::vector<CycleCamera*> m_cameras;
    CycleSettings m_settings;
    CycleSettings m_waitingSettings;
    std::function<void()> m_waitingCommit;
    bool m_settingsWaiting = false;

    RunState m_runState = RunState::Detecting;
    ScreenMode m_screenMode = ScreenMode::Normal;
    int m_currentDetection = 0;
    int m_shownDetection = 0;
    InputDebounce m_debounce;
    int m_forcedInput = kNone;
    int m_forcedDetection = -1;
    int m_manualRequest = 2;
    std::array<unsigned, 2> m_pendingMask{};
    std::array<int, 2> m_redetect{};
    bool m_redetectPending = false;
    int m_redetectDetection = 0;  // the detection the pending re-detection repeats
    unsigned m_ngGroups = 0;  // output groups (bit g) asked for by this cycle's product NG regions
    std::array<double, 2> m_remainingDelay{};
    int m_accumulatedDelay = 0;
    CyclePhase m_cyclePhase = CyclePhase::Waiting;
    bool m_doorTrigger = false;
    bool m_mouldSideLeft = true;
    std::array<CameraState, kMaxCameras> m_cameraState{};
    unsigned m_externalFrameMask = 0;
    int m_tickCount = 0;
    qint64 m_cycleTime = 0;
    qint64 m_lastCycleStart = 0;
    bool m_camerasUsable = true;
    unsigned m_suspendedStages = 0;
    unsigned m_staleFrames = 0;  // bit c: camera c was lost and has no new frame since
    QString m_heldWarning;
    bool m_boardLost = false;
    bool m_noInputWarningShown = false;
    bool m_saveTestImages = false;
    bool m_templateReloadRequest = false;
    int m_autoUpdateDetection = -1;
    bool m_areaAdjustActive = false;
    // The re-check under way was started by the door (or reset key) clearing an NG alarm.
    bool m_clearingByDoor = false;
    CycleLog m_log;
    std::array<qint64, 2> m_delayDue_ms{{-1, -1}};  // SteadyMs at which each stage's delay ends

    std::unique_ptr<JudgementPool> m_pool;
    PulseTimers m_pulses;
    CycleArchive m_archive;
    int m_judgementBoundMs = kJudgementBoundMs;
    unsigned m_busyReported = 0;     // bit c: camera c's late judgement is recorded
    bool m_overrunReported = false;  // a pass outlasted the shortest delay; reported once
    bool m_trainingWarningShown = false;
    // While a model trains for a held judgement it is looked at every kTrainingPollMs, so the
    // held stage is judged as soon as the model is in rather than at the next tick.
    static constexpr int kTrainingPollMs = 10;
    QTimer m_trainingPoll;
    int m_trainingDetect = 0;
    unsigned m_trainingCameras = 0;
    void PollTraining();
    // Stages whose delay ran out while a pass waited for its cameras (bit k): judged right after.
    unsigned m_dueAfterPass = 0;
    void JudgeDueStagesSoon();
    // The stage's delay is up: it is judged once the event loop is back (its timer still runs).
    void JudgeStageSoon(int stage);
    HeldReCheck m_heldReCheck = HeldReCheck::None;
    int m_heldReCheckDetection = 0;
    bool m_heldReCheckByDoor = false;
    QTimer m_runTimer;
    QTimer m_noInputTimer;
    std::array<QTimer, 2> m_delayTimer;
    QTimer m_showTimer;
};
