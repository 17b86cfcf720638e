#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>
#include <vector>

// Time format of every time stored in the result database and in the result-map keys.
constexpr const char* kResultTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";
QString FormatResultTime(const QDateTime& time);
QDateTime ParseResultTime(const QString& text);

// One camera's judgement of one detection, handed over by the per-camera pipeline.
struct ResultRecord {
    int camera = 0;                 // 0-based
    int detect = 0;                 // 0-based
    QDateTime roundStart;           // start of the machine cycle
    QDateTime detectStart;          // start of this camera's evaluation
    int result = 1;                 // camera verdict: 1 OK, 0 NG
    QVector<QVector<int>> details;  // one detail entry per evaluated region
    QVector<int> results;           // one region result per evaluated region: 1 OK, 0 NG
};

// Builds a record from the pipeline's standard-container form.
ResultRecord MakeResultRecord(int camera, int detect, const QDateTime& roundStart,
                              const QDateTime& detectStart,
                              const std::vector<std::vector<int>>& details,
                              const std::vector<int>& results, int verdict);

// Compact JSON arrays as stored in `roi_detail` and `roi_result`.
QString DetailsToJson(const QVector<QVector<int>>& details);
QString ResultsToJson(const QVector<int>& results);
QVector<QVector<int>> DetailsFromJson(const QString& json);
QVector<int> ResultsFromJson(const QString& json);

// One region result in the day or search map.
struct ResultEntry {
    int result = 1;  // 1 OK, 0 NG
    QString detectStart;
    QString roundStart;
};
using ResultMap = QMap<QString, ResultEntry>;

// "T:%1_C:%2_D:%3_F:%4": time text, camera, detection, region position.
QString ResultKey(const QString& time, int camera, int detect, int position);
struct ResultKeyParts {
    bool valid = false;
    QString time;
    int camera = -1;
    int detect = -1;
    int position = -1;
};
ResultKeyParts ParseResultKey(const QString& key);

// Function code of a temperature-alarm region; its detail entry is [9, T, low, high, emissivity].
constexpr int kTemperatureCode = 9;

// A point of a temperature series: whole seconds since the epoch and the temperature in °C.
struct TempPoint {
    qint64 seconds = 0;
    int temperature = 0;
};
using TempSeries = QMap<QString, QVector<TempPoint>>;
// "C:%1_D:%2_F:%3": camera, detection, region position.
QString TempSeriesKey(int camera, int detect, int position);

// Adds the entries of one record (or one stored row) to a result map under the given time
// text: a detection run again with the same time replaces its earlier entries.
void AddToResultMap(ResultMap& map, const QString& keyTime, int camera, int detect,
                    const QVector<int>& results, const QString& detectStart,
                    const QString& roundStart);
// Appends the temperature points of the detail entries (code 9) at the chosen region position
// (-1: every position) to the series.
void AddTemperaturePoints(TempSeries& series, int camera, int detect,
                          const QVector<QVector<int>>& details, qint64 seconds, int region = -1);
