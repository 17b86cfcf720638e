#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <functional>

#include "app/Limits.h"

#include "stats/ResultRecord.h"

// File and table layout of the result statistics, and the SQL shared by the result store, its
// worker and the hourly counter. Every statement runs with bound values.
namespace ResultDb {

constexpr const char* kDayFileFormat = "yyyy-MM-dd";
constexpr int kAllDetections = kMaxDetections;  // detection index of the camera's total row

constexpr const char* kCreateReportSql =
    "CREATE TABLE IF NOT EXISTS res_report(idx                INTEGER PRIMARY KEY,roundstart"
    "         VARCHAR(32) NOT NULL,detectstart        VARCHAR(32) NOT NULL,idx_camera         INT"
    " NOT NULL,idx_detect         INT NOT NULL,roi_detail         TEXT NOT NULL,roi_result       "
    "  TEXT NOT NULL,result             tinyint NOT NULL,description        TEXT)";
// Lets a search read the cycles of a range in order from the index alone, without sorting or
// touching the rows' region details (a month of results is counted in about a second).
constexpr const char* kCreateCycleIndexSql =
    "CREATE INDEX IF NOT EXISTS res_report_cycle ON res_report(roundstart, idx_camera, "
    "idx_detect, roi_result)";
constexpr const char* kCreateHourTableSql =
    "CREATE TABLE IF NOT EXISTS resstatistics(name TEXT, value1 TEXT, value2 TEXT)";

// Name of the `resstatistics` row of camera c and detection d (d = 8: all detections).
QString HourRowName(int camera, int detect);
// The 24 counts of one row as stored: every number followed by one blank.
QString FormatHourCounts(const QVector<int>& counts);
QVector<int> ParseHourCounts(const QString& text);

// The database of a day: the working directory's "ResStatistics.db" for today, otherwise
// "ResStatistics/yyyy-MM-dd.db".
QString DayFilePath(const QString& workDir, const QDate& day, const QDate& today);

// A named connection opened for the life of the object and removed afterwards; the name must
// be used on one thread only. Opening does not create a missing file unless asked to.
class ScopedConnection {
  public:
    // connectOptions are the SQLite driver's ("QSQLITE_OPEN_READONLY", "QSQLITE_BUSY_TIMEOUT=n").
    ScopedConnection(const QString& name, const QString& path, bool createMissing = true,
                     const QString& connectOptions = QString());
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    QSqlDatabase& db() { return m_db; }

  private:
    QString m_name;
    QSqlDatabase m_db;
};

// Creates `res_report` and its index when missing.
bool EnsureReportTable(QSqlDatabase& db);

// Creates the tables the system needs in an open database: `res_report`, and `resstatistics`
// with one row of zero counts per camera and detection that has none yet.
bool EnsureTables(QSqlDatabase& db);

// Inserts the records in one transaction. False (rolled back, logged) on any failure.
bool InsertRecords(QSqlDatabase& db, const QVector<ResultRecord>& records);

// A stored row of `res_report`.
struct ReportRow {
    QString roundStart;
    QString detectStart;
    int camera = 0;
    int detect = 0;
    QVector<QVector<int>> details;
    QVector<int> results;
    int result = 1;
};

// Rows whose cycle start lies in [from, to] (inclusive), restricted to a camera and a
// detection where those are not -1. A database without `res_report` has no rows. False when the
// query failed.
bool SelectRows(QSqlDatabase& db, const QDateTime& from, const QDateTime& to, int camera,
                int detect, const std::function<void(const ReportRow&)>& visit);

}  // namespace ResultDb
