#pragma once

#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "detection/CycleStates.h"
#include "plant/PlantArchiveWatch.h"
#include "plant/PlantLink.h"
#include "stats/ResultRecord.h"

class MonitorCore;

// Feeds the plant link from the running monitor: gathers the cameras' result records of a
// detection pass and hands the pass over when the cycle has judged it, passes on NG alarms and
// their clearing, the last NG picture, and the machine's status whenever it changes, and tells
// the link what became of the pictures the passes queued for the archive. Lives on the GUI
// thread; everything it hands over is only queued.
class PlantFeed : public QObject {
    Q_OBJECT
  public:
    static constexpr int kStatusPollMs = 200;
    using RecordSink = std::function<void(const QString&)>;

    // Reads [plant] of the deployment settings. Null when the link is off (no host) or its
    // settings cannot be used; the latter is logged and recorded.
    static std::unique_ptr<PlantFeed> create(MonitorCore& core, const RecordSink& record);

    PlantFeed(const PlantSettings& settings, const QString& outboxPath, MonitorCore& core,
              RecordSink record);
    ~PlantFeed() override;

    PlantLink& link() { return *m_link; }
    // The status as the plant sees it now.
    PlantStatus currentStatus() const;

  private:
    void onRecorded(const ResultRecord& record);
    void onPassJudged(int cycle, int detection, bool ng, int outputWord);
    void onAlarm(int cycle, int detection, bool raised, AlarmClearing how);
    void pollStatus();
    void publishNgImage(const QVector<ResultRecord>& records);

    MonitorCore& m_core;
    RecordSink m_record;
    std::unique_ptr<PlantLink> m_link;
    std::unique_ptr<PlantArchiveWatch> m_archiveWatch;
    QMetaObject::Connection m_archiveReports;
    QMap<int, ResultRecord> m_records;  // camera -> its record of the pass under way
    PlantStatus m_lastStatus;
    bool m_statusSent = false;
    QTimer m_statusTimer;
};
