#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

class ResultStore;

// The start of the statistics day as "restime.txt" holds it (seconds since the epoch); an
// invalid QDateTime when the text is no usable time.
QDateTime ParseDayStartText(const QByteArray& text);

// OK and NG results per hour of the statistics day, per camera and detection, kept in the table
// `resstatistics` of "ResStatistics.db"; it also owns the day change of the result database
// ("restime.txt" holds the start of the statistics day). Runs on the GUI thread.
class HourlyResultCounter {
  public:
    static constexpr int kHours = 24;
    // Catalogue message shown when the database cannot be opened at start-up.
    static constexpr int kFileErrorMessage = 544;

    // cameraCount and detectionsInUse (2 or 4 by machine type) choose the rows written; data
    // (may be null) is cleared at the day change.
    HourlyResultCounter(int cameraCount, int detectionsInUse, ResultStore* data,
                        const QString& workDir = QString());

    // Creates "ResStatistics.db" when missing, reads the counts and the start of the statistics
    // day. False when the database cannot be opened: the caller then shows catalogue message
    // kFileErrorMessage and runs SystemCommands::Reboot().
    bool Load(const QDateTime& now = QDateTime::currentDateTime());

    // Day change (run at every cycle start and before every count): when the statistics day
    // began on another date than now's, the day's database moves to "ResStatistics/<date>.db",
    // a fresh one is started and the day begins at 08:00 of now's date. True when it moved.
    bool CheckDayRollover(const QDateTime& now = QDateTime::currentDateTime());

    // One rendered archive image: add 1 to the OK or NG count of camera and detection at the
    // hour, and store the counts of every camera and detection in use.
    void CountHour(int hour, bool ok, int camera, int detect,
                   const QDateTime& now = QDateTime::currentDateTime());

    int OkCount(int camera, int detect, int hour) const;
    int NgCount(int camera, int detect, int hour) const;
    QDateTime DayStart() const { return m_dayStart; }

  private:
    QString DatabasePath() const;
    bool CreateDatabase();
    void ReadDayStart(const QDateTime& now);
    void WriteDayStart();
    bool StoreCounts();
    void ResetCounts();

    int m_cameraCount;
    int m_detections;
    ResultStore* m_data;
    QString m_workDir;
    QDateTime m_dayStart;
    // [camera][detection 0..8][hour]
    QVector<QVector<QVector<int>>> m_ok;
    QVector<QVector<QVector<int>>> m_ng;
};
