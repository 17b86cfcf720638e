#include "core/MonitorCore.h"

#include <QDir>
#include <QtDebug>
#include <algorithm>

#include "app/DeploySettings.h"
#include "app/Limits.h"
#include "app/ServiceHeartbeat.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "camera/CameraRecords.h"
#include "camera/CameraReorder.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "core/PlantFeed.h"
#include "detection/ControlPortCycleIO.h"
#include "detection/CountFile.h"
#include "detection/CyclePorts.h"
#include "detection/CycleSettings.h"
#include "detection/DetectionController.h"
#include "detection/MonitorCycleServices.h"
#include "detection/StationCycleCamera.h"
#include "io/BoardLink.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/ParameterEffects.h"
#include "params/SystemParams.h"
#include "roi/RegionCommit.h"
#include "stats/HourlyResultCounter.h"
#include "stats/ResultStore.h"
#include "vision/CameraDetector.h"

namespace {
// Detection stopped and the clamp held: the factory parameters hold no regions.
constexpr int kMsgFactoryParameters = 641;
// A region table of a camera could not be read.
constexpr int kMsgRegionsDamaged = 0;
constexpr int kMsgSimulatedCameras = 760;
constexpr int kMsgPositionWithoutCamera = 761;
constexpr int kMsgBoundCameraMissing = 1140;

void Show(const MonitorCore::WarningSink& warn, const QString& text) {
    if (warn) {
        warn(text);
    } else {
        qWarning().noquote() << "warning:" << QString(text).simplified();
    }
}
}  // namespace

MonitorCore::MonitorCore(const WorkDirLayout& layout, std::unique_ptr<BoardLink> link,
                         QObject* parent)
    : QObject(parent),
      m_layout(layout),
      m_params(ProcessParameterRecord().live),
      m_restart(ProcessParameterRecord().restart),
      m_pendingLink(std::move(link)) {
    // Every room that names a path of the working directory takes it from the process layout.
    WorkDirLayout::setCurrent(m_layout);
    connect(&m_checkDateTimer, &QTimer::timeout, this,
            [] { OperationRecords::Instance().CheckDate(); });
}

MonitorCore::~MonitorCore() {
    m_heartbeat.reset();
    stopDetection();
    m_stations.clear();
    m_cameraSetup.reset();
    m_results.reset();
    if (m_port && !m_port->Shutdown()) {
        qWarning() << "IO thread did not stop in time; the board's device stays open";
    }
    m_port.reset();
    SetParamFileWarning({});
    OperationRecords::Instance().SetLevelSource({});
}

const SystemParams& MonitorCore::params() const {
    return m_params;
}

// Parameter and record files, in start-up order: PARAM.db (with SN.db), RECORD.db, the
// parameter record, the edit copy, the restart copies.
void MonitorCore::loadParameters() {
    SetParamFileWarning([this](const QString& text) { m_deferredWarnings << text; });
    OpenParamDatabase(&m_factoryParameters);
    OpenSerialDatabase();

    OperationRecords& records = OperationRecords::Instance();
    records.SetLevelSource([this] { return m_userLevel; });
    records.Open();
    m_checkDateTimer.start(OperationRecords::kCheckIntervalMs);

    ResetSystemParams();
    LoadSystemParams(m_params);
    TakeRestartCopies(m_params);
}

void MonitorCore::startIo(const WarningSink& warn) {
    if (m_ioStarted) {
        return;
    }
    m_ioStarted = true;
    loadParameters();

    // Right after the parameter load and before anything can wait for the operator: from here
    // on the board is polled and its first word holds the clamp, whatever question follows.
    std::unique_ptr<BoardLink> link = std::move(m_pendingLink);
    if (!link) {
        link = std::make_unique<SerialBoardLink>(IoDevicePath(m_restart.ioPortNumber));
    }
    m_port = std::make_unique<ControlPort>(std::move(link), &m_params);
    IOThread* io = m_port->StartIOThread();
    connect(io, &IOThread::inputsChanged, this, &MonitorCore::onInputChange);
    // Ready and alive for systemd only while both this thread and the IO thread run.
    m_heartbeat = std::make_unique<ServiceHeartbeat>(ServiceHeartbeat::Probe{
        [io] { return io->outputsSettled(); }, [io] { return io->loopPasses(); }});

    SetParamFileWarning([warn](const QString& text) { Show(warn, text); });
    const QStringList deferred = m_deferredWarnings;
    m_deferredWarnings.clear();
    for (const QString& text : deferred) {
        Show(warn, text);
    }
}

void MonitorCore::startCameras(CameraPromptUi* prompt, const WarningSink& warn) {
    if (m_camerasStarted) {
        return;
    }
    startIo(warn);
    m_camerasStarted = true;
    m_cameraSetup = std::make_unique<CameraSetup>();
    m_cameraSetup->discoverCameras(LoadSerialNumbers());
    const bool colour = m_restart.colourCamera;
    const bool allowSimulation =
        DeploySettings::Value(QStringLiteral("camera/allow_simulation"), true).toBool();
    auto cameras = m_cameraSetup->createCameras(colour, allowSimulation);
    if (m_cameraSetup->simulationMode()) {
        // Stored pictures are judged while the real clamp is released: say so on every start.
        qWarning().noquote() << UiText(kMsgSimulatedCameras);
        insertRecord(UiText(kMsgSimulatedCameras));
    }
    // A bound camera that is missing leaves its position lost: the cycle holds the clamp for it.
    for (size_t k = 0; k < cameras.size(); ++k) {
        if (!cameras[k]) {
            const QString text = UiText(kMsgBoundCameraMissing)
                                     .arg(k + 1)
                                     .arg(m_cameraSetup->boundSerial(static_cast<int>(k)));
            qWarning().noquote() << text;
            insertRecord(text);
        }
    }
    if (!allowSimulation) {
        // Every position the binding names (at least one) exists; those without a camera count
        // as lost, so the cycle holds the clamp and warns as for a lost camera.
        const size_t positions = std::min<size_t>(
            kMaxCameras,
            std::max<size_t>({cameras.size(), size_t(m_params.bound_camera_count), size_t(1)}));
        for (size_t k = cameras.size(); k < positions; ++k) {
            qWarning().noquote() << UiText(kMsgPositionWithoutCamera).arg(k + 1);
            insertRecord(UiText(kMsgPositionWithoutCamera).arg(k + 1));
            cameras.push_back(nullptr);
        }
    }
    for (size_t k = 0; k < cameras.size(); ++k) {
        auto station = std::make_unique<CameraStation>(static_cast<int>(k), std::move(cameras[k]),
                                                       colour, m_params);
        // A damaged region count holds its detection NG until the regions are set again.
        for (int d : station->loadRegions()) {
            const QString text =
                QStringLiteral("%1 %2 detect%3")
                    .arg(UiText(kMsgRegionsDamaged), station->committed.TableName())
                    .arg(d);
            Show(warn, text);
            insertRecord(text);
        }
        // The camera view attaches itself when it is built; until then the station runs alone.
        station->start(nullptr, 0, m_params);
        m_stations.push_back(std::move(station));
    }

    m_cameraSetup->startupPrompts(
        m_params.bound_camera_count, prompt, [this](bool clear) { saveSerialBinding(clear); },
        [] {
            CloseParamDatabase();
            CloseSerialDatabase();
            OperationRecords::Instance().Close();
        });
}

void MonitorCore::startDetection(CycleScreen& screen) {
    if (m_cycle) {
        return;
    }
    startCameras(nullptr);
    const int cameraCount = static_cast<int>(m_stations.size());
    m_results = std::make_unique<ResultStore>(m_layout.root());

    m_archive = std::make_unique<ArchiveSlots>();
    m_counters = std::make_unique<ArchiveCounters>();
    CreateArchiveFolders(cameraCount, m_layout);
    QDir().mkpath(m_layout.recordArchiveDir());
    QDir().mkpath(m_layout.resultArchiveDir());
    m_archiveThread = std::make_unique<ImageArchiveThread>(
        m_archive.get(), m_counters.get(), cameraCount, m_restart.okImageRecords,
        m_restart.ngImageRecords, m_layout.archiveRoot());
    // Nothing written is not a reason to stop judging, but the operator must know.
    connect(m_archiveThread.get(), &ImageArchiveThread::writeFailed, this,
            [&screen](const QString&) { screen.ShowWarning(UiText(kWriteFailedMessage)); });
    m_archiveThread->start();

    if (m_restart.resultStatisticsEnabled) {
        m_hourly = std::make_unique<HourlyResultCounter>(cameraCount, m_params.detections_per_cycle,
                                                         m_results.get());
        if (!m_hourly->Load()) {
            screen.Warn(UiText(HourlyResultCounter::kFileErrorMessage));
            SystemCommands::Reboot();
        }
    }

    std::vector<CycleCamera*> ports;
    std::vector<StationCycleCamera*> cycleCameras;
    for (auto& station : m_stations) {
        auto camera = std::make_unique<StationCycleCamera>(
            *station, *m_archive, m_results.get(),
            [this](const QString& text) { insertRecord(text); },
            DetectorSettingsFrom(m_params, m_restart), m_restart.maxTemplates);
        camera->TrainAll();
        ports.push_back(camera.get());
        cycleCameras.push_back(camera.get());
        m_cycleCameras.push_back(std::move(camera));
    }

    MonitorCycleServices::Parts parts;
    parts.insertRecord = [this](const QString& text) { insertRecord(text); };
    parts.results = m_results.get();
    parts.hourly = m_hourly.get();
    parts.archive = m_archive.get();
    parts.counters = m_counters.get();
    parts.archiveThread = m_archiveThread.get();
    parts.cameras = cycleCameras;
    parts.saveSerialBinding = [this] { saveSerialBinding(false); };
    parts.countFile = m_layout.countFile();
    m_services = std::make_unique<MonitorCycleServices>(std::move(parts));
    m_cycleIO = std::make_unique<ControlPortCycleIO>(*m_port);
    m_cycle = std::make_unique<DetectionController>(*m_cycleIO, screen, *m_services, ports);
    m_cycle->ApplySettings(CycleSettingsFrom(m_params, m_restart));
    // With "Use External Trigger" every real camera is hardware-triggered and takes part in the
    // frame-complete cycle start; a simulated one never delivers a triggered frame.
    for (size_t c = 0; c < m_stations.size(); ++c) {
        m_cycle->setExternalParticipation(
            static_cast<int>(c), m_params.external_trigger != 0 && !m_stations[c]->isSimulated());
    }
    connect(m_port.get(), &ControlPort::outputsPublished, m_cycle.get(),
            &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    // The board was lost or answers again: a pass follows at once.
    connect(m_port.get(), &ControlPort::sigBoardOnline, m_cycle.get(),
            &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    m_cycle->Begin();
    if (m_factoryParameters) {
        m_cycle->HoldUntilManualStart(UiText(kMsgFactoryParameters));
    }
    m_plantFeed = PlantFeed::create(*this, [this](const QString& text) { insertRecord(text); });
}

void MonitorCore::stopDetection() {
    // The feed listens to the cycle and the result store: it goes first.
    m_plantFeed.reset();
    // The archive thread writes the counts through the services: it ends first.
    if (m_archiveThread) {
        m_archiveThread->Stop();
    }
    m_cycle.reset();
    m_services.reset();
    m_cycleIO.reset();
    m_cycleCameras.clear();
    m_hourly.reset();
    m_archiveThread.reset();
}

bool MonitorCore::shutdownIo(int timeout_ms) {
    if (m_heartbeat) {
        m_heartbeat->stopping();
    }
    return !m_port || m_port->Shutdown(timeout_ms);
}

void MonitorCore::onInputChange() {
    if (m_cycle) {
        m_cycle->Run();
    }
    Q_EMIT inputsChanged();
}

void MonitorCore::insertRecord(const QString& text) {
    OperationRecords::Instance().Insert(text, m_userLevel);
}

void MonitorCore::clearRecords() {
    OperationRecords::Instance().Clear();
}

void MonitorCore::saveSerialBinding(bool clear, const QVector<int>& order) {
    QStringList serials;
    for (const auto& station : m_stations) {
        // A position whose bound camera is missing keeps its binding.
        const bool missing = !station->camera() && m_cameraSetup;
        serials << (missing ? m_cameraSetup->boundSerial(station->position())
                            : station->serialText());
    }
    ::saveSerialBinding(clear, serials, order);
}

bool MonitorCore::reorderCameras(const QVector<int>& order, QString* failure) {
    if (!MoveCameraData(m_layout, QSqlDatabase::database(QLatin1String(kParamConnection)), order,
                        failure)) {
        qWarning().noquote() << "camera order not changed:" << (failure ? *failure : QString());
        return false;
    }
    saveSerialBinding(false, order);
    return true;
}

void MonitorCore::resetCounters() {
    if (!m_counters) {
        return;
    }
    m_counters->Reset();
    if (m_services) {
        m_services->WriteCounts();
    } else {
        CountWrite(SnapshotCounts(*m_counters), m_layout.countFile());
    }
}

void MonitorCore::flush() {
    if (m_services) {
        m_services->WriteCounts();
    }
    if (m_results) {
        m_results->FlushPending();
    }
}

void MonitorCore::shutdownCameras() {
    for (auto& station : m_stations) {
        station->shutdownCamera();
    }
    flush();
}

void MonitorCore::feedWatchdog() {
    if (m_port) {
        m_port->FeedWatchdog();
    }
}

void MonitorCore::trainChanged(int c) {
    if (StationCycleCamera* camera = cycleCamera(c)) {
        camera->TrainChanged();
    }
}

bool MonitorCore::applyParameterChange(const SystemParams& before) {
    // The saved record's detection fields follow the machine type chosen on the page; until the
    // restart that type needs, the detection runs the detections of the running type.
    SystemParams now = m_params;
    DeriveDetectionFields(now, false);
    const ParameterEffects effects = EffectsOfChange(before, now);
    bool saved = true;
    if (effects.copyProductToMould) {
        const bool twoStations = now.running_machine_type != kMachineStandard;
        for (auto& station : m_stations) {
            CameraRegionTable next(station->committed);
            if (twoStations) {
                CopyDetection(next, 1, 3);
                CopyDetection(next, 0, 2);
            } else {
                CopyDetection(next, 0, 1);
            }
            // Only a table that reached PARAM.db is judged by, so a restart judges the same.
            if (!next.Save()) {
                qWarning() << "camera" << station->position() + 1
                           << "keeps its mould regions: the copied table was not saved";
                saved = false;
                continue;
            }
            station->committed = next;
            station->working = next;
        }
    }
    // The detector's settings switch with the cycle's: at once between cycles, else when the
    // cycle under way is done; the models are retrained for them then.
    if (m_cycle) {
        m_cycle->ApplySettings(CycleSettingsFrom(now, m_restart));
        for (size_t c = 0; c < m_stations.size(); ++c) {
            m_cycle->setExternalParticipation(
                static_cast<int>(c), now.external_trigger != 0 && !m_stations[c]->isSimulated());
        }
    }
    int steps = 0;
    if (effects.rebuildDetections) {
        steps = CameraDetector::kTrainAll;
    } else if (effects.prepareAlignment) {
        steps = CameraDetector::kTrainRegistration | CameraDetector::kTrainPosition;
    }
    if (steps) {
        for (auto& camera : m_cycleCameras) {
            for (int d = 0; d < 4; ++d) {
                if (now.detection_enabled[d]) {
                    camera->Train(d);  // in the background, swapped in before it judges
                }
            }
        }
    }
    // Whatever the effects above missed (a setting the models are built from) is trained here.
    for (auto& camera : m_cycleCameras) {
        camera->TrainChanged();
    }
    return saved;
}
