/*
 * Trains and judges the inspection regions of one camera, separately for each detection. Train
 * builds a detection's ignore mask, region plans and models, and hands the reference pictures to
 * the aligner. For a frame, Prepare must run before Evaluate with the same detection: it leaves
 * the aligned picture in m_aligned, which Evaluate cuts into regions, judges and turns into a
 * verdict, a record and a result image. The pictures are shared by all detections and overwritten
 * by the next one, while masks, plans and results are held per detection.
 */
#include "vision/CameraDetector.h"

#include <algorithm>
#include <chrono>

#include <QtDebug>

#include "app/TextCatalogue.h"
#include "roi/CameraRegionTable.h"
#include "vision/MotionAligner.h"
#include "vision/WorkingImage.h"

namespace {
cv::Rect ToCv(const QRect& r) {
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

// The central rectangle used when a detection has no anchor or registration region.
cv::Rect CentralRect(int width, int height) {
    return cv::Rect(width / 4, height / 4, 3 * width / 4, 3 * height / 4) &
           cv::Rect(0, 0, width, height);
}

// Lays a shape mask (sized like the shape's rectangle) over `target` at the shape's position,
// combining by `op`; the part outside the image is dropped.
template <typename Op>
void LayMask(cv::Mat& target, const QRect& shapeRect, const cv::Mat& shapeMask, Op op) {
    // A shape without a usable mask leaves the target as it was.
    if (shapeMask.empty() || shapeMask.type() != CV_8UC1) {
        return;
    }
    const cv::Rect placed(shapeRect.x(), shapeRect.y(), shapeMask.cols, shapeMask.rows);
    const cv::Rect inside = placed & cv::Rect(0, 0, target.cols, target.rows);
    if (inside.empty()) {
        return;
    }
    // Moves the visible part into the mask's own coordinates: a shape placed at x = -5 is read
    // from mask column 5.
    const cv::Mat src = shapeMask(inside - placed.tl());
    cv::Mat dst = target(inside);
    // Both are views, so `op` has to write into dst's existing pixels; a newly allocated dst would
    // not reach the target.
    op(src, dst);
}

// Functions whose plan needs a model that only Train builds; Evaluate reports kNotTrained for them
// without one.
bool IsTrainedModelCode(int code) {
    return code == kFuncDefect || code == kFuncSimilarity;
}

constexpr qint64 kAlignmentWarningMs = 60 * 1000;
constexpr int kMsgRegionError = 1065;

// A steady clock, so setting the system time neither silences the warnings nor releases them
// early.
qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True (and the time noted) when the last warning of its kind is a minute old or never was.
bool WarningDue(qint64& last, qint64 now) {
    // Zero means "never warned". After a warning at 5000 ms the next one is due from 65000 ms on.
    if (last != 0 && now - last < kAlignmentWarningMs) {
        return false;
    }
    // A clock reading of 0 is stored as 1, or it would look like "never warned".
    last = now == 0 ? 1 : now;
    return true;
}

}  // namespace

// Allocates the pictures at camera size up front, with negative sizes taken as 0. Only a colour
// camera gets m_grey here, since a grey camera is judged on m_aligned directly.
CameraDetector::CameraDetector(int cameraIndex, int width, int height, bool colour)
    : m_camera(cameraIndex),
      m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_colour(colour),
      m_ownAligner(std::make_unique<MotionAligner>()),
      m_aligner(m_ownAligner.get()),
      m_clock(SteadyMs) {
    const int frameType = colour ? CV_8UC4 : CV_8UC1;
    m_aligned = cv::Mat::zeros(m_height, m_width, frameType);
    m_result = cv::Mat::zeros(m_height, m_width, CV_8UC1);
    if (colour) {
        m_grey = cv::Mat::zeros(m_height, m_width, CV_8UC1);
    }
}

CameraDetector::~CameraDetector() = default;

// Creates the detection on first use. The index is not checked here, so callers must have done it.
// The outcomes are sized to kMaxRegions once, which lets the region loops index them directly.
CameraDetector::Detection& CameraDetector::detection(int d) {
    auto& slot = m_detections[static_cast<size_t>(d)];
    if (!slot) {
        slot = std::make_unique<Detection>();
        slot->result.regions.resize(kMaxRegions);
    }
    return *slot;
}

// Takes a detection's trained state over from another detector of the same size and colour,
// leaving that detector's slot empty. If the other has no such detection, this one's is dropped
// too.
bool CameraDetector::AdoptDetection(int d, CameraDetector& trained) {
    if (d < 0 || d >= kMaxDetections || trained.m_width != m_width ||
        trained.m_height != m_height || trained.m_colour != m_colour) {
        return false;
    }
    // Either both detectors have an aligner or neither. The aligner goes first because it can
    // refuse, and at that point this detector's own slot is still unchanged.
    if ((m_aligner == nullptr) != (trained.m_aligner == nullptr) ||
        (m_aligner && !m_aligner->AdoptDetection(d, *trained.m_aligner))) {
        return false;
    }
    m_detections[static_cast<size_t>(d)] = std::move(trained.m_detections[static_cast<size_t>(d)]);
    return true;
}

// A detection that was not created yet reads as a shared default, so asking for a result does not
// create one.
const DetectionResult& CameraDetector::result(int d) const {
    static const DetectionResult kNone;
    if (d < 0 || d >= kMaxDetections || !m_detections[static_cast<size_t>(d)]) {
        return kNone;
    }
    return m_detections[static_cast<size_t>(d)]->result;
}

const CameraDetector::Alignment& CameraDetector::alignment(int d) const {
    static const Alignment kNone;
    if (d < 0 || d >= kMaxDetections || !m_detections[static_cast<size_t>(d)]) {
        return kNone;
    }
    return m_detections[static_cast<size_t>(d)]->alignment;
}

// After a region by region conversion m_grey is current only inside the judged rectangles. The
// first request converts the whole picture, and later ones reuse it until Evaluate resets the
// flag.
const cv::Mat& CameraDetector::greyFrame() const {
    if (!m_greyComplete) {
        WorkingImageOf(m_aligned, m_greyLuma, m_grey);
        m_greyComplete = true;
    }
    return m_grey;
}

const cv::Mat& CameraDetector::detectionMask(int d) const {
    static const cv::Mat kNone;
    if (d < 0 || d >= kMaxDetections || !m_detections[static_cast<size_t>(d)]) {
        return kNone;
    }
    return m_detections[static_cast<size_t>(d)]->mask;
}

double CameraDetector::templateNorm(int d) const {
    if (d < 0 || d >= kMaxDetections || !m_detections[static_cast<size_t>(d)]) {
        return 0.0;
    }
    return m_detections[static_cast<size_t>(d)]->templateNorm;
}

// Kernels are built on first use and kept by size.
const cv::Mat& CameraDetector::Kernel(int size) {
    // Clamped before it serves as the index into the cache.
    size = ClampFilterSize(size);
    cv::Mat& k = m_kernels[static_cast<size_t>(size)];
    if (k.empty()) {
        k = EllipseKernel(size);
    }
    return k;
}

// Rebuilds a region's plan from the configuration: clipped rectangle, masks and work image. Any
// trained model in the old plan is lost, so a region that needs one cannot be judged until Train
// runs again.
void CameraDetector::PlanRegion(Detection& det, int d, int i) {
    RegionPlan& plan = det.plans[static_cast<size_t>(i)];
    plan = RegionPlan();
    plan.planned = true;
    const RoiShape* shape = m_config ? m_config->Region(d, i) : nullptr;
    // Kept with the shape's rectangle so that Evaluate and PreviewRegion can tell whether the
    // region was edited since.
    plan.function = m_config ? m_config->function[d][i] : -1;
    if (!shape) {
        return;
    }
    plan.shapeRect = shape->rect;
    const cv::Rect full = ToCv(shape->rect);
    // The part inside the image; shapeRect keeps the full rectangle for the comparison with the
    // configuration.
    plan.rect = full & cv::Rect(0, 0, m_width, m_height);
    if (full.width < 1 || full.height < 1) {
        return;
    }
    const cv::Mat shapeMask = shape->mask();
    plan.hasShapeMask = !shapeMask.empty();
    if (plan.rect.empty()) {
        return;
    }
    // The region mask over the clipped rectangle; a mask of an unexpected size covers what it
    // covers and leaves the rest out.
    plan.regionMask = cv::Mat::zeros(plan.rect.size(), CV_8UC1);
    if (plan.hasShapeMask && shapeMask.type() == CV_8UC1) {
        const cv::Rect placed(full.x, full.y, shapeMask.cols, shapeMask.rows);
        const cv::Rect inside = placed & plan.rect;
        if (!inside.empty()) {
            // Both sides are shifted to their own origin: for a shape at x = -10 and 50 wide, mask
            // columns 10 to 49 go to columns 0 to 39 of the region mask.
            shapeMask(inside - placed.tl()).copyTo(plan.regionMask(inside - plan.rect.tl()));
        }
    }
    // There is no detection mask until the regions have been trained once; the region mask then
    // counts alone.
    if (det.mask.empty()) {
        plan.effectiveMask = plan.regionMask.clone();
    } else {
        cv::bitwise_and(plan.regionMask, det.mask(plan.rect), plan.effectiveMask);
    }
    // When no pixel is masked out, Evaluate can skip the masking step.
    plan.effectiveFull =
        cv::countNonZero(plan.effectiveMask) == static_cast<int>(plan.effectiveMask.total());
    plan.binary = cv::Mat::zeros(plan.rect.size(), CV_8UC1);
}

// The bits in `steps` choose what is trained: registration, position, or the masks and models of
// the regions. The first two apply to grey cameras only and leave the region plans alone.
void CameraDetector::Train(int d, const std::vector<cv::Mat>& templates,
                           const cv::Mat& ignorePoints, const DetectorSettings& settings,
                           int steps) {
    if (d < 0 || d >= kMaxDetections) {
        return;
    }
    Detection& det = detection(d);
    // Only templates in the camera's frame format take part, at most "Temp number" of them.
    std::vector<cv::Mat> usable;
    const int frameType = m_colour ? CV_8UC4 : CV_8UC1;
    for (const cv::Mat& t : templates) {
        // At least one template is taken even if the setting is 0. Skipped pictures do not count
        // towards the limit, as only usable ones are in the list.
        if (static_cast<int>(usable.size()) >= std::max(1, settings.templateNumber)) {
            break;
        }
        if (t.rows == m_height && t.cols == m_width && t.type() == frameType) {
            usable.push_back(t);
        } else {
            qWarning() << "detector: camera" << m_camera << "detection" << d
                       << "skips a template of the wrong size or type";
        }
    }
    if ((steps & kTrainRegistration) && settings.angleCorrection && !m_colour) {
        TrainRegistrationStep(d, usable, settings.positionOffset);
    }
    if ((steps & kTrainPosition) && settings.motionCorrection && !m_colour) {
        TrainPositionStep(d, usable, settings);
    }
    if (!(steps & kTrainRegions)) {
        return;
    }

    // Detection mask: ignore points and ignore areas 0, everything else 255.
    cv::Mat ignored(m_height, m_width, CV_8UC1, cv::Scalar(0));
    if (ignorePoints.rows == m_height && ignorePoints.cols == m_width &&
        ignorePoints.type() == CV_8UC1) {
        // The comparison gives 255 for each nonzero pixel, so any nonzero value marks an ignore
        // point.
        cv::compare(ignorePoints, 0, ignored, cv::CMP_NE);
    }
    const int count = m_config ? std::clamp(m_config->roiCount[d], 0, kMaxRegions) : 0;
    // The stored count and the number of shapes can differ, so both limit the loop. Without a
    // configuration the count is 0 and m_config is not read.
    for (int i = 0; i < count && i < m_config->RegionCount(d); ++i) {
        const RoiShape* shape = m_config->Region(d, i);
        if (m_config->function[d][i] != kFuncIgnore || !shape) {
            continue;
        }
        // Added to the ignore points, so points painted inside the area's bounding rectangle
        // but outside its shape stay ignored.
        LayMask(ignored, shape->rect, shape->mask(),
                [](const cv::Mat& src, cv::Mat& dst) { cv::bitwise_or(dst, src, dst); });
    }
    // Has to be ready before the regions are planned below, because PlanRegion combines it with
    // each region's mask.
    cv::bitwise_not(ignored, det.mask);

    std::vector<cv::Mat> working;
    working.reserve(usable.size());
    for (const cv::Mat& t : usable) {
        cv::Mat buffer;
        // Cloned so that the working images have pixels of their own, apart from the caller's
        // templates and the local buffer.
        working.push_back(WorkingImageOf(t, settings.grayChannel, buffer).clone());
    }
    // The norm of the last template, also when no region model needs the templates, so that
    // brightness matching never scales a frame to a norm of 0.
    if (!working.empty()) {
        det.templateNorm = ImageNorm(working.back());
    }

    for (int i = 0; i < kMaxRegions; ++i) {
        // Plans beyond the configured count are emptied, which also frees their models and masks.
        if (i >= count) {
            det.plans[static_cast<size_t>(i)] = RegionPlan();
            continue;
        }
        PlanRegion(det, d, i);
        RegionPlan& plan = det.plans[static_cast<size_t>(i)];
        // Threshold functions need only the plan, and a region wholly outside the image has no
        // pixels to learn.
        if (!IsTrainedModelCode(plan.function) || plan.rect.empty()) {
            continue;
        }
        if (plan.function == kFuncDefect) {
            plan.defect.Reset();
            // The model has the size of the clipped rectangle, so templates here and frames in
            // Evaluate must be cut with that same rectangle.
            plan.defect.Initialise(plan.rect.width, plan.rect.height, plan.effectiveMask);
            for (const cv::Mat& t : working) {
                plan.defect.AddTemplate(t(plan.rect));
            }
            plan.defect.Finish(m_config->paramB[d][i], settings.amplify, 100, 150);
            // Set even if there was no usable template; Evaluate therefore also asks the defect
            // model itself whether it is trained.
            plan.modelBuilt = true;
        } else {
            plan.similarity.Reset();
            plan.similarity.Initialise(plan.rect.width, plan.rect.height, plan.effectiveMask);
            for (const cv::Mat& t : working) {
                plan.similarity.AddTemplate(t(plan.rect));
            }
            plan.similarity.Finish();
            plan.modelBuilt = true;
        }
    }
}

// Builds the mask that says where the picture is compared for registration, from the angle
// correction regions, and passes it on with the first template.
void CameraDetector::TrainRegistrationStep(int d, const std::vector<cv::Mat>& templates,
                                           int margin) {
    cv::Mat mask = cv::Mat::zeros(m_height, m_width, CV_8UC1);
    bool lastEmpty = true;
    const int count = m_config ? std::clamp(m_config->roiCount[d], 0, kMaxRegions) : 0;
    for (int i = 0; i < count && i < m_config->RegionCount(d); ++i) {
        const RoiShape* shape = m_config->Region(d, i);
        if (m_config->function[d][i] != kFuncAngleCorrection || !shape) {
            continue;
        }
        // Copied, not merged: where the rectangles of two shapes overlap, the later shape decides,
        // its zeros included.
        LayMask(mask, shape->rect, shape->mask(),
                [](const cv::Mat& src, cv::Mat& dst) { src.copyTo(dst); });
        lastEmpty = shape->rect.width() < 1 || shape->rect.height() < 1;
    }
    // Without such a region, or when the last one has no size, what was drawn is discarded for the
    // default rectangle.
    if (lastEmpty) {
        mask.setTo(0);
        mask(CentralRect(m_width, m_height)).setTo(255);
    }
    if (m_aligner) {
        // Without a template the previous reference goes: it belongs to a deleted picture.
        m_aligner->TrainRegistration(d, templates.empty() ? cv::Mat() : templates.front(), mask,
                                     margin);
    }
}

// Works out where the anchor is, how far and how much it may turn or move, and passes this to the
// aligner with the first template.
void CameraDetector::TrainPositionStep(int d, const std::vector<cv::Mat>& templates,
                                       const DetectorSettings& settings) {
    Detection& det = detection(d);
    PositionSetup setup;
    const RoiShape* first = nullptr;
    const RoiShape* last = nullptr;
    const int count = m_config ? std::clamp(m_config->roiCount[d], 0, kMaxRegions) : 0;
    for (int i = 0; i < count && i < m_config->RegionCount(d); ++i) {
        const RoiShape* shape = m_config->Region(d, i);
        if (m_config->function[d][i] != kFuncPosition || !shape) {
            continue;
        }
        // With several position regions the first gives the least match and the mask, the last
        // gives the rectangle. AnchorCheck::Train uses a mask only if it has exactly the anchor's
        // size.
        if (!first) {
            first = shape;
            setup.leastMatch = m_config->paramA[d][i];
        }
        last = shape;
    }
    const cv::Rect lastRect =
        last ? (ToCv(last->rect) & cv::Rect(0, 0, m_width, m_height)) : cv::Rect();
    if (!first || lastRect.empty()) {
        setup.anchorRect = CentralRect(m_width, m_height);
        setup.anchorMask = cv::Mat(setup.anchorRect.size(), CV_8UC1, cv::Scalar(255));
        setup.leastMatch = 5;
    } else {
        setup.anchorRect = lastRect;
        setup.anchorMask = first->mask();
    }
    setup.centre = cv::Point(setup.anchorRect.x + setup.anchorRect.width / 2,
                             setup.anchorRect.y + setup.anchorRect.height / 2);
    setup.angleRange =
        (settings.rotationAngle >= 1 && settings.rotationAngle <= 180) ? settings.rotationAngle : 0;
    const int offset = settings.positionOffset;
    // The window is the anchor grown by the allowed offset on every side. An anchor at x = 100, 50
    // wide, with an offset of 20 gives x = 80 and width 90, so it can shift by 20 either way
    // unless the image edge cuts the window.
    const cv::Rect grown(setup.anchorRect.x - offset, setup.anchorRect.y - offset,
                         setup.anchorRect.width + 2 * offset, setup.anchorRect.height + 2 * offset);
    setup.searchWindow = grown & cv::Rect(0, 0, m_width, m_height);
    if (setup.searchWindow.empty()) {
        setup.searchWindow = cv::Rect();
    }
    // Kept for Prepare, which reports the anchor rectangle with each alignment.
    det.position = setup;
    if (m_aligner) {
        const bool usable = !templates.empty() && !setup.anchorRect.empty();
        m_aligner->TrainPosition(d, usable ? templates.front() : cv::Mat(), setup);
    }
}

// Brings a raw frame into m_aligned in two stages: registration fills m_corrected, then the motion
// correction fills m_aligned. A stage that is off or fails passes its input on as a copy. A frame
// of the wrong format leaves m_aligned as it was, and frameValid makes Evaluate refuse to judge
// it.
void CameraDetector::Prepare(int d, const cv::Mat& raw, const DetectorSettings& settings) {
    if (d < 0 || d >= kMaxDetections) {
        return;
    }
    Detection& det = detection(d);
    // Reset first, so a refused frame does not show the alignment of the one before.
    det.alignment = Alignment();
    det.frameValid =
        raw.rows == m_height && raw.cols == m_width && raw.type() == (m_colour ? CV_8UC4 : CV_8UC1);
    if (!det.frameValid) {
        qWarning() << "detector: camera" << m_camera << "got a frame of" << raw.cols << "x"
                   << raw.rows << "type" << raw.type() << "instead of" << m_width << "x"
                   << m_height;
        return;
    }
    const bool registers = settings.angleCorrection && !m_colour && m_aligner;
    const bool moves =
        settings.motionCorrection && !m_colour && m_aligner && m_aligner->PositionReady(d);
    if (!registers && !moves) {
        // Nothing to align: one copy, the corrected frame is the aligned one.
        raw.copyTo(m_aligned);
        // This shares the pixels and copies nothing; the two names mean one picture until the next
        // frame that is aligned.
        m_corrected = m_aligned;
        return;
    }
    // Undoes that sharing. Otherwise the registration would write into the very picture the motion
    // correction later uses as its output.
    if (m_corrected.data == m_aligned.data) {
        m_corrected = cv::Mat();
    }
    Alignment& report = det.alignment;
    report.registrationRan = registers;
    report.registered = registers && m_aligner->Register(d, raw, m_corrected, report.registration);
    if (!report.registered) {
        raw.copyTo(m_corrected);
        // WarningDue notes the time when it returns true, so it has to come last, after it is
        // certain that there is something to warn about.
        if (registers && WarningDue(m_notRegisteredLogged, m_clock())) {
            qWarning() << "detector: camera" << m_camera << "detection" << d
                       << "frame not registered to its template; judged without angle "
                          "correction";
        }
    }
    report.motionRan = moves;
    report.anchorRect = det.position.anchorRect;
    if (moves && m_aligner->CorrectMotion(d, m_corrected, m_aligned, report.motion)) {
        return;
    }
    // No move was made, so the frame is judged where the registration left it.
    m_corrected.copyTo(m_aligned);
    const MotionOutcome& m = report.motion;
    // Each kind of warning has its own time, so one does not hold back another. An anchor that was
    // found and is not ambiguous gives no warning, even if the frame was not moved.
    if (moves && !m.found && WarningDue(m_notFoundLogged, m_clock())) {
        qWarning() << "detector: camera" << m_camera << "detection" << d
                   << "anchor not found (score" << m.score << "); judged unaligned";
    } else if (moves && m.ambiguous && WarningDue(m_ambiguousLogged, m_clock())) {
        qWarning().nospace() << "detector: camera " << m_camera << " detection " << d
                             << " anchor ambiguous: shifts (" << m.best.offset.x << ", "
                             << m.best.offset.y << ") and (" << m.rival.offset.x << ", "
                             << m.rival.offset.y << ") match it alike (" << m.best.match << ", "
                             << m.rival.match << "); judged unaligned";
    }
}

// Erases only the rectangles written since the last clearing, which is cheaper than the whole
// image. This relies on whoever draws into m_result adding the rectangle to m_dirty.
void CameraDetector::ClearResultImage() {
    for (const cv::Rect& r : m_dirty) {
        m_result(r).setTo(0);
    }
    m_dirty.clear();
}

// Judges the picture Prepare left behind, region by region. The verdict starts at 1 and a failed
// region or an error sets it to 0; nothing sets it back. The returned result is overwritten by the
// next call for the same detection.
const DetectionResult& CameraDetector::Evaluate(int d, const Context& context,
                                                const DetectorSettings& settings) {
    static const DetectionResult kNone;
    if (d < 0 || d >= kMaxDetections) {
        return kNone;
    }
    Detection& det = detection(d);
    DetectionResult& res = det.result;
    res.verdict = 1;
    for (RegionOutcome& o : res.regions) {
        o.ok = 1;
    }
    res.errorRecords.clear();
    res.hasRecord = false;
    DetectionRecord& record = res.record;
    record.camera = context.cameraIndex;
    record.detection = d;
    record.cycleStart = context.cycleStart;
    record.detectionStart = QDateTime::currentDateTime();
    record.details.clear();
    record.results.clear();

    const cv::Mat* working = &m_aligned;
    // Colour frames are converted region by region (only what is judged), unless brightness
    // matching needs the norm of the whole working image.
    const bool convertPerRegion = m_colour && !settings.matchTemplateBrightness;
    if (m_colour) {
        // Remembered so that greyFrame can later complete the picture with the same conversion.
        m_greyLuma = settings.grayChannel;
        m_greyComplete = !convertPerRegion;
        working = convertPerRegion ? &m_grey : &WorkingImageOf(m_aligned, m_greyLuma, m_grey);
    }
    if (settings.matchTemplateBrightness) {
        // Written to a picture of its own, so the aligned frame keeps its brightness.
        MatchBrightness(*working, det.templateNorm, m_matched);
        working = &m_matched;
    }
    // The result image is shared, so from here on it shows this detection only.
    ClearResultImage();

    // A damaged count fails the detection, but the regions that are there are still judged.
    if (m_config && m_config->IsCountDamaged(d)) {
        res.verdict = 0;
        res.errorRecords << RegionErrorRecord(context.cameraIndex, d, kRegionCountDamaged);
    }
    const int count = m_config ? std::clamp(m_config->roiCount[d], 0, kMaxRegions) : 0;
    for (int i = 0; i < count; ++i) {
        RegionOutcome& out = res.regions[static_cast<size_t>(i)];
        out.error = 0;
        const int code = m_config->function[d][i];
        // A region loaded from a row that could not be read has no mask to judge.
        const bool unreadable = m_config->IsUnreadable(d, i);
        // These regions serve masking and alignment and have nothing to judge, so they stay ok. An
        // unreadable one goes on to be reported as an error.
        if (!unreadable &&
            (code == kFuncIgnore || code == kFuncPosition || code == kFuncAngleCorrection)) {
            out.value = 0;
            out.blobCount = 0;
            continue;
        }
        const RoiShape* shape = m_config->Region(d, i);
        RegionPlan& plan = det.plans[static_cast<size_t>(i)];
        if (!plan.planned || plan.function != code || !shape || plan.shapeRect != shape->rect) {
            // Edited since training: fresh masks, and a region that needs a model has none.
            PlanRegion(det, d, i);
        }
        const bool untrained = IsTrainedModelCode(code) && !plan.modelBuilt;
        const QRect& R = plan.shapeRect;
        int error = 0;
        // The order decides which error is reported. A shape of zero size passes the first test
        // and ends as kRectEmpty, and a missing model is named only when everything else is in
        // place.
        if (!shape || unreadable || (R.width() >= 1 && R.height() >= 1 && !plan.hasShapeMask)) {
            error = kMaskEmpty;
        } else if (det.mask.empty() || !det.frameValid) {
            error = kDetectionMaskEmpty;
        } else if (R.width() < 1 || R.height() < 1 || plan.rect.empty()) {
            error = kRectEmpty;
        } else if (untrained) {
            error = kNotTrained;
        }
        if (error) {
            // An error fails the detection through the verdict. The region's own `ok` stays 1 and
            // the record gets no entry, so the error code is what tells it apart.
            res.verdict = 0;
            out.error = error;
            out.value = 0;
            out.blobCount = 0;
            res.errorRecords << RegionErrorRecord(context.cameraIndex, d, error);
            continue;
        }

        const int paramA = m_config->paramA[d][i];
        const int paramB = m_config->paramB[d][i];
        const int paramC = m_config->paramC[d][i];
        if (convertPerRegion && code != kFuncTemperature) {
            // A view into m_grey that already has the right size and type, so the conversion fills
            // m_grey itself, which `working` points to here.
            cv::Mat grey = m_grey(plan.rect);
            WorkingImageOf(m_aligned(plan.rect), m_greyLuma, grey);
        }
        const cv::Mat image = (*working)(plan.rect);
        // Also a view: what is written to the crop appears in m_result.
        cv::Mat resultCrop = m_result(plan.rect);
        bool ok = true;

        if (code == kFuncTemperature) {
            const std::optional<int> reading =
                context.temperature ? context.temperature(d, i) : std::nullopt;
            if (!reading) {
                // No reading is not a temperature: the region cannot be decided.
                res.verdict = 0;
                out.error = kTemperatureUnreadable;
                out.value = 0;
                out.blobCount = 0;
                res.errorRecords << RegionErrorRecord(context.cameraIndex, d,
                                                      kTemperatureUnreadable);
                continue;
            }
            const int t = *reading;
            const int low = TemperatureLow(paramB);
            const int high = TemperatureLow(paramC);
            out.value = t;
            out.blobCount = 0;
            // The limits count as inside and may come in either order: 80 and 20 accept 20 to 80.
            ok = t >= std::min(low, high) && t <= std::max(low, high);
            out.ok = ok ? 1 : 0;
            if (!ok) {
                res.verdict = 0;
            }
            record.details.push_back({kFuncTemperature, t, low, high, paramA & 0xFFFF});
            record.results.push_back(out.ok);
            continue;
        }

        // Noted before anything is drawn, so the next clearing finds the rectangle. Temperature
        // regions do not get here, as they draw nothing.
        m_dirty.push_back(plan.rect);
        int filterSize = 1;
        bool binaryEmpty = false;
        if (code == kFuncDefect) {
            // With displayAllParameters the region's own value counts, otherwise the common
            // setting; the alarm area below follows the same switch.
            filterSize = settings.displayAllParameters ? paramA : settings.filterSize;
            if (plan.defect.trained()) {
                plan.defect.Evaluate(image, plan.binary);
            } else {
                // Without a trained model there is no picture to measure, and the result crop is
                // blanked.
                binaryEmpty = true;
            }
        } else if (code == kFuncSimilarity) {
            const double score = plan.similarity.Score(image);
            // The fraction is cut off before the comparison: a score of 79.9 becomes 79 and fails
            // a limit of 80.
            out.value = static_cast<int>(score);
            binaryEmpty = true;
        } else if (code == kFuncNotAssignable) {
            binaryEmpty = true;
        } else {
            // Threshold functions; codes above 10 threshold like a white spot area.
            const SpotSettings spot = SpotSettingsFor(code, paramA, paramB, settings.minSpot);
            ThresholdInRange(image, spot.lower, spot.upper, plan.binary);
            // Masked before the closing, so pixels in range but outside the mask cannot join spots
            // inside it.
            if (!plan.effectiveFull) {
                cv::bitwise_and(plan.binary, plan.effectiveMask, plan.binary);
            }
            filterSize = spot.filterSize;
            if (spot.close) {
                CloseBinary(plan.binary, Kernel(filterSize));
            }
        }

        BlobMeasure blobs;
        if (binaryEmpty) {
            resultCrop.setTo(0);
        } else {
            // The opened picture is both shown and measured, so the numbers agree with what the
            // result image displays.
            OpenBinary(plan.binary, Kernel(filterSize), resultCrop);
            blobs = MeasureBlobs(resultCrop, plan.rect.tl(), out.boxes.data(), kMaxBlobBoxes,
                                 m_contours);
        }
        out.blobCount = blobs.boxCount;
        // For the similarity function the value already holds the score and must not be replaced
        // by an area.
        if (code != kFuncSimilarity) {
            out.value = blobs.area;
        }

        // Stays empty for the similarity, count and area functions, but is added all the same.
        std::vector<int> detail;
        switch (code) {
            case kFuncSpot:
                ok = SpotIsOk(code, out.value, paramB, paramC);
                detail = {kFuncSpot, out.value,           paramB,
                          paramC,    SpotMinGray(paramA), SpotMaxGray(paramA)};
                break;
            case kFuncSimilarity:
                ok = out.value >= paramB;
                break;
            case kFuncWhiteCount:
                // Here the value is the number of blobs, replacing the area set above.
                out.value = out.blobCount;
                ok = out.value <= paramC;
                break;
            case kFuncBlackArea:
            case kFuncWhiteArea:
                ok = out.value <= paramC;
                break;
            default: {
                // Defect detection, not assignable and unknown codes.
                const int alarmArea = settings.displayAllParameters ? paramC : settings.alarmArea;
                // templateIsNgImage turns the test round. With an alarm area of 50, a value of 51
                // normally fails; with the setting on, 49 fails. Exactly 50 passes both ways.
                ok = settings.templateIsNgImage ? !(out.value < alarmArea)
                                                : !(out.value > alarmArea);
                detail = {code, out.value, paramB, alarmArea, paramA};
                break;
            }
        }
        out.ok = ok ? 1 : 0;
        if (!ok) {
            res.verdict = 0;
        }
        // One entry goes into each list per judged region, so the same index in details and
        // results means the same region.
        record.details.push_back(std::move(detail));
        record.results.push_back(out.ok);
    }
    record.verdict = res.verdict;
    // False when every region was skipped or ended in an error.
    res.hasRecord = !record.details.empty() || !record.results.empty();
    return res;
}

// Shows what one region's threshold settings pick out of a grey picture of camera size, without
// touching the verdict or the record. Returns false, with the result image blank, when there is
// nothing to show.
bool CameraDetector::PreviewRegion(int d, int i, const cv::Mat& source,
                                   const DetectorSettings& settings) {
    m_result.setTo(0);
    m_dirty.clear();
    if (d < 0 || d >= kMaxDetections || i < 0 || i >= kMaxRegions || !m_config ||
        i >= std::clamp(m_config->roiCount[d], 0, kMaxRegions)) {
        return false;
    }
    Detection& det = detection(d);
    RegionOutcome& out = det.result.regions[static_cast<size_t>(i)];
    out.value = 0;
    out.blobCount = 0;
    const int code = m_config->function[d][i];
    const RoiShape* shape = m_config->Region(d, i);
    RegionPlan& plan = det.plans[static_cast<size_t>(i)];
    // The same test as in Evaluate. Planning an edited region anew also drops its trained model.
    if (!plan.planned || plan.function != code || !shape || plan.shapeRect != shape->rect) {
        PlanRegion(det, d, i);
    }
    if (plan.rect.empty() || source.rows != m_height || source.cols != m_width ||
        source.type() != CV_8UC1) {
        return false;
    }
    const SpotPreview preview =
        PreviewSpot(source(plan.rect), plan.effectiveMask, code, m_config->paramA[d][i],
                    m_config->paramB[d][i], settings.minSpot);
    if (preview.shown) {
        // The region is noted as dirty as well, so the next Evaluate removes the preview.
        preview.opened.copyTo(m_result(plan.rect));
        m_dirty.push_back(plan.rect);
        out.value = preview.value;
    }
    return preview.shown;
}

// Adds up the pictures, masks and region models. The kernels and the aligner's own data are not
// counted.
size_t CameraDetector::bytesHeld() const {
    auto bytes = [](const cv::Mat& m) { return m.total() * m.elemSize(); };
    size_t total = bytes(m_aligned) + bytes(m_result) + bytes(m_grey) + bytes(m_matched);
    // After a frame without alignment both share one buffer, which must not be counted twice.
    if (m_corrected.data != m_aligned.data) {
        total += bytes(m_corrected);
    }
    for (const auto& det : m_detections) {
        if (!det) {
            continue;
        }
        total += bytes(det->mask) + det->result.regions.size() * sizeof(RegionOutcome);
        for (const RegionPlan& p : det->plans) {
            total += bytes(p.regionMask) + bytes(p.effectiveMask) + bytes(p.binary) +
                     p.defect.bytesHeld() + p.similarity.bytesHeld();
        }
    }
    return total;
}

// Indexes count from 0 and the message from 1: camera 0, detection 2 is shown as 1 and 3.
QString RegionErrorRecord(int cameraIndex, int detection, int code) {
    return UiText(kMsgRegionError).arg(cameraIndex + 1).arg(detection + 1).arg(code);
}
