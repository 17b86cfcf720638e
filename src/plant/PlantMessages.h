#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "stats/ResultRecord.h"

// What the plant link publishes, as plain values handed over by the monitor, and the JSON
// payloads made of them (the message schema of docs/plant-link.md).

struct PlantCameraState {
    int position = 1;  // 1-based
    bool online = true;
    bool simulated = false;
    bool operator==(const PlantCameraState& o) const {
        return position == o.position && online == o.online && simulated == o.simulated;
    }
};

struct PlantStatus {
    // "Operational", "Halted" (detection stopped), "Error" (board or camera lost),
    // "Preoperational" (starting) or "Offline" (the broker's last will).
    QString state = QStringLiteral("Preoperational");
    bool alarm = false;
    bool boardOnline = true;
    QVector<PlantCameraState> cameras;
    QString version;
    bool operator==(const PlantStatus& o) const {
        return state == o.state && alarm == o.alarm && boardOnline == o.boardOnline &&
               cameras == o.cameras && version == o.version;
    }
    bool operator!=(const PlantStatus& o) const { return !(*this == o); }
};

// A camera's picture handed to the image-saving thread by a pass, and what became of it.
struct PlantImage {
    int camera = 0;  // 0-based
    int detect = 0;
    bool ng = false;     // NG or OK folder
    quint64 serial = 0;  // of the archive slot's image
    QString path;        // as written, relative to the working directory; empty: not written
    bool settled = false;
};

// One judged detection pass: the cameras' result records and what the cycle did with them.
struct PlantPass {
    int cycle = 0;
    int detection = 0;  // 0-based
    bool ng = false;    // the cycle's combined verdict
    int outputWord = 0;
    QDateTime end;
    QVector<ResultRecord> records;  // one per judged camera
    QVector<PlantImage> images;     // the pictures the pass queued for the archive
};

struct PlantAlarm {
    int cycle = 0;
    int detection = 0;
    bool raised = true;
    // "door", "reset_key", "redetect", "dont_detect" or "operator"; empty while raised.
    QString clearedBy;
    QDateTime time;
};

namespace PlantMessages {
// "2026-12-14T13:22:56.123+01:00"
QString isoTime(const QDateTime& time);
// "<machine>-<12-digit sequence>"
QString resultId(const QString& machine, qint64 sequence);
// "OK", "NG", or "NotDecidable" for an NG without any NG region (a region that could not be
// judged).
QString cameraVerdict(const ResultRecord& record);
QString passVerdict(const PlantPass& pass);

QByteArray status(const QString& machine, const PlantStatus& status, qint64 outboxDropped,
                  const QDateTime& time);
QByteArray offline(const QString& machine);
QByteArray result(const QString& machine, const QString& resultId, const PlantPass& pass);
QByteArray alarm(const QString& machine, const PlantAlarm& alarm);
}  // namespace PlantMessages
