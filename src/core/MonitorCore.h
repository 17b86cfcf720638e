#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include "app/AppGlobals.h"
#include "app/WorkDirLayout.h"
#include "io/BoardLink.h"

class ArchiveSlots;
struct ArchiveCounters;
class CameraPromptUi;
class CameraSetup;
class CameraStation;
class ControlPort;
class ControlPortCycleIO;
class CycleScreen;
class DetectionController;
class HourlyResultCounter;
class ImageArchiveThread;
class MonitorCycleServices;
class PlantFeed;
class ResultStore;
class ServiceHeartbeat;
class StationCycleCamera;
struct SystemParams;

// The composition root of the monitor: creates and owns every long-lived object in the start-up
// order, without any widget. The screens are built on it and reach the parameters, the records,
// the stations and the cycle through it.
//   startIo()        parameter files, records, restart copies, then ControlPort and its IO thread
//   startCameras()   discovery, one station per camera, the serial-binding questions
//   startDetection() archive thread, result store, hourly counter, the detection cycle
// Each step runs once; a later step runs the earlier ones it needs with no operator present.
class MonitorCore : public QObject {
    Q_OBJECT
  public:
    using WarningSink = std::function<void(const QString& text)>;
    // Shown when an archived picture or "count.txt" could not be written.
    static constexpr int kWriteFailedMessage = 820;

    // A null link polls the serial device of the configured port number (restart copy).
    explicit MonitorCore(const WorkDirLayout& layout = WorkDirLayout::current(),
                         std::unique_ptr<BoardLink> link = {}, QObject* parent = nullptr);
    ~MonitorCore() override;
    MonitorCore(const MonitorCore&) = delete;
    MonitorCore& operator=(const MonitorCore&) = delete;

    // The parameter files' warnings are raised before the IO thread runs and shown through warn
    // only once it does: a box waiting for the operator must not keep the board without commands.
    void startIo(const WarningSink& warn = {});
    void startCameras(CameraPromptUi* prompt, const WarningSink& warn = {});
    // The screen must outlive the cycle (stopDetection() before it goes).
    void startDetection(CycleScreen& screen);
    // Ends the cycle and everything that reports to the screen.
    void stopDetection();
    // Ends the IO thread within timeout_ms and closes the board's device (the service manager
    // is told the monitor is stopping first).
    bool shutdownIo(int timeout_ms = 3000);

    const WorkDirLayout& layout() const { return m_layout; }
    const SystemParams& params() const;
    const RestartCopies& restart() const { return m_restart; }
    // PARAM.db was missing or damaged: the factory copy (no regions) replaced it.
    bool factoryParameters() const { return m_factoryParameters; }

    ControlPort* port() const { return m_port.get(); }
    CameraSetup* cameraSetup() const { return m_cameraSetup.get(); }
    const std::vector<std::unique_ptr<CameraStation>>& stations() const { return m_stations; }
    DetectionController* cycle() const { return m_cycle.get(); }
    const std::vector<std::unique_ptr<StationCycleCamera>>& cycleCameras() const {
        return m_cycleCameras;
    }
    ResultStore* results() const { return m_results.get(); }
    // The detection side of camera c (null before startDetection or out of range).
    // Camera c's committed regions, templates or ignore points changed: its detections whose
    // models no longer match are trained again before the next judgement.
    void trainChanged(int c);
    StationCycleCamera* cycleCamera(int c) const {
        return c >= 0 && size_t(c) < m_cycleCameras.size() ? m_cycleCameras[size_t(c)].get()
                                                           : nullptr;
    }
    // The plant link's feed (null while the link is off or before the detection starts).
    PlantFeed* plantFeed() const { return m_plantFeed.get(); }
    // NG and total count of every camera (null until the detection starts).
    const ArchiveCounters* counters() const { return m_counters.get(); }
    // The result pictures waiting for the archive and the thread writing them (null until the
    // detection starts).
    const ArchiveSlots* archiveSlots() const { return m_archive.get(); }
    ImageArchiveThread* archiveThread() const { return m_archiveThread.get(); }

    // 0 not logged in, 1 operator, 2 service; operation records carry it.
    int userLevel() const { return m_userLevel; }
    void setUserLevel(int level) { m_userLevel = level; }
    // Appends one operation record with the current user level.
    void insertRecord(const QString& text);
    // Deletes today's records (the caller checks the level and asks first).
    void clearRecords();
    // Rewrites the SN binding from the stations' serial texts (order: camera i to slot order[i]).
    void saveSerialBinding(bool clear, const QVector<int>& order = {});
    // The camera shown at position i goes to position order[i] at the next start, with its
    // regions and templates; the serials are bound in that order. False (nothing changed) with
    // the reason in *failure when the regions or templates could not be moved.
    bool reorderCameras(const QVector<int>& order, QString* failure);
    // The GUI thread is alive: keeps the IO thread's watchdog from silencing the board.
    void feedWatchdog();
    // "Reset Count": zeroes every camera's NG and total count and rewrites "count.txt".
    void resetCounters();
    // Writes out what waits in memory (counts, result rows) before a restart or an exit.
    void flush();
    // Leaving the program: acquisition stopped and every camera closed, then flush().
    void shutdownCameras();
    // A parameter page saved a change; `before` is the record it replaced. The detection takes
    // it at once: alignment models prepared again, with "Two same parameters" the product
    // regions copied onto the mould's and saved, the enabled detections rebuilt, and the cycle
    // given the new settings (it switches between cycles). Returns false when a camera's copied
    // regions could not be written: that camera keeps the regions it had.
    bool applyParameterChange(const SystemParams& before);

  Q_SIGNALS:
    // The board reported a new input word; the cycle has run on it.
    void inputsChanged();

  private:
    void loadParameters();
    void onInputChange();

    WorkDirLayout m_layout;
    // The process's parameter record and restart copies: read here, handed down as values.
    SystemParams& m_params;
    RestartCopies& m_restart;
    std::unique_ptr<BoardLink> m_pendingLink;
    bool m_ioStarted = false;
    bool m_camerasStarted = false;
    bool m_factoryParameters = false;
    int m_userLevel = 0;
    QStringList m_deferredWarnings;
    QTimer m_checkDateTimer;

    std::unique_ptr<ControlPort> m_port;
    // Declared after the port: it reads the port's IO thread and goes before it.
    std::unique_ptr<ServiceHeartbeat> m_heartbeat;
    std::unique_ptr<CameraSetup> m_cameraSetup;
    std::vector<std::unique_ptr<CameraStation>> m_stations;
    std::unique_ptr<ResultStore> m_results;
    std::unique_ptr<ArchiveSlots> m_archive;
    std::unique_ptr<ArchiveCounters> m_counters;
    std::unique_ptr<ImageArchiveThread> m_archiveThread;
    std::unique_ptr<HourlyResultCounter> m_hourly;
    std::vector<std::unique_ptr<StationCycleCamera>> m_cycleCameras;
    std::unique_ptr<ControlPortCycleIO> m_cycleIO;
    std::unique_ptr<MonitorCycleServices> m_services;
    std::unique_ptr<DetectionController> m_cycle;
    std::unique_ptr<PlantFeed> m_plantFeed;
};
