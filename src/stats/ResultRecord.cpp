/*
 * Turns judgement results into the text forms that are stored and looked up, and back again: time
 * stamps, compact JSON arrays and composed map keys. Each writer fixes the exact layout that its
 * reader, and the text matches in the SQL searches, depend on, so the two sides have to change
 * together. The last two functions spread one record's regions over a map, using the index in the
 * array as the region position. Nothing here keeps state between calls.
 */
#include "stats/ResultRecord.h"

#include <QJsonArray>
#include <QJsonDocument>

QString FormatResultTime(const QDateTime& time) {
    return time.toString(QString::fromLatin1(kResultTimeFormat));
}

QDateTime ParseResultTime(const QString& text) {
    // "yyyy-MM-dd hh:mm:ss.zzz" read by position: searches and counts parse every stored time,
    // and QDateTime::fromString is too slow for a day of results.
    if (text.size() >= 19 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-') &&
        text[10] == QLatin1Char(' ') && text[13] == QLatin1Char(':') &&
        text[16] == QLatin1Char(':')) {
        const QStringRef t(&text);
        // Text of 19 to 22 characters has no full fraction and gets 0 ms; "12:00:05.250" at the
        // end gives 250.
        const int ms = text.size() >= 23 && text[19] == QLatin1Char('.') ? t.mid(20, 3).toInt() : 0;
        const QDate date(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
        const QTime time(t.mid(11, 2).toInt(), t.mid(14, 2).toInt(), t.mid(17, 2).toInt(), ms);
        // toInt yields 0 for unreadable digits, so a garbled month or day becomes 0 and is refused
        // here.
        if (date.isValid() && time.isValid()) {
            return QDateTime(date, time);
        }
    }
    return QDateTime();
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

// The compact form has no spaces, and the searches need that: they look for "[9," in this text to
// find temperature entries.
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

// Unreadable JSON gives an empty list. An item that is not an array still adds an empty entry, so
// later regions keep their positions.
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
    ResultKeyParts parts;
    if (!key.startsWith(QLatin1String("T:"))) {
        return parts;
    }
    // Markers are searched from the right, each before the last one found. With a 23-character
    // time, "T:<time>_C:1_D:0_F:2" gives c = 25, d = 29 and f = 33, so the camera is the one
    // character at 28.
    const int f = key.lastIndexOf(QLatin1String("_F:"));
    const int d = f > 0 ? key.lastIndexOf(QLatin1String("_D:"), f - 1) : -1;
    const int c = d > 0 ? key.lastIndexOf(QLatin1String("_C:"), d - 1) : -1;
    if (c < 2) {
        return parts;
    }
    bool okC = false;
    bool okD = false;
    bool okF = false;
    const QStringRef k(&key);
    parts.camera = k.mid(c + 3, d - c - 3).toInt(&okC);
    parts.detect = k.mid(d + 3, f - d - 3).toInt(&okD);
    parts.position = k.mid(f + 3).toInt(&okF);
    if (!okC || !okD || !okF) {
        // A fresh object is returned so that no half-filled numbers leave with an invalid key.
        return ResultKeyParts{};
    }
    parts.time = key.mid(2, c - 2);
    parts.valid = true;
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
        // The size check comes first because entry[0] and entry[1] are read. Points are appended
        // in call order, without sorting.
        if (entry.size() >= 2 && entry[0] == kTemperatureCode) {
            series[TempSeriesKey(camera, detect, f)].append(TempPoint{seconds, entry[1]});
        }
    }
}
