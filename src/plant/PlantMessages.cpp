/*
 * Turns judged passes, alarms and machine status into compact JSON payloads, without shared state
 * and without changing the arguments. result() sorts a copy of the records by camera, derives a
 * verdict for each camera and for the whole pass, and lists the regions whose result is 0 with
 * value and limits. Unknown region values and picture paths become JSON null, so their keys are
 * still there. PlantLink builds a result again under the same id once its pictures are settled or
 * overdue.
 */
#include "plant/PlantMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
// Region function codes as the result records carry them in the first detail integer.
QString FunctionName(int code) {
    switch (code) {
        case 1:
            return QStringLiteral("spot");
        case 9:
            return QStringLiteral("temperature");
        default:
            return QStringLiteral("defect");
    }
}

// value, lower and upper limit of one detail entry; spot, black and white area, similarity and
// white spot count regions carry no detail.
QJsonObject Region(int position, const QVector<int>& detail) {
    // detail holds code, value, lower and upper limit in that order. {9, 250, 200, 300} gives
    // temperature 250 with limits 200 and 300; {2, 80, 5, 60} gives defect 80 with limits 0 and
    // 60, the third number unused.
    QJsonObject region{{QStringLiteral("region"), position}};
    if (detail.isEmpty()) {
        region.insert(QStringLiteral("function"), QStringLiteral("other"));
        region.insert(QStringLiteral("value"), QJsonValue());
        region.insert(QStringLiteral("lower"), QJsonValue());
        region.insert(QStringLiteral("upper"), QJsonValue());
        return region;
    }
    const int code = detail[0];
    // An entry may be shorter than four numbers; a missing one becomes null and not 0, which would
    // read as a measured value.
    auto at = [&detail](int i) { return i < detail.size() ? QJsonValue(detail[i]) : QJsonValue(); };
    region.insert(QStringLiteral("function"), FunctionName(code));
    region.insert(QStringLiteral("value"), at(1));
    if (code == 1 || code == 9) {
        region.insert(QStringLiteral("lower"), at(2));
        region.insert(QStringLiteral("upper"), at(3));
    } else {
        // Defect detection: any blob area up to the alarm area passes.
        region.insert(QStringLiteral("lower"), 0);
        region.insert(QStringLiteral("upper"), at(3));
    }
    return region;
}

// camera is 0-based here, unlike the position in the payload. A picture still pending or not
// written has an empty path and gives null.
QJsonValue ImagePath(const PlantPass& pass, int camera) {
    for (const PlantImage& image : pass.images) {
        if (image.camera == camera && !image.path.isEmpty()) {
            return image.path;
        }
    }
    return QJsonValue();
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}  // namespace

namespace PlantMessages {

QString isoTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is taken off before dividing: 3600 s gives +01:00, and -12600 s gives 210 minutes
    // and so -03:30.
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString resultId(const QString& machine, qint64 sequence) {
    // Sequence 42 of machine M1 becomes M1-000000000042; up to 12 digits, the padding makes the
    // ids of one machine sort as text in numeric order.
    return QStringLiteral("%1-%2").arg(machine).arg(sequence, 12, 10, QLatin1Char('0'));
}

QString cameraVerdict(const ResultRecord& record) {
    if (record.result == 1) {
        return QStringLiteral("OK");
    }
    // A region result of 0 marks an NG region: {1, 0} is NG, while {1, 1} with an overall result
    // other than 1 is NotDecidable.
    return record.results.contains(0) ? QStringLiteral("NG") : QStringLiteral("NotDecidable");
}

QString passVerdict(const PlantPass& pass) {
    bool ngRegion = false;
    bool undecided = false;
    for (const ResultRecord& record : pass.records) {
        const QString verdict = cameraVerdict(record);
        ngRegion = ngRegion || verdict == QLatin1String("NG");
        undecided = undecided || verdict == QLatin1String("NotDecidable");
    }
    // One NG region decides the pass, even when another camera could not be judged.
    if (ngRegion) {
        return QStringLiteral("NG");
    }
    // The cycle said NG although no record shows an NG region: a camera could not be judged.
    if (undecided || pass.ng) {
        return QStringLiteral("NotDecidable");
    }
    return QStringLiteral("OK");
}

QByteArray status(const QString& machine, const PlantStatus& status, qint64 outboxDropped,
                  const QDateTime& time) {
    QJsonArray cameras;
    for (const PlantCameraState& camera : status.cameras) {
        cameras.append(QJsonObject{{QStringLiteral("position"), camera.position},
                                   {QStringLiteral("online"), camera.online},
                                   {QStringLiteral("simulated"), camera.simulated}});
    }
    return Compact({{QStringLiteral("machine"), machine},
                    {QStringLiteral("state"), status.state},
                    {QStringLiteral("alarm"), status.alarm},
                    {QStringLiteral("board_online"), status.boardOnline},
                    {QStringLiteral("cameras"), cameras},
                    {QStringLiteral("version"), status.version},
                    {QStringLiteral("time"), isoTime(time)},
                    {QStringLiteral("outbox_dropped"), outboxDropped}});
}

QByteArray offline(const QString& machine) {
    return Compact({{QStringLiteral("machine"), machine},
                    {QStringLiteral("state"), QStringLiteral("Offline")}});
}

QByteArray result(const QString& machine, const QString& resultId, const PlantPass& pass) {
    // Sorting fixes the order of the cameras in the payload and makes records.first() below the
    // lowest camera.
    QVector<ResultRecord> records = pass.records;
    std::sort(records.begin(), records.end(),
              [](const ResultRecord& a, const ResultRecord& b) { return a.camera < b.camera; });
    QDateTime start;
    QJsonArray cameras;
    for (const ResultRecord& record : records) {
        // The pass starts with its earliest camera, which need not be the first in the sorted
        // list.
        if (!start.isValid() || record.detectStart < start) {
            start = record.detectStart;
        }
        QJsonArray regions;
        for (int i = 0; i < record.results.size(); ++i) {
            if (record.results[i] == 0) {
                // Passing regions are left out. details may be shorter than results, and then the
                // region is written as "other" with nulls.
                regions.append(
                    Region(i, i < record.details.size() ? record.details[i] : QVector<int>()));
            }
        }
        cameras.append(QJsonObject{{QStringLiteral("position"), record.camera + 1},
                                   {QStringLiteral("verdict"), cameraVerdict(record)},
                                   {QStringLiteral("regions"), regions},
                                   {QStringLiteral("image"), ImagePath(pass, record.camera)},
                                   {QStringLiteral("detect_start"), isoTime(record.detectStart)}});
    }
    // Without records the pass has no start of its own; its end stands in and the duration is 0.
    if (!start.isValid()) {
        start = pass.end;
    }
    QDateTime cycleStart = records.isEmpty() ? QDateTime() : records.first().roundStart;
    // The duration is never negative: if the clock is set back between start and end, it is 0.
    QJsonObject object{{QStringLiteral("result_id"), resultId},
                       {QStringLiteral("machine"), machine},
                       {QStringLiteral("cycle"), pass.cycle},
                       {QStringLiteral("detection"), pass.detection},
                       {QStringLiteral("side"),
                        pass.detection >= 2 ? QStringLiteral("right") : QStringLiteral("left")},
                       {QStringLiteral("verdict"), passVerdict(pass)},
                       {QStringLiteral("cameras"), cameras},
                       {QStringLiteral("outputs"), pass.outputWord},
                       {QStringLiteral("start"), isoTime(start)},
                       {QStringLiteral("duration_ms"), qMax<qint64>(0, start.msecsTo(pass.end))}};
    // Unlike the null values above, this key is left out when the time is not known.
    if (cycleStart.isValid()) {
        object.insert(QStringLiteral("cycle_start"), isoTime(cycleStart));
    }
    return Compact(object);
}

// cleared_by is null for a raised alarm even if clearedBy is filled, and also for a cleared one
// that names no cause.
QByteArray alarm(const QString& machine, const PlantAlarm& alarm) {
    return Compact(
        {{QStringLiteral("machine"), machine},
         {QStringLiteral("cycle"), alarm.cycle},
         {QStringLiteral("event"),
          alarm.raised ? QStringLiteral("raised") : QStringLiteral("cleared")},
         {QStringLiteral("cleared_by"),
          alarm.raised || alarm.clearedBy.isEmpty() ? QJsonValue() : QJsonValue(alarm.clearedBy)},
         {QStringLiteral("detection"), alarm.detection},
         {QStringLiteral("time"), isoTime(alarm.time)}});
}

}  // namespace PlantMessages
