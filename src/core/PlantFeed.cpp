/*
 * Passes the work of the running detection cycle on to a plant link: judged passes with their
 * result rows, alarms, the monitor's status and a thumbnail of an NG picture. The constructor
 * starts the link and then subscribes to the result store, the cycle and the archive thread, so
 * those must exist in the core beforehand; whichever is absent is left out. Result rows wait in
 * m_records until passJudged names their detection, and then leave together as one message. Status
 * goes out when it differs from the last one sent, checked by a timer and after judged passes.
 */
#include "core/PlantFeed.h"

#include <QDir>
#include <QtDebug>

#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "plant/PlantThumbnail.h"
#include "stats/ResultStore.h"

namespace {
constexpr const char* kOutboxFile = "plant-outbox.db";

QString ClearingName(AlarmClearing how) {
    switch (how) {
        case AlarmClearing::Door:
            return QStringLiteral("door");
        case AlarmClearing::ResetKey:
            return QStringLiteral("reset_key");
        case AlarmClearing::DontDetect:
            return QStringLiteral("dont_detect");
        case AlarmClearing::Operator:
            return QStringLiteral("operator");
        case AlarmClearing::Redetect:
            break;
    }
    // Redetect leaves the switch and ends here, as would a value outside the enumeration, so every
    // path returns a name.
    return QStringLiteral("redetect");
}
}  // namespace

// Null is a normal result: silently when the link is disabled, with a log line and an operation
// record when the settings report a problem.
std::unique_ptr<PlantFeed> PlantFeed::create(MonitorCore& core, const RecordSink& record) {
    const PlantSettings settings = PlantSettings::fromDeploySettings();
    if (!settings.enabled()) {
        return nullptr;
    }
    const QString problem = settings.problem();
    if (!problem.isEmpty()) {
        const QString line = QStringLiteral("plant link off: ") + problem;
        qWarning().noquote() << line;
        record(line);
        return nullptr;
    }
    return std::make_unique<PlantFeed>(
        settings, QDir(core.layout().root()).filePath(QLatin1String(kOutboxFile)), core, record);
}

PlantFeed::PlantFeed(const PlantSettings& settings, const QString& outboxPath, MonitorCore& core,
                     RecordSink record)
    : m_core(core), m_record(std::move(record)) {
    PlantLink::Hooks hooks;
    // Operation records are written on the GUI thread; dropped when the feed is gone.
    hooks.record = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { m_record(text); }, Qt::QueuedConnection);
    };
    m_link = std::make_unique<PlantLink>(settings, outboxPath, hooks);
    m_link->start();
    if (core.archiveSlots() && core.archiveThread()) {
        m_archiveWatch = std::make_unique<PlantArchiveWatch>(
            *core.archiveSlots(), static_cast<int>(core.stations().size()));
        // The connection is kept because the destructor has to end it explicitly.
        m_archiveReports = PlantArchiveWatch::reportTo(
            *core.archiveThread(), m_link->imageReports(), core.layout().root());
    }
    if (ResultStore* results = core.results()) {
        connect(results, &ResultStore::recorded, this, &PlantFeed::onRecorded);
    }
    if (DetectionController* cycle = core.cycle()) {
        connect(cycle, &DetectionController::passJudged, this, &PlantFeed::onPassJudged);
        // Inside the lambda, cycle is the number from the signal and hides the controller pointer.
        // The clearing value is a filler that onAlarm ignores for a raised alarm.
        connect(cycle, &DetectionController::alarmRaised, this, [this](int cycle, int detection) {
            onAlarm(cycle, detection, true, AlarmClearing::Redetect);
        });
        connect(cycle, &DetectionController::alarmCleared, this,
                [this](int cycle, int detection, AlarmClearing how) {
                    onAlarm(cycle, detection, false, how);
                });
    }
    // This status is not stored in m_lastStatus, so the real state can still follow at the next
    // poll even if nothing but the state differs.
    PlantStatus starting = currentStatus();
    starting.state = QStringLiteral("Preoperational");
    m_link->publishStatus(starting);
    connect(&m_statusTimer, &QTimer::timeout, this, &PlantFeed::pollStatus);
    m_statusTimer.start(kStatusPollMs);
}

PlantFeed::~PlantFeed() {
    disconnect(m_archiveReports);
}

// The state is chosen by precedence: no cycle, then a lost board or camera, then a stopped run.
// With one of two cameras offline and the run stopped, the state is "Error", not "Halted".
PlantStatus PlantFeed::currentStatus() const {
    PlantStatus status;
    status.version = QStringLiteral(MM_VERSION);
    const DetectionController* cycle = m_core.cycle();
    bool camerasOnline = true;
    for (const auto& station : m_core.stations()) {
        const StationCycleCamera* camera = m_core.cycleCamera(station->position());
        const bool online = camera ? camera->Online() : false;
        camerasOnline = camerasOnline && online;
        status.cameras.append({station->position() + 1, online, station->isSimulated()});
    }
    // Board loss is known through the cycle, so without a cycle the board counts as online.
    status.boardOnline = !(cycle && cycle->boardLost());
    status.alarm = cycle && cycle->screenMode() == ScreenMode::NgAlarm;
    if (!cycle) {
        status.state = QStringLiteral("Preoperational");
    } else if (!status.boardOnline || !camerasOnline) {
        status.state = QStringLiteral("Error");
    } else if (cycle->runState() == RunState::Stopped) {
        status.state = QStringLiteral("Halted");
    } else {
        status.state = QStringLiteral("Operational");
    }
    return status;
}

void PlantFeed::pollStatus() {
    const PlantStatus status = currentStatus();
    if (!m_statusSent || status != m_lastStatus) {
        m_lastStatus = status;
        m_statusSent = true;
        m_link->publishStatus(status);
    }
}

// A row has to arrive before the passJudged of its detection, otherwise that pass goes out without
// it.
void PlantFeed::onRecorded(const ResultRecord& record) {
    m_records.insert(record.camera, record);
}

void PlantFeed::onPassJudged(int cycle, int detection, bool ng, int outputWord) {
    PlantPass pass;
    pass.cycle = cycle;
    pass.detection = detection;
    pass.ng = ng;
    pass.outputWord = outputWord;
    pass.end = QDateTime::currentDateTime();
    // Takes out the rows of this detection and leaves the others waiting. For detection 1, a row
    // with detect 1 moves into the pass while one with detect 0 stays. erase() already yields the
    // next iterator, so only the other branch advances.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->detect == detection) {
            pass.records.append(*it);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    if (m_archiveWatch) {
        pass.images = m_archiveWatch->queuedBy(pass.records);
    }
    // A pass that judged no region (templates being taken) is no judgement.
    if (pass.records.isEmpty()) {
        // Returning here also skips the status update; a change is then picked up by the timer.
        return;
    }
    m_link->publishResult(pass);
    if (ng) {
        publishNgImage(pass.records);
    }
    // The status follows the pass at once (alarm, halted) rather than at the next poll.
    pollStatus();
}

void PlantFeed::onAlarm(int cycle, int detection, bool raised, AlarmClearing how) {
    PlantAlarm alarm;
    alarm.cycle = cycle;
    alarm.detection = detection;
    alarm.raised = raised;
    alarm.clearedBy = raised ? QString() : ClearingName(how);
    alarm.time = QDateTime::currentDateTime();
    m_link->publishAlarm(alarm);
}

// Sends at most one picture: that of the first row with result 0 whose station has a usable frame.
// With results 1, 0, 0 the second row is tried first, and the third only if the second has no
// frame.
void PlantFeed::publishNgImage(const QVector<ResultRecord>& records) {
    for (const ResultRecord& record : records) {
        if (record.result != 0 || record.camera < 0 ||
            size_t(record.camera) >= m_core.stations().size()) {
            continue;
        }
        const CameraStation& station = *m_core.stations()[size_t(record.camera)];
        const StationCycleCamera* camera = m_core.cycleCamera(record.camera);
        if (!station.acquisitionBuffer() || station.imageWidth() <= 0 || !camera) {
            continue;
        }
        // Wraps the acquisition buffer without copying it, with rows packed end to end: a colour
        // frame 1920 wide is read at 7680 bytes per row. The const_cast is needed because the
        // cv::Mat constructor takes a non-const pointer.
        const cv::Mat frame(station.imageHeight(), station.imageWidth(),
                            station.colour() ? CV_8UC4 : CV_8UC1,
                            const_cast<uchar*>(station.acquisitionBuffer()));
        m_link->publishNgImage(PlantThumbnail(frame, camera->shownResult().ngBoxes));
        return;
    }
}
