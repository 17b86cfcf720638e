#pragma once

#include <QByteArray>
#include <array>
#include <atomic>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "app/Limits.h"
#include "detection/CyclePorts.h"
#include "detection/ShownResult.h"
#include "roi/CameraRegionTable.h"
#include "vision/CameraDetector.h"
#include "vision/DetectorSettings.h"

class ArchiveSlots;
struct RestartCopies;
struct SystemParams;
class CameraStation;
class IgnorePoints;
class TemplateLibrary;
class ResultStore;

// One camera position as the detection cycle uses it: the station's frame, the detector, the
// template library and ignore points of every detection, the result images and the ring of the
// last three NG frames. Everything runs on the GUI thread.
class StationCycleCamera : public CycleCamera {
  public:
    static constexpr int kLastNgFrames = 3;
    using RecordSink = std::function<void(const QString&)>;
    // Receives what the camera's view shows, on the GUI thread, after every judgement (and an
    // empty result when the results are reset).
    using ResultSink = std::function<void(const ShownResult&)>;

    // results may be null (statistics off); record receives the region error texts. settings
    // are the detector's until the cycle switches to new ones (UseDetectorSettings); maxTemplates
    // is the start-up copy of the template count.
    StationCycleCamera(CameraStation& station, ArchiveSlots& archive, ResultStore* results,
                       RecordSink record, const DetectorSettings& settings, int maxTemplates);
    ~StationCycleCamera() override;

    // Loads templates and ignore points and starts the training of every detection.
    void TrainAll();
    // Starts the training of every detection whose committed regions, templates, ignore points or
    // training settings differ from what its model was trained with (a committed change on the
    // area page, a template taken or deleted, a parameter saved). Returns how many were started.
    // The models are trained on the pool and swapped in by ModelReady or Evaluate.
    int TrainChanged();
    // Swaps in the models trained in the background; returns how many.
    int SwapInTrained();
    // Whether a training of detection d runs or waits to be swapped in.
    bool TrainingPending(int detect) const { return m_training[size_t(detect)] != nullptr; }
    // Whether detection d's model was trained with what is committed now.
    bool TrainedWithCurrent(int detect) const;
    void DeleteAllTemplates();

    CameraStation& station() { return m_station; }
    CameraDetector& detector() { return *m_detector; }
    TemplateLibrary& templates(int detect) { return *m_templates[detect]; }
    IgnorePoints& ignorePoints() { return *m_ignore; }
    // The kept NG frames of a detection, newest first: age 0 is the last one kept (empty when
    // fewer than age + 1 were kept).
    const cv::Mat& lastNgFrame(int detect, int age) const;
    int lastNgCount(int detect) const;
    void setResultSink(ResultSink sink) { m_resultSink = std::move(sink); }
    // The last judgement as the view shows it (detection -1 when none since the reset).
    ShownResult shownResult() const;
    // Seconds the last judgement took (0 before the first one).
    double lastJudgement_s() const { return m_lastJudgement_s; }
    // The last judgement found a temperature region outside its limits (until the reset).
    bool temperatureAlarm() const { return m_temperatureAlarm; }

    // CycleCamera
    bool PullFrame() override;
    bool Online() const override;
    bool IsSimulated() const override;
    void NextSimulatedFrame() override;
    void WhiteBalanceOnce() override;
    bool Evaluate(int detect) override;
    std::function<void()> PrepareJudgement(int detect) override;
    void ResetResults() override;
    QVector<int> NgOutputGroups(int detect) const override;
    void SaveReTrainImage(int detect) override;
    void SaveTestImage(int detect) override;
    // Starts the training of the detection in the background.
    void Train(int detect) override;
    bool ModelReady(int detect) override;
    // Judges by these settings from now on; what the models are built from changed: retrains.
    void UseDetectorSettings(const DetectorSettings& settings) override;
    const DetectorSettings& detectorSettings() const { return m_settings; }
    // Trains now, on this thread. Only some training steps (CameraDetector::TrainStep bits), e.g.
    // the alignment models.
    void Train(int detect, int steps);
    void ClearIgnorePoints(int detect) override;
    void KeepLastNgFrame(int detect) override;
    void RenderResultImage(int detect, bool ok, bool doorTriggered) override;
    bool CaptionHeldImage(int detect, bool ok, ArchiveState* archiveState) override;
    void StartAlarmBlink() override;
    // Hands the last judgement to the result sink.
    void Repaint() override;

  private:
    // What a detection's model was trained with, to tell when the committed state moved on.
    struct TrainedWith {
        bool trained = false;
        quint64 templateRevision = 0;
        QByteArray ignorePoints;  // shares the buffer until one side changes
        DetectorSettings settings;
    };
    // A judgement readied by PrepareJudgement: what the worker needs, taken on the GUI thread.
    struct Judgement {
        int detect = -1;
        bool done = false;   // written by the worker, read after the pool's wait returned
        double seconds = 0;  // how long the judgement took, written by the worker with done
        DetectorSettings settings;
        CameraDetector::Context context;
    };
    // A model trained on the pool for one detection, waiting to be swapped in.
    struct Training {
        explicit Training(int camera) : regions(camera) {}
        std::unique_ptr<CameraDetector> detector;
        CameraRegionTable regions;  // holds the detection as it was committed
        TrainedWith with;
        std::atomic<bool> done{false};
    };
    void AddFoundPixels(ShownResult& shown, int detect, int region) const;
    cv::Mat AcquisitionFrame() const;
    void StartTraining(int detect);
    Judgement Ready(int detect);
    void Judge(Judgement& judgement);
    bool Apply(int detect);
    // The training steps detection d needs now (0: its model is current).
    int StepsNeeded(int detect) const;

    CameraStation& m_station;
    ArchiveSlots& m_archive;
    ResultStore* m_results;
    RecordSink m_record;
    ResultSink m_resultSink;
    DetectorSettings m_settings;
    std::unique_ptr<CameraDetector> m_detector;
    // The regions the detector judges by: detection d is copied from the committed table when d
    // is trained, so a model never meets regions it was not trained for.
    CameraRegionTable m_trainedRegions;
    std::array<TrainedWith, kMaxDetections> m_trainedWith;
    std::array<std::shared_ptr<Training>, kMaxDetections> m_training;
    std::unique_ptr<IgnorePoints> m_ignore;
    std::array<std::unique_ptr<TemplateLibrary>, kMaxDetections> m_templates;
    std::array<std::array<cv::Mat, kLastNgFrames>, kMaxDetections> m_lastNg;
    std::array<int, kMaxDetections> m_lastNgNext{};
    Judgement m_ahead;
    // A judgement runs on a worker: nothing else may touch the detector until it returns.
    std::atomic<bool> m_judging{false};
    std::array<bool, kMaxDetections> m_evaluated{};
    int m_lastEvaluated = -1;
    double m_lastJudgement_s = 0;
    bool m_temperatureAlarm = false;
};
