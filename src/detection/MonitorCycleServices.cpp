/*
 * Connects the detection cycle to the record, statistics, archive and counter objects handed over
 * in Parts. Calls are passed straight on, and a part that was not supplied turns its call into a
 * no-op. The count file is the shared state: ReadCounts and WriteCounts take the same mutex
 * because WriteCounts also runs on the image-saving thread.
 */
#include "detection/MonitorCycleServices.h"

#include <QDateTime>
#include <QMutexLocker>

#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "detection/CountFile.h"
#include "detection/StationCycleCamera.h"
#include "stats/HourlyResultCounter.h"
#include "stats/ResultStore.h"

MonitorCycleServices::MonitorCycleServices(Parts parts) : m_parts(std::move(parts)) {
    if (m_parts.archiveThread) {
        // Written on the image-saving thread right after its count: a notice queued to the GUI
        // thread would be lost when the monitor stops after its last image.
        m_countsChanged = QObject::connect(
            m_parts.archiveThread, &ImageArchiveThread::countsChanged, m_parts.archiveThread,
            [this] { WriteCounts(); }, Qt::DirectConnection);
    }
}

MonitorCycleServices::~MonitorCycleServices() {
    // The connection's context is the archive thread, not this object, so it would outlive these
    // services and call the lambda with a dangling this.
    QObject::disconnect(m_countsChanged);
}

void MonitorCycleServices::InsertRecord(const QString& text) {
    if (m_parts.insertRecord) {
        m_parts.insertRecord(text);
    }
}

void MonitorCycleServices::StatsDayRollover() {
    if (m_parts.hourly) {
        m_parts.hourly->CheckDayRollover();
    }
}

void MonitorCycleServices::StatsCycleStart() {
    if (m_parts.results) {
        m_parts.results->SetCycleStart(QDateTime::currentDateTime());
    }
}

void MonitorCycleServices::StatsCountResult(int camera, int detect, bool ok) {
    if (m_parts.hourly) {
        // One reading of the clock gives both hour and date; two readings around midnight could
        // pair hour 23 with the next day.
        const QDateTime now = QDateTime::currentDateTime();
        m_parts.hourly->CountHour(now.time().hour(), ok, camera, detect, now);
    }
}

void MonitorCycleServices::QueueArchive(int camera, int detect, bool ok, bool ng) {
    if (m_parts.archive) {
        m_parts.archive->SetPending(camera, detect, ok, ng);
    }
}

void MonitorCycleServices::ReadCounts() {
    // Keeps the load from reading the file while the other thread is writing it.
    QMutexLocker locker(&m_countFileLock);
    if (m_parts.counters) {
        LoadCounts(*m_parts.counters, CountRead(m_parts.countFile));
    }
}

void MonitorCycleServices::WriteCounts() {
    // Snapshot and file under one lock, so the last writer always has the latest counts.
    QMutexLocker locker(&m_countFileLock);
    if (m_parts.counters && !CountWrite(SnapshotCounts(*m_parts.counters), m_parts.countFile) &&
        m_parts.archiveThread) {
        // Emitted with the lock held, and QMutex is not recursive by default: a directly connected
        // slot must not call ReadCounts or WriteCounts.
        emit m_parts.archiveThread->writeFailed(m_parts.countFile);
    }
}

void MonitorCycleServices::DeleteAllTemplates() {
    for (StationCycleCamera* camera : m_parts.cameras) {
        camera->DeleteAllTemplates();
    }
}

void MonitorCycleServices::SaveSerialBinding() {
    if (m_parts.saveSerialBinding) {
        m_parts.saveSerialBinding();
    }
}
