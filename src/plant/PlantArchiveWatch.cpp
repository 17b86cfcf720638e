/*
 * Finds newly queued pictures by comparing the archive's queued serials with a remembered
 * snapshot, taken at construction and again at the end of each queuedBy() call. The images
 * queuedBy() returns have no path yet. The link made by reportTo() later delivers the path under
 * the same camera, detection, kind and serial, which is what lets the two halves be matched.
 */
#include "plant/PlantArchiveWatch.h"

#include <QDir>

#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "plant/PlantImageReports.h"

PlantArchiveWatch::PlantArchiveWatch(const ArchiveSlots& archive, int cameraCount)
    : m_slots(&archive), m_cameraCount(qBound(0, cameraCount, kMaxCameras)) {
    // Pictures queued before construction count as seen, so the first pass does not claim them.
    remember();
}

QVector<PlantImage> PlantArchiveWatch::queuedBy(const QVector<ResultRecord>& records) {
    QVector<PlantImage> images;
    for (const ResultRecord& record : records) {
        // These values index m_seen, and cameras from m_cameraCount upwards have no snapshot
        // there.
        if (record.camera < 0 || record.camera >= m_cameraCount || record.detect < 0 ||
            record.detect >= kMaxDetections) {
            continue;
        }
        const bool ng = record.result != 1;
        const int slot = ng ? ArchiveSlots::kNgSlot : ArchiveSlots::kOkSlot;
        const quint64 serial = m_slots->QueuedSerial(record.camera, record.detect, slot);
        // With 7 remembered, a queued serial of 9 yields one image with serial 9, and an unchanged
        // 7 yields none.
        if (serial > m_seen[record.camera][record.detect][slot]) {
            PlantImage image;
            image.camera = record.camera;
            image.detect = record.detect;
            image.ng = ng;
            image.serial = serial;
            images.append(image);
        }
    }
    // What the pass queued for others (a cleared alarm's picture) is no later pass's either.
    remember();
    return images;
}

void PlantArchiveWatch::remember() {
    for (int c = 0; c < m_cameraCount; ++c) {
        for (int d = 0; d < kMaxDetections; ++d) {
            for (int slot : {ArchiveSlots::kNgSlot, ArchiveSlots::kOkSlot}) {
                m_seen[c][d][slot] = m_slots->QueuedSerial(c, d, slot);
            }
        }
    }
}

QMetaObject::Connection PlantArchiveWatch::reportTo(ImageArchiveThread& archive,
                                                    std::shared_ptr<PlantImageReports> reports,
                                                    const QString& root) {
    const QDir dir(root);
    // The lambda runs in whichever thread emits the signal. Its own copies of the shared pointer
    // and the directory keep both alive while the connection exists.
    return QObject::connect(
        &archive, &ImageArchiveThread::imageArchived, &archive,
        [reports, dir](int camera, int detect, bool ng, quint64 serial, const QString& path) {
            PlantImage image;
            image.camera = camera;
            image.detect = detect;
            image.ng = ng;
            image.serial = serial;
            image.path = path.isEmpty() ? QString() : dir.relativeFilePath(path);
            reports->report(image);
        },
        Qt::DirectConnection);
}
