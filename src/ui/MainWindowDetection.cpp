// The main window's construction of the cameras and the detection cycle, in start-up order.
#include <QDir>
#include <QtDebug>

#include "app/AppGlobals.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "camera/CameraRecords.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "detection/ControlPortCycleIO.h"
#include "detection/DetectionController.h"
#include "detection/MonitorCycleServices.h"
#include "detection/StationCycleCamera.h"
#include "io/ControlPort.h"
#include "params/ParamStore.h"
#include "params/SystemParams.h"
#include "stats/HourlyResultCounter.h"
#include "stats/ResultStore.h"
#include "ui/MainWindow.h"

// The thread works on raw pointers to m_archive and m_counters. It is stopped in the destructor
// body because members are destroyed after the body, and the thread object, a child of this
// window, goes later still with the QObject base.
MainWindow::~MainWindow() {
    if (m_saveThread) {
        m_saveThread->Stop();
    }
}

// The stations must exist before this runs: their number sizes the archive folders, the save
// thread and the hourly counter. CreateResultStore() comes first because the counter, the cameras
// and the services all take g_resultStore.
void MainWindow::BuildDetection() {
    const int cameraCount = static_cast<int>(m_stations.size());
    CreateResultStore();

    m_archive = std::make_unique<ArchiveSlots>();
    m_counters = std::make_unique<ArchiveCounters>();
    CreateArchiveFolders(cameraCount);
    QDir().mkpath(QStringLiteral("./RECORD"));
    QDir().mkpath(QStringLiteral("./ResStatistics"));
    m_saveThread = new ImageArchiveThread(m_archive.get(), m_counters.get(), cameraCount,
                                           g_restart.okImageRecords, g_restart.ngImageRecords,
                                           QStringLiteral("./alarmimage"), this);
    m_saveThread->start();

    if (g_restart.resultStatisticsEnabled) {
        m_hourly = std::make_unique<HourlyResultCounter>(
            cameraCount, g_params->detections_per_cycle, g_resultStore);
        // Attended, the reboot waits until the operator has closed the warning; unattended, Warn
        // only logs, so the reboot request follows at once.
        if (!m_hourly->Load()) {
            Warn(UiText(HourlyResultCounter::kFileErrorMessage));
            SystemCommands::Reboot();
        }
    }

    std::vector<CycleCamera*> ports;
    std::vector<StationCycleCamera*> cycleCameras;
    // One adapter per station, in station order, so an index means the same camera in m_stations,
    // ports and cycleCameras. Those two lists hold plain pointers; m_cycleCameras keeps the
    // ownership.
    for (auto& station : m_stations) {
        auto camera = std::make_unique<StationCycleCamera>(
            *station, *m_archive, g_resultStore,
            [this](const QString& text) { InsertRecord(text); }, *g_params, g_restart);
        camera->TrainAll();
        ports.push_back(camera.get());
        cycleCameras.push_back(camera.get());
        m_cycleCameras.push_back(std::move(camera));
    }

    MonitorCycleServices::Parts parts;
    parts.insertRecord = [this](const QString& text) { InsertRecord(text); };
    parts.results = g_resultStore;
    // Null when result statistics are switched off.
    parts.hourly = m_hourly.get();
    parts.archive = m_archive.get();
    parts.counters = m_counters.get();
    parts.archiveThread = m_saveThread;
    parts.cameras = cycleCameras;
    // The serials are read when the binding is saved, not now, so the lambda reports what the
    // stations hold at that moment.
    parts.saveSerialBinding = [this] {
        QStringList serials;
        for (const auto& station : m_stations) {
            serials << station->serialText();
        }
        saveSerialBinding(false, serials, {});
    };
    m_services = std::make_unique<MonitorCycleServices>(std::move(parts));
    m_cycleIO = std::make_unique<ControlPortCycleIO>(*g_controlPort);
    m_cycle = std::make_unique<DetectionController>(*m_cycleIO, *this, *m_services, ports);
    m_cycle->ApplySettings(CycleSettingsFrom(*g_params, g_restart));
    // With "Use External Trigger" every real camera is hardware-triggered and takes part in the
    // frame-complete cycle start; a simulated one never delivers a triggered frame.
    for (size_t c = 0; c < m_stations.size(); ++c) {
        m_cycle->setExternalParticipation(
            static_cast<int>(c), g_params->external_trigger != 0 && !m_stations[c]->isSimulated());
    }
    // OpenAreaSettings() calls this hook from the event loop. Without it the controller would not
    // hear that the area settings were left.
    onAreaSettingsLeft = [this] { m_cycle->LeaveAreaSettings(); };
    // Queued, so the controller's pass runs from its event loop and not inside the signal's
    // emission.
    connect(g_controlPort, &ControlPort::sigIOChange, m_cycle.get(),
            &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    // The board was lost or answers again: a pass follows at once.
    connect(g_controlPort, &ControlPort::sigBoardOnline, m_cycle.get(),
            &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    // Last on purpose: settings, trigger participation, the area hook and the connections are in
    // place before the cycle starts.
    m_cycle->Begin();
}
