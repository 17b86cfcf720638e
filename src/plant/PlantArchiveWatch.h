#pragma once

#include <QMetaObject>
#include <QVector>
#include <memory>

#include "app/Limits.h"
#include "plant/PlantMessages.h"

class ArchiveSlots;
class ImageArchiveThread;
class PlantImageReports;

// Tells which pictures a judged pass handed to the image-saving thread: per camera of the pass,
// the image of its verdict's kind queued since the previous pass. An image rendered but held
// (an NG alarm that still lasts) or not kept is none. Used on the thread that runs the cycle.
class PlantArchiveWatch {
  public:
    PlantArchiveWatch(const ArchiveSlots& archive, int cameraCount);

    QVector<PlantImage> queuedBy(const QVector<ResultRecord>& records);

    // Hands every picture the thread takes to the reports, on the thread's own time, with its
    // path relative to root (the working directory). Disconnect before the thread is gone.
    static QMetaObject::Connection reportTo(ImageArchiveThread& archive,
                                            std::shared_ptr<PlantImageReports> reports,
                                            const QString& root);

  private:
    void remember();

    const ArchiveSlots* m_slots;
    int m_cameraCount;
    quint64 m_seen[kMaxCameras][kMaxDetections][2] = {};
};
