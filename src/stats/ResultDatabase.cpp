/*
 * Holds the SQL and the file handling for the result databases, one SQLite file per day. A caller
 * opens a file through ScopedConnection, checks isOpen(), and passes db() to the functions that
 * create tables, insert records or select rows. These functions work on the connection they are
 * given and report failure by returning false. The hourly counts are stored as text, so
 * FormatHourCounts and ParseHourCounts must agree on the blank as separator.
 */
#include "stats/ResultDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtDebug>

#include "app/WorkDirLayout.h"

namespace ResultDb {

// Camera 0 and detection 3 give "C0_D3". The name is the key by which EnsureTables finds a row, so
// a changed format would make it add a second set of rows to existing files.
QString HourRowName(int camera, int detect) {
    return QStringLiteral("C%1_D%2").arg(camera).arg(detect);
}

QString FormatHourCounts(const QVector<int>& counts) {
    QString text;
    for (int v : counts) {
        text += QStringLiteral("%1 ").arg(v);
    }
    return text;
}

// The result has 24 entries whatever the text holds: missing hours stay 0, negative numbers and
// text that is no number become 0, and fields after the 24th are ignored. "5 x -3" gives 5 and
// then 23 zeros.
QVector<int> ParseHourCounts(const QString& text) {
    QVector<int> counts(24, 0);
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int h = 0; h < 24 && h < fields.size(); ++h) {
        counts[h] = qMax(0, fields[h].toInt());
    }
    return counts;
}

// The caller's today decides, not the clock, so the same day leads to another file once today has
// moved on.
QString DayFilePath(const QString& workDir, const QDate& day, const QDate& today) {
    const WorkDirLayout layout(workDir);
    if (day == today) {
        return layout.resultDb();
    }
    return layout.resultArchiveFile(day.toString(QString::fromLatin1(kDayFileFormat)));
}

ScopedConnection::ScopedConnection(const QString& name, const QString& path, bool createMissing,
                                   const QString& connectOptions)
    : m_name(name) {
    // SQLite creates a missing file on opening, so the existence is tested beforehand. After this
    // return m_db is still an invalid handle: isOpen() is false and the destructor has no
    // connection to remove.
    if (!createMissing && !QFile::exists(path)) {
        return;
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(connectOptions);
    if (!m_db.open()) {
        qWarning() << "result database: cannot open" << path << m_db.lastError().text();
    }
}

ScopedConnection::~ScopedConnection() {
    // Read before m_db is reset, since a connection that failed to open is registered too and must
    // also be removed.
    const bool registered = m_db.isValid();
    if (m_db.isOpen()) {
        m_db.close();
    }
    // Qt wants no handle left on a connection when it is removed, so the member is emptied first.
    // For the same reason queries made on db() must end before this object does.
    m_db = QSqlDatabase();
    if (registered) {
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool EnsureReportTable(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(kCreateReportSql)) ||
        !query.exec(QString::fromLatin1(kCreateCycleIndexSql))) {
        qWarning() << "result database: cannot create res_report" << query.lastError().text();
        return false;
    }
    return true;
}

// May be run on a database already in use: only rows that are absent are added, and existing
// counts stay as they are.
bool EnsureTables(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!EnsureReportTable(db) || !query.exec(QString::fromLatin1(kCreateHourTableSql))) {
        qWarning() << "result database: cannot create tables" << query.lastError().text();
        return false;
    }
    const QString zeros = FormatHourCounts(QVector<int>(24, 0));
    QSqlQuery exists(db);
    exists.prepare(QStringLiteral("select count(*) from resstatistics where name = ?"));
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("insert into resstatistics (name, value1, value2) values (?, ?, ?)"));
    db.transaction();
    for (int c = 0; c < kMaxCameras; ++c) {
        // The upper limit is included because index kAllDetections is the camera's total row.
        for (int d = 0; d <= kAllDetections; ++d) {
            const QString name = HourRowName(c, d);
            exists.addBindValue(name);
            if (!exists.exec() || !exists.next()) {
                db.rollback();
                return false;
            }
            const bool present = exists.value(0).toInt() > 0;
            // Ends the select before the insert, so no read stays open on the table being written,
            // and frees the statement for the next name.
            exists.finish();
            if (present) {
                continue;
            }
            insert.addBindValue(name);
            insert.addBindValue(zeros);
            insert.addBindValue(zeros);
            if (!insert.exec()) {
                qWarning() << "result database: cannot add" << name << insert.lastError().text();
                db.rollback();
                return false;
            }
        }
    }
    return db.commit();
}

// An empty list commits an empty transaction and returns true. The values are bound by position,
// so their order must follow the column list of the statement.
bool InsertRecords(QSqlDatabase& db, const QVector<ResultRecord>& records) {
    if (!db.transaction()) {
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO res_report (roundstart, detectstart, idx_camera, idx_detect, roi_detail, "
        "roi_result, result, description) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const ResultRecord& r : records) {
        query.addBindValue(FormatResultTime(r.roundStart));
        query.addBindValue(FormatResultTime(r.detectStart));
        query.addBindValue(r.camera);
        query.addBindValue(r.detect);
        query.addBindValue(DetailsToJson(r.details));
        query.addBindValue(ResultsToJson(r.results));
        query.addBindValue(r.result);
        query.addBindValue(QString(QLatin1String("")));
        if (!query.exec()) {
            qWarning() << "result database: insert failed" << query.lastError().text();
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool SelectRows(QSqlDatabase& db, const QDateTime& from, const QDateTime& to, int camera,
                int detect, const std::function<void(const ReportRow&)>& visit) {
    // A database whose tables are not made yet (a first start, or the hourly counter still
    // creating the file) holds no rows: nothing to search, no error.
    if (!db.tables().contains(QStringLiteral("res_report"))) {
        return true;
    }
    // The times are compared as stored text ("yyyy-MM-dd hh:mm:ss.zzz" sorts by time), which
    // keeps the milliseconds of the range end.
    QString sql = QStringLiteral(
        "select roundstart, detectstart, idx_camera, idx_detect, roi_detail, roi_result, result "
        "from res_report where roundstart between ? and ?");
    if (detect >= 0) {
        sql += QStringLiteral(" and idx_detect = ?");
    }
    if (camera >= 0) {
        sql += QStringLiteral(" and idx_camera = ?");
    }
    // The rows come in order of the primary key, not of their start time.
    sql += QStringLiteral(" order by idx");
    QSqlQuery query(db);
    // Rows are read one after the other without Qt caching those already passed, which keeps
    // memory low on a large day.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        qWarning() << "result database: select failed" << query.lastError().text();
        return false;
    }
    query.addBindValue(FormatResultTime(from));
    query.addBindValue(FormatResultTime(to));
    // Detection before camera, the order in which the conditions were appended above; swapped,
    // each number would be compared with the other column.
    if (detect >= 0) {
        query.addBindValue(detect);
    }
    if (camera >= 0) {
        query.addBindValue(camera);
    }
    if (!query.exec()) {
        qWarning() << "result database: select failed" << query.lastError().text();
        return false;
    }
    while (query.next()) {
        ReportRow row;
        row.roundStart = query.value(0).toString();
        row.detectStart = query.value(1).toString();
        row.camera = query.value(2).toInt();
        row.detect = query.value(3).toInt();
        row.details = DetailsFromJson(query.value(4).toString());
        row.results = ResultsFromJson(query.value(5).toString());
        row.result = query.value(6).toInt();
        // Called while the select is still open, with a row that lives only for this loop pass;
        // the visitor must copy what it wants to keep and cannot stop the loop.
        visit(row);
    }
    return true;
}

}  // namespace ResultDb
