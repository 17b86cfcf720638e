/*
 * Counts OK and NG results per camera, detection and hour in memory and mirrors them to a database
 * file. Load() brings back stored counts and the start of the current day, which lives in a small
 * text file as epoch seconds. CountHour() first checks for a new day, then adds the result,
 * rebuilds the totals and stores the counts. At a day change the database is renamed into the
 * archive under the old day's date and counting restarts from zero in a new file.
 */
#include "stats/HourlyResultCounter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QtDebug>

#include "app/WorkDirLayout.h"
#include "stats/ResultDatabase.h"
#include "stats/ResultStore.h"

namespace {

QDateTime EightOClock(const QDate& day) {
    return QDateTime(day, QTime(8, 0, 0));
}

}  // namespace

QDateTime ParseDayStartText(const QByteArray& text) {
    bool ok = false;
    const qint64 seconds = QString::fromUtf8(text).trimmed().toLongLong(&ok);
    // Beyond the year 9999 the day's archive name would be no "yyyy-MM-dd" date.
    constexpr qint64 kLastSecond = 253402300799;  // 9999-12-31 23:59:59 UTC
    // Text that is not a number, zero and negative values all give an invalid QDateTime, which
    // ReadDayStart() treats as nothing stored.
    if (!ok || seconds <= 0 || seconds > kLastSecond) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// Both limits are clamped because they drive loops over fixed-size tables. The directory is made
// absolute here, so a later change of the process's working directory cannot redirect the files.
HourlyResultCounter::HourlyResultCounter(int cameraCount, int detectionsInUse, ResultStore* data,
                                         const QString& workDir)
    : m_cameraCount(qBound(0, cameraCount, kMaxCameras)),
      m_detections(qBound(0, detectionsInUse, ResultDb::kAllDetections)),
      m_data(data),
      m_workDir(
          QDir(workDir.isEmpty() ? WorkDirLayout::current().root() : workDir).absolutePath()) {
    ResetCounts();
}

QString HourlyResultCounter::DatabasePath() const {
    return WorkDirLayout(m_workDir).resultDb();
}

void HourlyResultCounter::ResetCounts() {
    const QVector<int> hours(kHours, 0);
    // The extra last entry, index kAllDetections, holds the sum over all detections. The tables
    // span kMaxCameras whatever the configured camera count.
    const QVector<QVector<int>> detections(ResultDb::kAllDetections + 1, hours);
    m_ok = QVector<QVector<QVector<int>>>(kMaxCameras, detections);
    m_ng = m_ok;
}

bool HourlyResultCounter::CreateDatabase() {
    ResultDb::ScopedConnection connection(QStringLiteral("createResDB"), DatabasePath());
    return connection.isOpen() && ResultDb::EnsureTables(connection.db());
}

bool HourlyResultCounter::Load(const QDateTime& now) {
    if (!QFile::exists(DatabasePath())) {
        // The result can be ignored, as the block below opens the file and ensures the tables
        // itself and reports a failure.
        CreateDatabase();
    }
    {
        ResultDb::ScopedConnection connection(QStringLiteral("dbResStatistics"), DatabasePath());
        if (!connection.isOpen() || !ResultDb::EnsureTables(connection.db())) {
            qCritical() << "result statistics: cannot open" << DatabasePath();
            return false;
        }
        QSqlQuery query(connection.db());
        query.prepare(QStringLiteral("select value1 ,value2 from resstatistics where name=?"));
        for (int c = 0; c < m_cameraCount; ++c) {
            for (int d = 0; d <= ResultDb::kAllDetections; ++d) {
                // Skips detections not in use but keeps the total: with 3 in use, d runs over 0,
                // 1, 2 and kAllDetections. StoreCounts() selects the same rows.
                if (d >= m_detections && d != ResultDb::kAllDetections) {
                    continue;
                }
                query.addBindValue(ResultDb::HourRowName(c, d));
                // A row that is missing or cannot be read leaves the counts in memory as they
                // were. Each exec() restarts the positional binding, so the prepared query can be
                // reused.
                if (query.exec() && query.next()) {
                    m_ok[c][d] = ResultDb::ParseHourCounts(query.value(0).toString());
                    m_ng[c][d] = ResultDb::ParseHourCounts(query.value(1).toString());
                }
            }
        }
    }
    ReadDayStart(now);
    return true;
}

void HourlyResultCounter::ReadDayStart(const QDateTime& now) {
    QFile file(WorkDirLayout(m_workDir).resultDayFile());
    if (file.open(QIODevice::ReadOnly)) {
        const QDateTime stored = ParseDayStartText(file.readAll());
        if (stored.isValid()) {
            m_dayStart = stored;
            return;
        }
    }
    // Without a usable stored value the day begins at the latest 08:00: 07:30 on 10 May gives 9
    // May 08:00, and 08:00 on 10 May gives that same moment. It is saved at once so that a restart
    // finds it.
    m_dayStart =
        now.time() < QTime(8, 0) ? EightOClock(now.date().addDays(-1)) : EightOClock(now.date());
    WriteDayStart();
}

void HourlyResultCounter::WriteDayStart() {
    // QSaveFile replaces the old file only on commit(), so a failed write keeps the previous day
    // start. commit() also reports errors from the write() before it.
    QSaveFile file(WorkDirLayout(m_workDir).resultDayFile());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "result statistics: cannot write restime.txt";
        return;
    }
    file.write(QByteArray::number(m_dayStart.toSecsSinceEpoch()));
    if (!file.commit()) {
        qWarning() << "result statistics: cannot write restime.txt";
    }
}

bool HourlyResultCounter::CheckDayRollover(const QDateTime& now) {
    // Covers a count that arrives before Load() has run or after it failed to open the database.
    if (!m_dayStart.isValid()) {
        ReadDayStart(now);
    }
    // Only the calendar dates are compared, not the hour.
    if (m_dayStart.date() == now.date()) {
        return false;
    }
    const WorkDirLayout layout(m_workDir);
    // The directory must exist first, since rename does not create it.
    QDir().mkpath(layout.resultArchiveDir());
    const QString dayName =
        m_dayStart.date().toString(QString::fromLatin1(ResultDb::kDayFileFormat));
    const QString target = layout.resultArchiveFile(dayName);
    // QFile::rename does not overwrite, so an archive already there for that day makes this fail.
    // The counts then stay in memory and in the current file.
    const bool moved = QFile::rename(DatabasePath(), target);
    if (moved) {
        qInfo().noquote() << QStringLiteral("rename %1.db success").arg(dayName);
        CreateDatabase();
        // The new day starts with zero counts, in the new file and in memory.
        ResetCounts();
        if (m_data) {
            m_data->ClearDay();
        }
    } else {
        qWarning() << "fail rename";
    }
    // Advances even after a failed rename, so the attempt is not repeated on every count of the
    // same day.
    m_dayStart = EightOClock(now.date());
    WriteDayStart();
    return moved;
}

void HourlyResultCounter::CountHour(int hour, bool ok, int camera, int detect,
                                    const QDateTime& now) {
    // Runs before the increment, so the first result of a new day lands in the fresh tables and
    // not in the archived ones.
    CheckDayRollover(now);
    // detect may not be kAllDetections here, because that slot is derived below and a direct count
    // would be overwritten.
    if (hour < 0 || hour >= kHours || camera < 0 || camera >= kMaxCameras || detect < 0 ||
        detect >= ResultDb::kAllDetections) {
        qWarning() << "result statistics: count out of range" << hour << camera << detect;
        return;
    }
    ++(ok ? m_ok : m_ng)[camera][detect][hour];
    for (int c = 0; c < kMaxCameras; ++c) {
        for (int h = 0; h < kHours; ++h) {
            // Totals are rebuilt from the single detections: OK counts of 4, 2 and 1 in one hour
            // give 7.
            int okSum = 0;
            int ngSum = 0;
            for (int d = 0; d < ResultDb::kAllDetections; ++d) {
                okSum += m_ok[c][d][h];
                ngSum += m_ng[c][d][h];
            }
            m_ok[c][ResultDb::kAllDetections][h] = okSum;
            m_ng[c][ResultDb::kAllDetections][h] = ngSum;
        }
    }
    // Every store writes the full tables, so a failed one is made good by the next that succeeds.
    StoreCounts();
}

bool HourlyResultCounter::StoreCounts() {
    ResultDb::ScopedConnection connection(QStringLiteral("dbResStatistics"), DatabasePath());
    if (!connection.isOpen()) {
        return false;
    }
    QSqlDatabase& db = connection.db();
    // One transaction covers all rows, so the file never holds new counts for some cameras and old
    // ones for others.
    db.transaction();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("update resstatistics set value1 = ?, value2 = ? where name = ?"));
    for (int c = 0; c < m_cameraCount; ++c) {
        for (int d = 0; d <= ResultDb::kAllDetections; ++d) {
            if (d >= m_detections && d != ResultDb::kAllDetections) {
                continue;
            }
            // Bound in placeholder order: OK, NG, row name. An update that matches no row still
            // succeeds, so the rows must already exist.
            query.addBindValue(ResultDb::FormatHourCounts(m_ok[c][d]));
            query.addBindValue(ResultDb::FormatHourCounts(m_ng[c][d]));
            query.addBindValue(ResultDb::HourRowName(c, d));
            if (!query.exec()) {
                qWarning() << "result statistics: update failed";
                db.rollback();
                return false;
            }
        }
    }
    return db.commit();
}

int HourlyResultCounter::OkCount(int camera, int detect, int hour) const {
    // Unlike CountHour(), this accepts kAllDetections, which reads the total. Out-of-range
    // arguments give 0.
    if (camera < 0 || camera >= kMaxCameras || detect < 0 || detect > ResultDb::kAllDetections ||
        hour < 0 || hour >= kHours) {
        return 0;
    }
    return m_ok[camera][detect][hour];
}

// Uses the same ranges as OkCount(), so both can be asked with the same indices.
int HourlyResultCounter::NgCount(int camera, int detect, int hour) const {
    if (camera < 0 || camera >= kMaxCameras || detect < 0 || detect > ResultDb::kAllDetections ||
        hour < 0 || hour >= kHours) {
        return 0;
    }
    return m_ng[camera][detect][hour];
}
