#pragma once

#include <QMutex>
#include <QObject>
#include <functional>
#include <vector>

#include "app/WorkDirLayout.h"
#include "detection/CyclePorts.h"

class ArchiveSlots;
struct ArchiveCounters;
class HourlyResultCounter;
class ImageArchiveThread;
class StationCycleCamera;
class ResultStore;

// Records, statistics, archive hand-off and counters of the running monitor.
class MonitorCycleServices : public CycleServices {
  public:
    struct Parts {
        std::function<void(const QString&)> insertRecord;
        ResultStore* results = nullptr;         // may be null
        HourlyResultCounter* hourly = nullptr;  // null when statistics are off
        ArchiveSlots* archive = nullptr;
        ArchiveCounters* counters = nullptr;
        std::vector<StationCycleCamera*> cameras;
        std::function<void()> saveSerialBinding;
        QString countFile = WorkDirLayout::current().countFile();
        // "count.txt" is written (on that thread) whenever it has counted archived images; the
        // thread must be stopped before these services are destroyed.
        ImageArchiveThread* archiveThread = nullptr;
    };
    explicit MonitorCycleServices(Parts parts);
    ~MonitorCycleServices() override;
    MonitorCycleServices(const MonitorCycleServices&) = delete;
    MonitorCycleServices& operator=(const MonitorCycleServices&) = delete;

    void InsertRecord(const QString& text) override;
    void StatsDayRollover() override;
    void StatsCycleStart() override;
    void StatsCountResult(int camera, int detect, bool ok) override;
    void QueueArchive(int camera, int detect, bool ok, bool ng) override;
    void ReadCounts() override;
    void WriteCounts() override;
    void DeleteAllTemplates() override;
    void SaveSerialBinding() override;

  private:
    Parts m_parts;
    QMetaObject::Connection m_countsChanged;
    // "count.txt" is written by the GUI thread and the image-saving thread; held only for one
    // snapshot and write, never with another lock.
    QMutex m_countFileLock;
};
