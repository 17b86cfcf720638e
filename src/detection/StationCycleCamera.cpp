/*
 * Judges the station's current frame and keeps the detector's models in step with the committed
 * regions, templates, ignore points and settings. Background training works on its own detector
 * and copies in the global pool; SwapInTrained later moves a finished model into the live
 * detector. A judgement passes through Ready, which gathers its inputs, Judge, which runs the
 * detector, and Apply, which publishes the outcome. PrepareJudgement hands the Judge step to a
 * worker and Evaluate picks up its result. While m_judging is set, the live detector is neither
 * trained nor swapped.
 */
#include "detection/StationCycleCamera.h"

#include <algorithm>
#include <map>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include "app/AppGlobals.h"
#include "app/WorkDirLayout.h"
#include "archive/ArchiveSlots.h"
#include "archive/BmpFile.h"
#include "archive/ResultImage.h"
#include "archive/TemplateLibrary.h"
#include "camera/CameraStation.h"
#include "roi/IgnorePoints.h"
#include "roi/RoiShape.h"
#include "stats/ResultRecord.h"
#include "stats/ResultStore.h"
#include "vision/CameraDetector.h"
#include "vision/DetectorSettings.h"
#include "vision/MaskOverlay.h"

namespace {

// Settings the region models are built from.
bool SameRegionTraining(const DetectorSettings& a, const DetectorSettings& b) {
    // A difference in one of these makes StepsNeeded ask for a full training.
    return a.templateNumber == b.templateNumber && a.grayChannel == b.grayChannel &&
           a.amplify == b.amplify && a.colourCamera == b.colourCamera;
}

// Settings the alignment models are built from.
bool SameAlignmentTraining(const DetectorSettings& a, const DetectorSettings& b) {
    // A difference here alone asks only for the alignment steps. Train copies the same four fields
    // after such a run, so both lists must stay equal: a field compared here but not copied there
    // would leave the detection outdated after each alignment-only training.
    return a.angleCorrection == b.angleCorrection && a.motionCorrection == b.motionCorrection &&
           a.rotationAngle == b.rotationAngle && a.positionOffset == b.positionOffset;
}

}  // namespace

// Starts no training and calls no Load; TrainAll does both. The station, the archive and the
// result store are referenced, not owned, so they must outlive this object.
StationCycleCamera::StationCycleCamera(CameraStation& station, ArchiveSlots& archive,
                                       ResultStore* results, RecordSink record,
                                       const DetectorSettings& settings, int maxTemplates)
    : m_station(station),
      m_archive(archive),
      m_results(results),
      m_record(std::move(record)),
      m_settings(settings),
      m_trainedRegions(station.position()) {
    const int c = station.position();
    const int w = station.imageWidth();
    const int h = station.imageHeight();
    m_detector = std::make_unique<CameraDetector>(c, w, h, station.colour());
    // The detector gets the address of the trained table, not of the committed one, so an edit on
    // the station does not reach it before a training or a swap.
    m_detector->SetConfiguration(&m_trainedRegions);
    m_ignore = std::make_unique<IgnorePoints>(c, w, h);
    for (int d = 0; d < kMaxDetections; ++d) {
        m_templates[d] = std::make_unique<TemplateLibrary>(c, d, w, h, station.colour(),
                                                           std::max(1, maxTemplates));
    }
}

// Background trainings are not waited for: the pool task shares ownership of its Training, holds
// its own template copies and does not use this object.
StationCycleCamera::~StationCycleCamera() {
    // A judgement that never returned still works on this camera's detector.
    if (m_judging) {
        qWarning() << "camera" << m_station.position() + 1 << "waits for its judgement to end";
        // Only the function returned by PrepareJudgement clears m_judging, so whoever takes that
        // function must run it or this loop does not end.
        while (m_judging) {
            QThread::msleep(5);
        }
    }
}

// Wraps the station's buffer without copying it, so the Mat follows whatever the buffer holds
// next. Treat it as read-only, and copy the pixels to keep them, as KeepLastNgFrame does.
cv::Mat StationCycleCamera::AcquisitionFrame() const {
    const int type = m_station.colour() ? CV_8UC4 : CV_8UC1;
    return cv::Mat(m_station.imageHeight(), m_station.imageWidth(), type,
                   const_cast<uchar*>(m_station.acquisitionBuffer()));
}

void StationCycleCamera::TrainAll() {
    for (int d = 0; d < kMaxDetections; ++d) {
        // Both loads must come before StartTraining, which captures the template revision, the
        // slots and the ignore buffer as they are at that moment.
        m_templates[d]->Load();
        m_ignore->Load(d);
        StartTraining(d);
    }
}

void StationCycleCamera::StartTraining(int detect) {
    const std::shared_ptr<Training>& running = m_training[size_t(detect)];
    // A finished training that was not swapped in yet does not block a new one; it is replaced
    // below and its model is dropped.
    if (running && !running->done) {
        return;  // once it is in, StepsNeeded tells whether the committed state moved on since
    }
    const int c = m_station.position();
    auto training = std::make_shared<Training>(c);
    training->regions.AssignDetection(m_station.committed, detect);
    TrainedWith& with = training->with;
    // The inputs are noted when the training starts, not when it ends. If the regions, templates
    // or settings change meanwhile, the adopted model still compares as outdated and StepsNeeded
    // asks for another run.
    with.trained = true;
    with.templateRevision = m_templates[size_t(detect)]->revision();
    with.ignorePoints = m_ignore->buffer(detect);  // shared; a later edit detaches its own copy
    with.settings = m_settings;
    // The slots may be refilled in place while the pool trains: it gets copies.
    std::vector<cv::Mat> templates;
    for (int slot : m_templates[size_t(detect)]->PresentSlots()) {
        templates.push_back(m_templates[size_t(detect)]->slot(slot).clone());
    }
    training->detector = std::make_unique<CameraDetector>(
        c, m_station.imageWidth(), m_station.imageHeight(), m_station.colour());
    // The table lives inside the heap-allocated Training, so its address stays valid while the
    // shared_ptr is copied into the task and moved into m_training.
    training->detector->SetConfiguration(&training->regions);
    const int w = m_station.imageWidth();
    const int h = m_station.imageHeight();
    QThreadPool::globalInstance()->start([training, templates, detect, w, h] {
        const QByteArray& ignore = training->with.ignorePoints;
        cv::Mat ignoreMat;
        // A buffer of any other length leaves ignoreMat empty, so the Mat cannot reach past its
        // end. A 640 x 480 image needs 307200 bytes.
        if (ignore.size() == w * h) {
            ignoreMat = cv::Mat(h, w, CV_8UC1, const_cast<char*>(ignore.constData()));
        }
        training->detector->Train(detect, templates, ignoreMat, training->with.settings);
        // Must stay the last step: done is atomic, so a thread that reads true also sees the
        // finished model.
        training->done = true;
    });
    m_training[size_t(detect)] = std::move(training);
}

int StationCycleCamera::SwapInTrained() {
    // The trainings stay where they are and a later call adopts them.
    if (m_judging) {
        return 0;
    }
    int swapped = 0;
    for (int d = 0; d < kMaxDetections; ++d) {
        std::shared_ptr<Training>& training = m_training[size_t(d)];
        if (!training || !training->done) {
            continue;
        }
        // Model, regions and training notes change together, so results are read against the table
        // they were judged by. Clearing m_evaluated hides the old model's result until the next
        // Apply.
        if (m_detector->AdoptDetection(d, *training->detector)) {
            m_trainedRegions.AssignDetection(training->regions, d);
            m_trainedWith[size_t(d)] = training->with;
            m_evaluated[size_t(d)] = false;
            ++swapped;
        }
        // Released even when the detector did not adopt it; m_trainedWith then still describes the
        // old model.
        training.reset();
    }
    return swapped;
}

void StationCycleCamera::UseDetectorSettings(const DetectorSettings& settings) {
    const bool retrain =
        !SameRegionTraining(m_settings, settings) || !SameAlignmentTraining(m_settings, settings);
    // Must precede TrainChanged, because StepsNeeded and StartTraining read m_settings. Other
    // settings need no training: Ready copies them into the next judgement, while one already
    // prepared keeps its own copy.
    m_settings = settings;
    if (retrain) {
        TrainChanged();
    }
}

// Does not wait for a training: false means one was started or is still running, and the caller
// has to ask again.
bool StationCycleCamera::ModelReady(int detect) {
    SwapInTrained();
    if (StepsNeeded(detect) == 0) {
        return true;
    }
    StartTraining(detect);
    return false;
}

void StationCycleCamera::DeleteAllTemplates() {
    for (auto& library : m_templates) {
        library->DeleteAll();
    }
}

bool StationCycleCamera::PullFrame() {
    return m_station.pullFrame(true);
}

bool StationCycleCamera::Online() const {
    return m_station.isOnline();
}

bool StationCycleCamera::IsSimulated() const {
    return m_station.isSimulated();
}

void StationCycleCamera::NextSimulatedFrame() {
    if (m_station.camera()) {
        m_station.camera()->nextSimulatedFrame();
    }
}

void StationCycleCamera::WhiteBalanceOnce() {
    m_station.whiteBalanceIfColour();
}

int StationCycleCamera::StepsNeeded(int detect) const {
    const TrainedWith& with = m_trainedWith[size_t(detect)];
    const DetectorSettings now = m_settings;
    const QByteArray& ignore = m_ignore->buffer(detect);
    // As long as both arrays share one buffer the pointers match, which saves comparing the whole
    // image byte by byte.
    const bool sameIgnore =
        with.ignorePoints.constData() == ignore.constData() || with.ignorePoints == ignore;
    // Tested before the alignment settings because a full training covers those too: with both
    // amplify and rotationAngle changed, the answer is kTrainAll.
    if (!with.trained || !sameIgnore ||
        with.templateRevision != m_templates[size_t(detect)]->revision() ||
        !SameRegionTraining(with.settings, now) ||
        !m_station.committed.SameDetectionAs(m_trainedRegions, detect)) {
        return CameraDetector::kTrainAll;
    }
    // Reached only when the region models are current, for example after a change of rotationAngle
    // alone.
    if (!SameAlignmentTraining(with.settings, now)) {
        return CameraDetector::kTrainRegistration | CameraDetector::kTrainPosition;
    }
    return 0;
}

bool StationCycleCamera::TrainedWithCurrent(int detect) const {
    return detect >= 0 && detect < kMaxDetections && StepsNeeded(detect) == 0;
}

int StationCycleCamera::TrainChanged() {
    // Finished models go in first, so a detection whose new model is already current is not
    // trained again.
    SwapInTrained();
    int started = 0;
    for (int d = 0; d < kMaxDetections; ++d) {
        if (StepsNeeded(d) != 0) {
            StartTraining(d);
            ++started;
        }
    }
    return started;
}

StationCycleCamera::Judgement StationCycleCamera::Ready(int detect) {
    Judgement judgement;
    judgement.detect = detect;
    judgement.settings = m_settings;
    SwapInTrained();
    // Whatever path a change took, a detection is never judged by a model trained for other
    // regions, templates or ignore points.
    if (const int steps = StepsNeeded(detect)) {
        qWarning() << "camera" << m_station.position() + 1 << "detection" << detect + 1
                   << "trained before judging: its regions, templates or settings changed";
        // Runs on this thread and delays the judgement until the training ends. Asking ModelReady
        // beforehand normally avoids this.
        Train(detect, steps);
    }
    CameraDetector::Context& context = judgement.context;
    context.cameraIndex = m_station.position();
    context.cycleStart = QDateTime::currentDateTime();
    // The camera is asked here, on the GUI thread: the judgement may run on a worker.
    std::map<int, std::optional<int>> temperatures;
    // Keeps the indexes into the region arrays within bounds whatever count the table holds.
    const int count = std::clamp(m_trainedRegions.roiCount[detect], 0, kMaxRegions);
    for (int i = 0; i < count; ++i) {
        if (m_trainedRegions.function[detect][i] == kFuncTemperature) {
            temperatures[i] = m_station.regionTemperature(detect, i);
        }
    }
    // Captures its readings by value, so a worker can call it without touching the station. It
    // gives no value for another detection, for a region that is not a temperature region, or
    // where the station had no reading.
    context.temperature = [detect, temperatures](int d, int i) -> std::optional<int> {
        const auto it = temperatures.find(i);
        return d == detect && it != temperatures.end() ? it->second : std::nullopt;
    };
    if (m_results) {
        m_results->SetRecordCamera(m_station.position());
        const QDateTime roundStart = m_results->CurrentRecord().roundStart;
        // Without a valid round start the current time set above stays.
        if (roundStart.isValid()) {
            context.cycleStart = roundStart;
        }
    }
    return judgement;
}

// Runs on the caller's thread from Evaluate or on a worker through PrepareJudgement. The frame is
// a view of the acquisition buffer, so that buffer must not be refilled until this returns.
void StationCycleCamera::Judge(Judgement& judgement) {
    QElapsedTimer judging;
    judging.start();
    m_detector->Prepare(judgement.detect, AcquisitionFrame(), judgement.settings);
    m_detector->Evaluate(judgement.detect, judgement.context, judgement.settings);
    // Nanoseconds to seconds: 25,000,000 ns gives 0.025.
    judgement.seconds = judging.nsecsElapsed() / 1e9;
    judgement.done = true;
}

std::function<void()> StationCycleCamera::PrepareJudgement(int detect) {
    m_ahead = Ready(detect);
    // Set after Ready, which may itself swap or train and could do neither with the flag up, and
    // before the worker starts, so no gap is left in which the detector could be changed.
    m_judging = true;
    return [this] {
        Judge(m_ahead);
        // Cleared last, once m_ahead is completely written.
        m_judging = false;
    };
}

bool StationCycleCamera::Evaluate(int detect) {
    // A judgement made ahead counts only if it is finished and for this detection; otherwise the
    // frame is judged here and now.
    if (m_ahead.detect != detect || !m_ahead.done) {
        Judgement judgement = Ready(detect);
        Judge(judgement);
        m_lastJudgement_s = judgement.seconds;
    } else {
        m_lastJudgement_s = m_ahead.seconds;
    }
    // Each prepared judgement is used once; without this, the next Evaluate of the same detection
    // would return the result of an earlier frame.
    m_ahead = Judgement();
    return Apply(detect);
}

bool StationCycleCamera::Apply(int detect) {
    const DetectionResult& result = m_detector->result(detect);
    // A temperature measured outside its limits; a region without a reading is not decidable,
    // which is its own NG.
    m_temperatureAlarm = false;
    // The smaller count wins: with 5 regions in the table and 3 outcomes, only regions 0 to 2 are
    // looked at.
    const int regions =
        std::min<int>(m_trainedRegions.RegionCount(detect), int(result.regions.size()));
    for (int i = 0; i < regions; ++i) {
        const RegionOutcome& outcome = result.regions[size_t(i)];
        if (m_trainedRegions.function[detect][i] == kFuncTemperature && outcome.ok == 0 &&
            outcome.error == 0) {
            m_temperatureAlarm = true;
        }
    }
    // From here on shownResult, NgOutputGroups and RenderResultImage use the detector's result for
    // this detection.
    m_evaluated[detect] = true;
    m_lastEvaluated = detect;
    for (const QString& text : result.errorRecords) {
        m_record(text);
    }
    if (result.hasRecord && m_results) {
        const DetectionRecord& r = result.record;
        const ResultRecord record = MakeResultRecord(
            r.camera, r.detection, r.cycleStart, r.detectionStart, r.details, r.results, r.verdict);
        // Selected again because the store is not owned here and may have been set to another
        // camera since Ready.
        m_results->SetRecordCamera(m_station.position());
        m_results->Record(record);
    }
    return result.verdict == 1;
}

// Clears flags only. The detector keeps its last result, hidden by the m_evaluated checks, and the
// kept NG frames and the last judgement time stay.
void StationCycleCamera::ResetResults() {
    m_evaluated.fill(false);
    m_temperatureAlarm = false;
    m_lastEvaluated = -1;
    if (m_resultSink) {
        m_resultSink(ShownResult());
    }
}

ShownResult StationCycleCamera::shownResult() const {
    ShownResult shown;
    const int d = m_lastEvaluated;
    // Also true after a swap, which clears the flag of the detection it replaced.
    if (d < 0 || !m_evaluated[d]) {
        return shown;
    }
    const DetectionResult& result = m_detector->result(d);
    shown.detection = d;
    shown.cameraOk = result.verdict == 1;
    const int count = std::min<int>(std::clamp(m_trainedRegions.roiCount[d], 0, kMaxRegions),
                                    static_cast<int>(result.regions.size()));
    shown.regionOk.reserve(count);
    shown.values.reserve(count);
    for (int i = 0; i < count; ++i) {
        const RegionOutcome& outcome = result.regions[size_t(i)];
        // A region that could not be judged made the camera NG: it shows as NG too.
        shown.regionOk << (outcome.ok != 0 && outcome.error == 0);
        shown.values << outcome.value;
        if (outcome.ok == 0) {
            for (int b = 0; b < outcome.blobCount; ++b) {
                const BlobBox& box = outcome.boxes[size_t(b)];
                shown.ngBoxes << QRect(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
            }
            // The detector's pixel map is rewritten by a judgement still running.
            if (!m_judging) {
                AddFoundPixels(shown, d, i);
            }
        }
    }
    return shown;
}

// Cuts the region's rectangle out of the detector's pixel map as a red overlay. The caller must
// make sure that no judgement is running.
void StationCycleCamera::AddFoundPixels(ShownResult& shown, int detect, int region) const {
    const RoiShape* shape = m_trainedRegions.Region(detect, region);
    const cv::Mat& found = m_detector->resultImage();
    if (!shape || found.empty() || found.type() != CV_8UC1) {
        return;
    }
    // Clipping keeps the pointer below inside the map: a rectangle from x = -5 with width 20
    // becomes x = 0 with width 15.
    const QRect rect = shape->rect.normalized().intersected(QRect(0, 0, found.cols, found.rows));
    if (rect.isEmpty()) {
        return;
    }
    // Passes the first pixel of the rectangle with the row step of the whole map, so the window is
    // read in place.
    const QImage overlay = MaskOverlay(found.ptr<uchar>(rect.top()) + rect.left(),
                                       qsizetype(found.step), rect.size(), qRgb(255, 0, 0));
    if (!overlay.isNull()) {
        shown.ngPixels.push_back({rect, overlay});
    }
}

void StationCycleCamera::StartAlarmBlink() {
    if (m_resultSink) {
        // The alarm flag is set on this one copy only and is not remembered here.
        ShownResult shown = shownResult();
        shown.alarm = true;
        m_resultSink(shown);
    }
}

void StationCycleCamera::Repaint() {
    if (m_resultSink) {
        m_resultSink(shownResult());
    }
}

QVector<int> StationCycleCamera::NgOutputGroups(int detect) const {
    QVector<int> groups;
    if (!m_evaluated[detect]) {
        return groups;
    }
    const DetectionResult& result = m_detector->result(detect);
    const int count =
        std::min<int>(m_trainedRegions.roiCount[detect], static_cast<int>(result.regions.size()));
    for (int i = 0; i < count; ++i) {
        // Looks at ok alone, whatever the error code says. Two NG regions with the same output
        // group list it twice.
        if (result.regions[i].ok == 0) {
            groups << m_trainedRegions.outN[i];
        }
    }
    return groups;
}

void StationCycleCamera::SaveReTrainImage(int detect) {
    m_templates[detect]->SaveReTrainImage(AcquisitionFrame());
}

void StationCycleCamera::SaveTestImage(int detect) {
    const WorkDirLayout& layout = WorkDirLayout::current();
    QDir().mkpath(layout.testImageDir(m_station.position(), detect));
    // Local time down to the millisecond, which keeps images saved in quick succession apart and
    // sorts the names by time.
    const QString name =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    WriteBmpAtomically(layout.testImageFile(m_station.position(), detect, name),
                       AcquisitionFrame());
}

void StationCycleCamera::Train(int detect) {
    StartTraining(detect);
}

void StationCycleCamera::Train(int detect, int steps) {
    if (m_judging) {
        // Left untrained: the judgement after the one still running trains it first.
        qWarning() << "camera" << m_station.position() + 1 << "detection" << detect + 1
                   << "not trained while a judgement is still running";
        return;
    }
    TrainedWith& with = m_trainedWith[size_t(detect)];
    const DetectorSettings settings = m_settings;
    // Only the alignment steps may run alone, and only on a model that is otherwise current.
    if ((steps & CameraDetector::kTrainRegions) == 0 &&
        (StepsNeeded(detect) & CameraDetector::kTrainRegions) != 0) {
        // For example, a template was taken and the caller asks for the position step only:
        // StepsNeeded includes the region step, so everything is trained.
        steps = CameraDetector::kTrainAll;
    }
    // An alignment-only run leaves the table alone; copying the committed regions then would pair
    // them with region models built for others.
    if (steps & CameraDetector::kTrainRegions) {
        m_trainedRegions.AssignDetection(m_station.committed, detect);
    }
    std::vector<cv::Mat> templates;
    for (int slot : m_templates[detect]->PresentSlots()) {
        // No clone as in StartTraining: the training ends before this method returns, so the slots
        // are not refilled meanwhile.
        templates.push_back(m_templates[detect]->slot(slot));
    }
    const QByteArray& ignore = m_ignore->buffer(detect);
    cv::Mat ignoreMat;
    if (ignore.size() == m_station.imageWidth() * m_station.imageHeight()) {
        ignoreMat = cv::Mat(m_station.imageHeight(), m_station.imageWidth(), CV_8UC1,
                            const_cast<char*>(ignore.constData()));
    }
    m_detector->Train(detect, templates, ignoreMat, settings, steps);
    // Only a complete run may mark the model as trained and note all its inputs.
    if (steps == CameraDetector::kTrainAll) {
        with.trained = true;
        with.templateRevision = m_templates[size_t(detect)]->revision();
        with.ignorePoints = ignore;
        with.settings = settings;
    } else {
        // The other fields keep the values the region models were really built with, so a pending
        // change to one of them is still noticed.
        with.settings.angleCorrection = settings.angleCorrection;
        with.settings.motionCorrection = settings.motionCorrection;
        with.settings.rotationAngle = settings.rotationAngle;
        with.settings.positionOffset = settings.positionOffset;
    }
}

void StationCycleCamera::ClearIgnorePoints(int detect) {
    // Writing detaches this buffer from the copy in m_trainedWith, so StepsNeeded sees the
    // difference if any point was set. No training is started here.
    m_ignore->buffer(detect).fill(0);
    m_ignore->Save(detect);
}

void StationCycleCamera::KeepLastNgFrame(int detect) {
    int& next = m_lastNgNext[detect];
    // A deep copy is needed because the frame only views the acquisition buffer.
    AcquisitionFrame().copyTo(m_lastNg[detect][next]);
    // The index runs 0, 1, 2, 0, so the fourth frame overwrites the first.
    next = (next + 1) % kLastNgFrames;
}

const cv::Mat& StationCycleCamera::lastNgFrame(int detect, int age) const {
    // Static, so the returned reference stays valid after the call.
    static const cv::Mat kNone;
    if (detect < 0 || detect >= kMaxDetections || age < 0 || age >= kLastNgFrames) {
        return kNone;
    }
    // The ring's next slot is the oldest one; the newest is the slot before it.
    const int slot = (m_lastNgNext[detect] - 1 - age + 2 * kLastNgFrames) % kLastNgFrames;
    return m_lastNg[detect][slot];
}

int StationCycleCamera::lastNgCount(int detect) const {
    int count = 0;
    for (int age = 0; age < kLastNgFrames; ++age) {
        count += lastNgFrame(detect, age).empty() ? 0 : 1;
    }
    return count;
}

void StationCycleCamera::RenderResultImage(int detect, bool ok, bool doorTriggered) {
    const cv::Mat& aligned = m_detector->alignedFrame();
    const cv::Mat frame = aligned.empty() ? AcquisitionFrame() : aligned;
    ResultImageInput input;
    // The QImage built here only borrows the Mat's memory, so copy() gives the input pixels of its
    // own.
    input.frame = QImage(frame.data, frame.cols, frame.rows, static_cast<int>(frame.step),
                         frame.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32)
                      .copy();
    input.ok = ok;
    input.doorTriggered = doorTriggered;
    const DetectorSettings settings = m_settings;
    const CameraRegionTable& table = m_trainedRegions;
    // Without a valid judgement the regions are still drawn with their limits, but without
    // measured values or blob boxes.
    const std::vector<RegionOutcome>* outcomes =
        m_evaluated[detect] ? &m_detector->result(detect).regions : nullptr;
    for (int i = 0; i < table.roiCount[detect] && i < table.RegionCount(detect); ++i) {
        const RoiShape* shape = table.Region(detect, i);
        ResultRegionView view;
        view.number = i + 1;
        view.rect = shape->rect;
        view.anchor = shape->anchorPoint();
        // Holds a plain pointer into m_trainedRegions, so the view must not be drawn after this
        // detection's regions were assigned anew.
        view.drawShape = [shape](QPainter& painter) { shape->draw(painter); };
        view.limitText = RegionLimitText(table.function[detect][i], table.paramB[detect][i],
                                         table.paramC[detect][i], settings.displayAllParameters,
                                         settings.alarmArea);
        if (outcomes && i < static_cast<int>(outcomes->size())) {
            const RegionOutcome& outcome = (*outcomes)[i];
            view.ok = outcome.ok != 0;
            view.measured = outcome.value;
            for (int b = 0; b < outcome.blobCount; ++b) {
                const BlobBox& box = outcome.boxes[b];
                // A QRect built from two corner points includes both: x1 = 10 and x2 = 30 give a
                // width of 21.
                view.blobBoxes << QRect(QPoint(box.x1, box.y1), QPoint(box.x2, box.y2));
            }
        }
        input.regions << view;
    }
    const CameraDetector::Alignment& alignment = m_detector->alignment(detect);
    // The alignment is used only with a current judgement, so an offset from before a reset or a
    // model swap is not drawn.
    if (m_evaluated[detect] && alignment.motion.found) {
        const cv::Rect& r = alignment.anchorRect;
        input.anchorFound = true;
        input.anchorRect = QRect(r.x, r.y, r.width, r.height);
        input.anchorOffset = QPoint(alignment.motion.offset.x, alignment.motion.offset.y);
        input.anchorAngle = alignment.motion.angle;
    }
    SaveFailImage(m_archive, m_station.position(), detect, ok, input);
}

bool StationCycleCamera::CaptionHeldImage(int detect, bool ok, ArchiveState* archiveState) {
    return UpdateFailImage(m_archive, m_station.position(), detect, ok ? 1 : 0, archiveState);
}
