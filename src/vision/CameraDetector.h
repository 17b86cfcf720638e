#pragma once

#include <QDateTime>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "vision/DefectModel.h"
#include "vision/DetectionResult.h"
#include "vision/DetectorSettings.h"
#include "vision/FrameAligner.h"
#include "vision/SimilarityModel.h"

class CameraRegionTable;

// One camera's detection pipeline: trains per-detection masks and region models from the
// templates, aligns a new frame (Prepare) and judges it region by region (Evaluate). It keeps the
// frames it works on (corrected, aligned, grey) and the result image; results go back to the
// caller, which owns records, statistics and display. Everything per frame works on the regions'
// bounding rectangles only, with buffers allocated at training.
// The operation record of a region that could not be judged (camera and detection 0-based,
// shown from 1; code 255 empty region mask, 254 no detection mask or frame, 253 empty rectangle).
QString RegionErrorRecord(int cameraIndex, int detection, int code);

class CameraDetector {
  public:
    // Error codes of a region that cannot be evaluated.
    // kNotTrained: a defect or similarity region changed after its detection was trained; its
    // model was not built from the templates, so it cannot be judged.
    // kTemperatureUnreadable: the camera gave no temperature for the region (not decidable).
    // kRegionCountDamaged is the detection's own: its stored region count could not be read, so
    // regions may be missing.
    enum RegionError {
        kMaskEmpty = 255,
        kDetectionMaskEmpty = 254,
        kRectEmpty = 253,
        kNotTrained = 252,
        kTemperatureUnreadable = 251,
        kRegionCountDamaged = 250
    };
    enum TrainStep { kTrainRegistration = 1, kTrainPosition = 2, kTrainRegions = 4, kTrainAll = 7 };

    // Camera frames are width x height, 1 byte per pixel, or 4 (blue, green, red, 0) in colour.
    CameraDetector(int cameraIndex, int width, int height, bool colour);
    ~CameraDetector();
    CameraDetector(const CameraDetector&) = delete;
    CameraDetector& operator=(const CameraDetector&) = delete;

    // The committed region configuration (not owned; must outlive its use here).
    void SetConfiguration(const CameraRegionTable* configuration) { m_config = configuration; }
    const CameraRegionTable* configuration() const { return m_config; }
    // Motion and angle correction. The detector starts with its own MotionAligner; another
    // (not owned) replaces it, none means frames are judged unaligned.
    void SetAligner(FrameAligner* aligner) { m_aligner = aligner; }
    FrameAligner* aligner() const { return m_aligner; }
    // Milliseconds of a monotonic clock, for the once-a-minute alignment warnings (anchor not
    // found, anchor ambiguous, frame not registered).
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Trains detection d. `templates` are the detection's present templates in slot order (camera
    // frame format); `ignorePoints` is its W x H ignore-point buffer (non-zero = ignored; empty
    // = none).
    void Train(int d, const std::vector<cv::Mat>& templates, const cv::Mat& ignorePoints,
               const DetectorSettings& settings, int steps = kTrainAll);

    // Takes over detection d as `trained` trained it (masks, region models, alignment models),
    // so a model trained apart on another thread is swapped in whole. Both have the same camera
    // geometry and their configurations hold the same regions for d. False when the aligners
    // differ in kind: then nothing is taken.
    bool AdoptDetection(int d, CameraDetector& trained);

    // Brings `raw` into the detection's template geometry as the aligned frame (a copy: the
    // caller may refill its buffer). A frame of another size or type leaves the detection unable
    // to evaluate (error 254 for every region) until the next valid frame.
    void Prepare(int d, const cv::Mat& raw, const DetectorSettings& settings);

    struct Context {
        int cameraIndex = 0;
        QDateTime cycleStart;
        // Region temperature of (d, i) in degrees C for temperature-alarm regions; none when the
        // camera has no reading (the region is then not decidable: NG).
        std::function<std::optional<int>(int d, int i)> temperature;
    };
    // Judges the aligned frame of detection d. Writes the result image and returns the results
    // (valid until the next Evaluate of d).
    const DetectionResult& Evaluate(int d, const Context& context,
                                    const DetectorSettings& settings);

    // Parameter preview of region i on `source` (one-channel, W x H: the shown template, or the
    // grey frame for colour cameras). Clears the result image and writes the region's opened
    // image there; returns whether the function has a preview.
    bool PreviewRegion(int d, int i, const cv::Mat& source, const DetectorSettings& settings);

    const DetectionResult& result(int d) const;
    // What alignment did in the last Prepare of detection d.
    struct Alignment {
        bool registrationRan = false;
        bool registered = false;
        RegistrationOutcome registration;
        bool motionRan = false;
        MotionOutcome motion;
        cv::Rect anchorRect;  // the anchor in template (aligned-frame) coordinates
    };
    const Alignment& alignment(int d) const;
    const cv::Mat& resultImage() const { return m_result; }
    const cv::Mat& correctedFrame() const { return m_corrected; }
    const cv::Mat& alignedFrame() const { return m_aligned; }
    // Colour cameras: the working image of the last Evaluate. Evaluate converts only the
    // regions' rectangles; the rest is converted here on first use.
    const cv::Mat& greyFrame() const;
    const cv::Mat& detectionMask(int d) const;
    double templateNorm(int d) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool colour() const { return m_colour; }
    // Bytes of images and models this detector holds.
    size_t bytesHeld() const;

  private:
    struct RegionPlan {
        bool planned = false;
        bool modelBuilt = false;  // the defect or similarity model was built from the templates
        int function = -1;
        QRect shapeRect;  // as planned, to notice edits made without training
        bool hasShapeMask = false;
        cv::Rect rect;          // shapeRect clipped to the image
        cv::Mat regionMask;     // rect-sized shape mask
        cv::Mat effectiveMask;  // region mask AND detection mask
        bool effectiveFull = false;
        cv::Mat binary;  // scratch
        DefectModel defect;
        SimilarityModel similarity;
    };
    struct Detection {
        cv::Mat mask;  // W x H, 255 evaluated, 0 ignored; empty until trained
        double templateNorm = 0.0;
        bool frameValid = false;
        PositionSetup position;
        Alignment alignment;
        std::array<RegionPlan, 50> plans;
        DetectionResult result;
    };

    Detection& detection(int d);
    void PlanRegion(Detection& det, int d, int i);
    void TrainRegistrationStep(int d, const std::vector<cv::Mat>& templates, int margin);
    void TrainPositionStep(int d, const std::vector<cv::Mat>& templates,
                           const DetectorSettings& settings);
    const cv::Mat& Kernel(int size);
    void ClearResultImage();

    int m_camera;
    int m_width;
    int m_height;
    bool m_colour;
    const CameraRegionTable* m_config = nullptr;
    std::unique_ptr<FrameAligner> m_ownAligner;
    FrameAligner* m_aligner = nullptr;
    std::function<qint64()> m_clock;
    qint64 m_notFoundLogged = 0;  // clock of the last "anchor not found" warning; 0 never
    qint64 m_notRegisteredLogged = 0;
    qint64 m_ambiguousLogged = 0;
    std::array<std::unique_ptr<Detection>, 8> m_detections;
    cv::Mat m_corrected;
    cv::Mat m_aligned;
    mutable cv::Mat m_grey;
    mutable bool m_greyComplete = true;
    bool m_greyLuma = false;
    cv::Mat m_matched;
    cv::Mat m_result;
    std::vector<cv::Rect> m_dirty;  // result-image areas written since the last clear
    std::array<cv::Mat, 101> m_kernels;
    std::vector<std::vector<cv::Point>> m_contours;
};
