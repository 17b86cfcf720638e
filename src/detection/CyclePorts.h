#pragma once

#include <QString>
#include <QVector>
#include <functional>

#include "archive/ArchiveState.h"
#include "vision/DetectorSettings.h"

// What the detection cycle needs of the rest of the program, as small interfaces: the main
// window and the real rooms implement them, tests replace them with recording fakes.

// The IO board side (ControlPort). Outputs and inputs are 0-based here (n = signal - 1).
class CycleIO {
  public:
    virtual ~CycleIO() = default;
    virtual void SetOutput(int n, int active) = 0;
    virtual void PublishOutputs() = 0;
    virtual bool ReadInputEdge(int n) = 0;
    // How long ago the board reported the input word the last edge test read (ms; 0 when not
    // known): a debounce counts from that report, not from when the cycle got to it.
    virtual int InputReportAge_ms() { return 0; }
    virtual int ReadInput(int n) = 0;   // level of input n + 1
    virtual int ReadOutput(int n) = 0;  // physical bit of output n + 1
    virtual void ApplyInitialOutputs() = 0;
    virtual void FeedWatchdog() = 0;
    virtual void ClearDoorRelease() = 0;
    // The safety door has opened since the cycle started (the board released the alarm then).
    virtual bool DoorReleased() = 0;
    // False while the board gives no valid status replies (its inputs are stale), and once more
    // after an outage that ended before this was asked.
    virtual bool BoardOnline() = 0;
};

// One camera position as the cycle sees it: the frame, the detector, the templates and the
// result images of that camera.
class CycleCamera {
  public:
    virtual ~CycleCamera() = default;
    // Copies the newest frame into the acquisition buffer; true when a new frame came.
    virtual bool PullFrame() = 0;
    virtual bool Online() const = 0;
    virtual bool IsSimulated() const = 0;
    virtual void NextSimulatedFrame() = 0;
    virtual void WhiteBalanceOnce() = 0;
    // Prepares the detector for the detection and judges the acquisition buffer; fills the
    // region flags and measurements and the result record. True when the camera is OK.
    virtual bool Evaluate(int detect) = 0;
    // Readies the judgement of the detection on the GUI thread (training what changed, taking
    // the settings) and returns the work that judges the acquisition buffer. The work touches
    // only this camera's own detector and buffers, so the cameras of a pass run theirs at the
    // same time on worker threads; Evaluate then applies the result. Empty: Evaluate judges.
    virtual std::function<void()> PrepareJudgement(int /*detect*/) { return {}; }
    // Whether the detection's model is trained with what is committed now (a model trained in
    // the background meanwhile is swapped in first). When not, its training is started in the
    // background and the detection must not be judged yet.
    virtual bool ModelReady(int /*detect*/) { return true; }
    // The detector's settings, switched by the cycle together with its own.
    virtual void UseDetectorSettings(const DetectorSettings& /*settings*/) {}
    // Verdict OK, every region flag OK, every measurement 0.
    virtual void ResetResults() = 0;
    // Output groups (outN, 0..8) of the regions of the detection judged NG in the last pass.
    virtual QVector<int> NgOutputGroups(int detect) const = 0;
    virtual void SaveReTrainImage(int detect) = 0;
    virtual void SaveTestImage(int detect) = 0;
    virtual void Train(int detect) = 0;
    virtual void ClearIgnorePoints(int detect) = 0;
    virtual void KeepLastNgFrame(int detect) = 0;
    // Renders the OK or NG result image of the detection into its archive slot (captioned when
    // the safety door started the detection).
    virtual void RenderResultImage(int detect, bool ok, bool doorTriggered) = 0;
    // Captions the held image of the detection by how its alarm was cleared (ok picks the OK
    // image) and advances the state by NextArchiveState. False when the state takes none.
    virtual bool CaptionHeldImage(int detect, bool ok, ArchiveState* archiveState) = 0;
    virtual void StartAlarmBlink() = 0;
    virtual void Repaint() = 0;
};

// What the cycle asks of the screen.
class CycleScreen {
  public:
    virtual ~CycleScreen() = default;
    virtual void ShowWarning(const QString& text) = 0;
    virtual void HideWarning() = 0;
    // The layout follows the screen mode (0 normal, 1 result, 2 NG alarm, 3 area settings).
    virtual void ScreenModeChanged(int mode) = 0;
    // NG alarm layout, image picker on the NG source and the shown camera (-1: all cameras).
    virtual void ShowNgAlarm(int shownCamera) = 0;
    virtual void ReturnToNormal() = 0;
    virtual bool ParameterDialogShown() const = 0;
    virtual void HideParameterDialog() = 0;
    virtual bool AreaPageShown() const = 0;
    // The camera-order or IO-name dialog is open.
    virtual bool OtherDialogShown() const = 0;
    virtual void HideHelp() = 0;
    virtual void Warn(const QString& text) = 0;
    virtual void OpenAreaSettings() = 0;
    virtual void RefreshReports() = 0;
    virtual void Repaint() = 0;
    virtual bool ScreenOff() const = 0;
    virtual void WakeScreen() = 0;
    virtual void RestartScreenOffTimer(int ms) = 0;
};

// Records, statistics, archive and templates.
class CycleServices {
  public:
    virtual ~CycleServices() = default;
    virtual void InsertRecord(const QString& text) = 0;
    virtual void StatsDayRollover() = 0;
    virtual void StatsCycleStart() = 0;
    virtual void StatsCountResult(int camera, int detect, bool ok) = 0;
    // Hands the rendered images to the image-saving thread (under the archive lock).
    virtual void QueueArchive(int camera, int detect, bool ok, bool ng) = 0;
    virtual void ReadCounts() = 0;
    virtual void WriteCounts() = 0;
    virtual void DeleteAllTemplates() = 0;
    virtual void SaveSerialBinding() = 0;
};
