/*
 * Keeps a log of operator actions in one SQLite file per day. Open() makes sure the file has its
 * table, learns which day it covers and runs CheckDate(), which renames the file into the archive
 * and starts a new one when the day differs. RecordOperation() feeds Insert(), which reopens the
 * connection if it was closed in between. For browsing, DayList() names the days, OpenDay() turns
 * an entry into a database and CreateRecordModel() puts a table model on it.
 */
#include "params/OperationRecords.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTextStream>
#include <QThread>
#include <QtDebug>

#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Creates the table and the first row of a new record file on a connection of its own.
bool CreateRecordFile(const QString& path) {
    const QString name = QStringLiteral("recordCreate");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(
                     QStringLiteral("CREATE TABLE IF NOT EXISTS RECORD(recordtime     VARCHAR(255),"
                                    "recordpassword VARCHAR(255),remarks        VARCHAR(1024))")) &&
                 query.exec(QStringLiteral(
                     "INSERT INTO RECORD ('recordtime', 'recordpassword', 'remarks')VALUES "
                     "('00.00.00', 'auto', '自动条目,生成新的数据库')"));
            if (!ok) {
                qCritical().noquote() << "cannot create" << path << query.lastError().text();
            }
            db.close();
        } else {
            qCritical().noquote() << "cannot create" << path << db.lastError().text();
        }
    }
    // Qt wants no handle or query left on a connection when it is removed, so both live in the
    // block above, which has ended by now.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The file's existence alone proves nothing, because SQLite creates an empty file when it opens a
// missing path for writing. The table itself is therefore looked up.
bool HasRecordTable(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    const QString name = QStringLiteral("recordProbe");
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so that the probe neither creates nor changes the file it looks at.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            found = query.exec(
                        QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                       "name='RECORD'")) &&
                    query.next() && query.value(0).toInt() == 1;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

// The day becomes part of a file path in OpenDay(), so a name with a path separator or a parent
// step is refused. Suffixed names such as "<date>_2" pass.
bool IsPlainDayName(const QString& day) {
    return !day.isEmpty() && !day.contains(QLatin1Char('/')) && !day.contains(QLatin1Char('\\')) &&
           !day.contains(QLatin1String(".."));
}

void RemoveConnection(const char* name) {
    const QString connection = QLatin1String(name);
    if (QSqlDatabase::contains(connection)) {
        // The handle is a temporary that is gone before removeDatabase() runs; a named one would
        // still refer to the connection.
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }
}

}  // namespace

// Reading into a string stops at white space, so the newline that WriteDateFile() appends does not
// become part of the day.
QString ParseRecordDayText(const QByteArray& text) {
    QString day;
    QTextStream in(text);
    in >> day;
    // The date names the archive file: anything but a date would name a path elsewhere.
    if (!QDate::fromString(day, kDateFormat).isValid()) {
        return QString();
    }
    return day;
}

OperationRecords& OperationRecords::Instance() {
    static OperationRecords records;
    return records;
}

OperationRecords::OperationRecords() {
    SetClock(nullptr);
}

void OperationRecords::SetClock(Clock clock) {
    // A null clock selects the system time. The constructor relies on this, so Today() and
    // Insert() can call m_clock without testing it.
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

QString OperationRecords::Today() const {
    return m_clock().date().toString(kDateFormat);
}

bool OperationRecords::Open() {
    Close();
    // A file without the table (left by a write before start-up) would drop every record.
    const WorkDirLayout& layout = WorkDirLayout::current();
    if (!HasRecordTable(layout.recordDb())) {
        CreateRecordFile(layout.recordDb());
    }
    // The result tells whether the file could be opened here. CheckDate() below may close the
    // connection again, and the next Insert() then reopens it.
    const bool open = EnsureConnection();
    QDir().mkpath(layout.recordArchiveDir());

    m_coveredDate.clear();
    QFile file{layout.recordDayFile()};
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_coveredDate = ParseRecordDayText(file.readAll());
        if (m_coveredDate.isEmpty()) {
            qWarning().noquote() << file.fileName() << "holds no date";
        }
    }
    // Without a readable date the existing rows are taken as today's, so CheckDate() finds no day
    // change and leaves the file in place.
    if (m_coveredDate.isEmpty()) {
        m_coveredDate = Today();
        WriteDateFile();
    }
    CheckDate();
    return open;
}

void OperationRecords::Close() {
    RemoveConnection(kConnection);
    RemoveConnection(kListConnection);
}

bool OperationRecords::EnsureConnection() {
    const QString connection = QLatin1String(kConnection);
    // The false argument stops Qt from opening the connection by itself, so that a failure is
    // noticed and logged below.
    QSqlDatabase db = QSqlDatabase::contains(connection)
                          ? QSqlDatabase::database(connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    if (db.isOpen()) {
        return true;
    }
    // Set again on every reopening, so the connection follows the current working directory
    // layout.
    db.setDatabaseName(WorkDirLayout::current().recordDb());
    if (!db.open()) {
        qWarning().noquote() << "cannot open" << db.databaseName() << db.lastError().text();
        return false;
    }
    return true;
}

bool OperationRecords::Insert(const QString& text, int userLevel) {
    if (!EnsureConnection()) {
        return false;
    }
    QSqlQuery insert(QSqlDatabase::database(QLatin1String(kConnection), false));
    insert.prepare(QStringLiteral(
        "INSERT INTO RECORD (recordtime, recordpassword, remarks) VALUES (?, ?, ?)"));
    // Only the time of day is stored; the day of a row follows from the file it is in.
    insert.addBindValue(m_clock().time().toString(QStringLiteral("hh.mm.ss")));
    insert.addBindValue(UserLevelText(userLevel));
    insert.addBindValue(text);
    if (!insert.exec()) {
        qWarning().noquote() << "operation record dropped:" << insert.lastError().text();
        return false;
    }
    return true;
}

bool OperationRecords::Clear() {
    if (!EnsureConnection()) {
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(QLatin1String(kConnection), false));
    if (!query.exec(QStringLiteral("DELETE FROM RECORD"))) {
        qWarning().noquote() << "records not cleared:" << query.lastError().text();
        return false;
    }
    return true;
}

void OperationRecords::CheckDate() {
    const QString today = Today();
    // This tests for a different day, not a later one: a clock set back by a day also archives the
    // file, under the date it covered.
    if (today == m_coveredDate) {
        return;
    }
    // Closed before the rename, as an open handle would go on writing to the file under its
    // archive name. The connection stays registered for EnsureConnection().
    QSqlDatabase::database(QLatin1String(kConnection), false).close();

    const WorkDirLayout& layout = WorkDirLayout::current();
    const QString current = layout.recordDb();
    QString target = QFileInfo(layout.recordArchiveFile(m_coveredDate)).absoluteFilePath();
    // The first archive of a date has the plain name, the next ones get "_2", "_3" and so on. The
    // search has to finish before the rename, which does not overwrite an existing file.
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target =
            QFileInfo(layout.recordArchiveFile(QStringLiteral("%1_%2").arg(m_coveredDate).arg(n)))
                .absoluteFilePath();
    }
    // With no current file there is nothing to rename, but a fresh one is still needed.
    if (!QFileInfo::exists(current) || QFile::rename(current, target)) {
        qInfo().noquote() << "records of" << m_coveredDate << "archived as" << target;
        CreateRecordFile(current);
    } else {
        qCritical().noquote() << "cannot archive" << current << "as" << target
                              << "- records continue in the same file";
    }
    QThread::msleep(300);
    m_coveredDate = today;
    WriteDateFile();
}

void OperationRecords::WriteDateFile() {
    // QSaveFile replaces the old file only in commit(), so a failed write leaves the previous date
    // readable.
    QSaveFile file{WorkDirLayout::current().recordDayFile()};
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(m_coveredDate.toLatin1() + '\n');
        if (file.commit()) {
            return;
        }
    }
    qWarning().noquote() << "cannot write" << file.fileName();
}

QStringList OperationRecords::DayList() const {
    QStringList days{Today()};
    const QFileInfoList files =
        QDir(WorkDirLayout::current().recordArchiveDir())
            .entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    // Names in the form year-month-day sort by age as text, so walking the ascending list
    // backwards gives the newest first.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        // Strips only ".db" and keeps a "_2" suffix, so OpenDay() can build the same file name
        // again.
        days << it->completeBaseName();
    }
    return days;
}

QSqlDatabase OperationRecords::OpenDay(const QStringList& days, int index) {
    if (index <= 0) {
        EnsureConnection();
        return QSqlDatabase::database(QLatin1String(kConnection), false);
    }
    // Only one archive is open at a time. Models and queries on the previously opened one must be
    // gone before this call, since their connection is removed here.
    RemoveConnection(kListConnection);
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kListConnection));
    // The handle returned here was never opened, so the caller sees the same closed database as
    // after a failed open.
    if (index >= days.size() || !IsPlainDayName(days[index])) {
        return db;
    }
    db.setDatabaseName(
        QFileInfo(WorkDirLayout::current().recordArchiveFile(days[index])).absoluteFilePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        qWarning().noquote() << "cannot open archived day" << days[index];
    }
    return db;
}

QString UserLevelText(int level) {
    switch (level) {
        case 2:
            return UiText(154);
        case 1:
            return UiText(155);
        // Takes in level 0, which CurrentLevel() reports while no level source is set.
        default:
            return UiText(156);
    }
}

void RecordOperation(const QString& text) {
    OperationRecords& records = OperationRecords::Instance();
    // The result of Insert() is not passed on, so callers learn of a dropped record only from the
    // log.
    records.Insert(text, records.CurrentLevel());
}

QSqlTableModel* CreateRecordModel(const QSqlDatabase& db, QObject* parent) {
    auto* model = new QSqlTableModel(parent, db);
    model->setTable(QStringLiteral("RECORD"));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // Column 0 is the zero-padded time text, so text order is time order, and the "00.00.00" row
    // of a new file comes last.
    model->setSort(0, Qt::DescendingOrder);
    for (int column = 0; column < 3; ++column) {
        model->setHeaderData(column, Qt::Horizontal, UiText(288 + column));
    }
    model->select();
    return model;
}
