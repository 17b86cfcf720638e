#include "stats/ResultRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

QString FormatResultTime(const QDateTime& time) {
    return time.toString(QString::fromLatin1(kResultTimeFormat));
}

QDateTime ParseResultTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text, QString::fromLatin1(kResultTimeFormat));
    if (!time.isValid()) {
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return time;
}

ResultRecord MakeResultRecord(int camera, int detect, const QDateTime& roundStart,
                              const QDateTime& detectStart,
                              const std::vector<std::vector<int>>& details,
                              const std::vector<int>& results, int verdict) {
    ResultRecord r;
    r.camera = camera;
    r.detect = detect;
    r.roundStart = roundStart;
    r.detectStart = detectStart;
    r.result = verdict;
    for (const auto& entry : details) {
        r.details.append(QVector<int>(entry.begin(), entry.end()));
    }
    r.results = QVector<int>(results.begin(), results.end());
    return r;
}

QString DetailsToJson(const QVector<QVector<int>>& details) {
    QJsonArray outer;
    for (const auto& entry : details) {
        QJsonArray inner;
        for (int v : entry) {
            inner.append(v);
        }
        outer.append(inner);
    }
    return QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Compact));
}

QString ResultsToJson(const QVector<int>& results) {
    QJsonArray array;
    for (int v : results) {
        array.append(v);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QVector<QVector<int>> DetailsFromJson(const QString& json) {
    QVector<QVector<int>> details;
    const QJsonArray outer = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const auto& item : outer) {
        QVector<int> entry;
        for (const auto& v : item.toArray()) {
            entry.append(v.toInt());
        }
        details.append(entry);
    }
    return details;
}

QVector<int> ResultsFromJson(const QString& json) {
    QVector<int> results;
    for (const auto& v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        results.append(v.toInt());
    }
    return results;
}

QString ResultKey(const QString& time, int camera, int detect, int position) {
    return QStringLiteral("T:%1_C:%2_D:%3_F:%4").arg(time).arg(camera).arg(detect).arg(position);
}

ResultKeyParts ParseResultKey(const QString& key) {
    static const QRegularExpression pattern(
        QStringLiteral("^T:(.*)_C:(-?\\d+)_D:(-?\\d+)_F:(-?\\d+)$"));
    ResultKeyParts parts;
    const auto match = pattern.match(key);
    if (!match.hasMatch()) {
        return parts;
    }
    parts.valid = true;
    parts.time = match.captured(1);
    parts.camera = match.captured(2).toInt();
    parts.detect = match.captured(3).toInt();
    parts.position = match.captured(4).toInt();
    return parts;
}

QString TempSeriesKey(int camera, int detect, int position) {
    return QStringLiteral("C:%1_D:%2_F:%3").arg(camera).arg(detect).arg(position);
}

void AddToResultMap(ResultMap& map, const QString& keyTime, int camera, int detect,
                    const QVector<int>& results, const QString& detectStart,
                    const QString& roundStart) {
    for (int f = 0; f < results.size(); ++f) {
        map.insert(ResultKey(keyTime, camera, detect, f),
                   ResultEntry{results[f], detectStart, roundStart});
    }
}

void AddTemperaturePoints(TempSeries& series, int camera, int detect,
                          const QVector<QVector<int>>& details, qint64 seconds, int region) {
    for (int f = 0; f < details.size(); ++f) {
        const auto& entry = details[f];
        if (region >= 0 && f != region) {
            continue;
        }
        if (entry.size() >= 2 && entry[0] == kTemperatureCode) {
            series[TempSeriesKey(camera, detect, f)].append(TempPoint{seconds, entry[1]});
        }
    }
}
