/*
 * Opens the parameter and serial number databases and moves their rows to and from memory. Opening
 * comes first: EnsureUsable() probes the file and puts the factory copy in place of a missing or
 * damaged one, then a named connection is opened that the later functions look up by name.
 * LoadSystemParams() needs both connections, because it also counts the bound cameras from the
 * serial numbers. SaveSystemParams() writes its rows in one transaction. The current group index
 * is kept apart, in a small text file.
 */
#include "params/ParamStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QtDebug>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"

int g_currentGroupIndex = 0;

namespace {

// A function-local static exists from its first use, so the callback can be set even while other
// globals are still being initialised.
ParamFileWarning& Warning() {
    static ParamFileWarning warning;
    return warning;
}

void WarnOperator(const QString& text) {
    // Works on a copy with the line breaks replaced, so the log gets one line while the callback
    // receives the text unchanged.
    qWarning().noquote() << "parameter file warning:"
                         << QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "));
    if (Warning()) {
        Warning()(text);
    }
}

// Opens the file on a throw-away connection and checks that it is SQLite with a `sysparam`
// table. A missing file is not usable either.
bool IsUsableParamFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    const QString name = QStringLiteral("paramProbe");
    bool usable = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            // SQLite reads the file only when the first query runs, so opening succeeds even on a
            // file of another format. This query is the real test.
            usable = query.exec(
                         QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                        "name='sysparam'")) &&
                     query.next() && query.value(0).toInt() == 1;
            if (!usable) {
                qWarning().noquote()
                    << path << "is not a parameter database:" << query.lastError().text();
            }
            db.close();
        }
    }
    // Runs after the block that held the handle and the query, as Qt requires for removing a
    // connection.
    QSqlDatabase::removeDatabase(name);
    return usable;
}

// Keeps a damaged file for inspection under a dated name; never deletes it.
void MoveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    // The stamp is exact to the second only, so a second file moved within that second gets "-2".
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    }
    if (QFile::rename(path, target)) {
        qCritical().noquote() << "damaged" << path << "moved aside to" << target;
    } else {
        qCritical().noquote() << "damaged" << path << "could not be moved aside to" << target;
    }
}

// Missing or damaged: warn, then restore the factory copy. False when the file was usable.
bool EnsureUsable(const QString& file, const QString& factory) {
    if (IsUsableParamFile(file)) {
        return false;
    }
    // MoveAside() reports no result, so the second existence test below shows whether the name is
    // free. QFile::copy() does not overwrite and would fail on a file still there.
    if (QFileInfo::exists(file)) {
        MoveAside(file);
    } else {
        qWarning().noquote() << file << "is missing";
    }
    if (QFileInfo::exists(file)) {
        return true;  // could not be moved: leave it for the operator, run on defaults
    }
    WarnOperator(CatalogueText(160, 0));
    if (QFile::copy(factory, file)) {
        // QFile::copy() takes over the permissions of its source, so a write-protected factory
        // file would give a database that cannot be updated.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
        qInfo().noquote() << file << "restored from" << factory;
    } else {
        qCritical().noquote() << "cannot restore" << file << "from" << factory;
    }
    // Also true when the copy failed: the result says that the file was not usable, not that it
    // has been restored.
    return true;
}

bool OpenConnection(const QString& connection, const QString& file) {
    // An earlier connection of this name is dropped first, so handles and queries taken from it
    // must no longer be in use.
    if (QSqlDatabase::contains(connection)) {
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    // After a failure the connection stays registered but closed, so lookups by name give a closed
    // database.
    if (!db.open()) {
        qCritical().noquote() << "cannot open" << file << db.lastError().text();
        return false;
    }
    return true;
}

void CloseConnection(const QString& connection) {
    if (QSqlDatabase::contains(connection)) {
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }
}

QSqlDatabase ParamDb() {
    // Does not open a closed connection by itself; SaveSystemParams() relies on that when it tests
    // isOpen().
    return QSqlDatabase::database(QLatin1String(kParamConnection), false);
}
QSqlDatabase SerialDb() {
    return QSqlDatabase::database(QLatin1String(kSerialConnection), false);
}

// Value of one row, or a null string when the row is missing or the select fails.
QString SelectValue(QSqlQuery& select, const QString& name) {
    // The statement is prepared once by the caller and run again for each name, so it must have
    // exactly one placeholder, at position 0.
    select.bindValue(0, name);
    if (select.exec() && select.next()) {
        return select.value(0).toString();
    }
    return QString();
}

void InsertRow(QSqlDatabase db, const QString& name, const QString& value) {
    QSqlQuery insert(db);
    // Gives no column names, so the table must have exactly two columns, name before value.
    insert.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(value);
    if (insert.exec()) {
        qInfo().noquote() << "inserted missing row" << name << value;
    } else {
        qWarning().noquote() << "cannot insert row" << name << insert.lastError().text();
    }
}

void LoadGroupIndex() {
    // Reset first, because SaveCurrentGroupIndex() below writes this global: a file that cannot be
    // opened is created with index 0.
    g_currentGroupIndex = 0;
    QFile file(WorkDirLayout::current().parameterGroupFile());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        g_currentGroupIndex = ParseGroupIndexText(file.readAll());
        return;
    }
    SaveCurrentGroupIndex();
}

}  // namespace

int ParseGroupIndexText(const QByteArray& text) {
    int index = 0;
    QTextStream in(text);
    in >> index;
    // "7" and a newline give 7. Empty text or text that does not start with a number sets an error
    // status and gives 0.
    return in.status() == QTextStream::Ok ? index : 0;
}

// Has to be set before the databases are opened if the operator is to see their warnings; until
// then these go only to the log.
void SetParamFileWarning(ParamFileWarning warning) {
    Warning() = std::move(warning);
}

bool OpenParamDatabase(bool* replaced) {
    const WorkDirLayout& layout = WorkDirLayout::current();
    const bool wasReplaced = EnsureUsable(layout.paramDb(), layout.factoryParamDb());
    // The pointer may be null when the caller does not need to know.
    if (replaced) {
        *replaced = wasReplaced;
    }
    return OpenConnection(QLatin1String(kParamConnection), layout.paramDb());
}

void CloseParamDatabase() {
    CloseConnection(QLatin1String(kParamConnection));
}

bool OpenSerialDatabase() {
    const WorkDirLayout& layout = WorkDirLayout::current();
    EnsureUsable(layout.serialDb(), layout.factorySerialDb());
    return OpenConnection(QLatin1String(kSerialConnection), layout.serialDb());
}

void CloseSerialDatabase() {
    CloseConnection(QLatin1String(kSerialConnection));
}

void LoadSystemParams(SystemParams& record) {
    LoadGroupIndex();

    QSqlDatabase db = ParamDb();
    QSqlQuery select(db);
    select.prepare(QStringLiteral("select value from sysparam where name=?"));
    for (const SystemParamKey* key : SystemParamKeys()) {
        const QString name = QLatin1String(key->name);
        const QString value = SelectValue(select, name);
        // A missing row leaves the field as the caller passed it in, so the record must hold its
        // defaults before loading.
        if (!value.isNull()) {
            ParseParamValue(*key, value, record);
        } else if (key->insertWhenMissing) {
            // Only the table gets this text; the record is not changed by it.
            InsertRow(db, name, QLatin1String(key->insertWhenMissing));
        }
        if (name == QLatin1String("isPswUsed")) {
            const QString password = SelectValue(select, QStringLiteral("password"));
            // A usable stored password replaces the one in the record. Otherwise a usable one
            // already there is kept without a message, and the warning appears only when neither
            // is usable.
            if (IsUsablePassword(password)) {
                record.password = password;
            } else if (!IsUsablePassword(record.password)) {
                qWarning() << "stored password missing or unreadable: the factory password "
                              "applies until a new one is saved";
            }
        }
    }
    // The language is taken over only after the checks, so the global gets the checked value.
    ApplyLoadChecks(record);
    g_languageIndex = record.language_index;
    record.bound_camera_count = CountBoundSerials(LoadSerialNumbers());
}

bool SaveSystemParams(const SystemParams& source) {
    static const char* const kSaveOrder[] = {
        "trigInDelay",  "exposeTime", "sharp",    "contrast", "adjustPlus", "numFailDetect",
        "numAllDetect", "isPswUsed",  "password", "system1",  "system2",    "system3",
        "system4",      "system5",    "system6",  "system7",  "system8",    "system9",
        "system10",     "system11",   "system12", "mirror"};
    SystemParams record = source;
    // The saved language is the one in use now, not the one in the source record, which stays
    // unchanged because this is a copy.
    record.language_index = EffectiveLanguage(g_languageIndex);

    QSqlDatabase db = ParamDb();
    // One transaction covers all the rows, so a failure on any of them leaves the stored set as it
    // was.
    if (!db.isOpen() || !db.transaction()) {
        qCritical().noquote() << "parameters not saved: no transaction on PARAM.db"
                              << db.lastError().text();
        return false;
    }
    QSqlQuery update(db);
    // An update creates no row: a name absent from the table is passed over without an error.
    // Missing rows are inserted by LoadSystemParams().
    update.prepare(QStringLiteral("update sysparam set value=? where name=?"));
    for (const char* name : kSaveOrder) {
        const SystemParamKey* key = FindSystemParamKey(QLatin1String(name));
        // A name without a key is taken to be the password. A name added to the list above
        // therefore needs a key, or the password text would be stored under it.
        update.bindValue(0, key ? FormatParamValue(*key, record) : record.password);
        update.bindValue(1, QLatin1String(name));
        if (!update.exec()) {
            qCritical().noquote() << "parameters not saved:" << name << update.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        qCritical().noquote() << "parameters not saved:" << db.lastError().text();
        // SQLite can leave the transaction open when a commit fails, for instance on a locked
        // file, and the next save could then not begin its own.
        db.rollback();
        return false;
    }
    return true;
}

ParameterRecord ProcessParameterRecord() {
    // Dereferences g_params, which must point to a record by the time this is called.
    return {*g_params, g_restart};
}

// These are plain copies: later edits to the record do not reach g_restart until this is called
// again.
void TakeRestartCopies(const SystemParams& record) {
    g_restart.ioPortNumber = record.io_port_number;
    g_restart.colourCamera = record.colour_camera != 0;
    g_restart.grayChannel = record.gray_channel != 0;
    // The stored flag is inverted: 0 in the record means that the optimisation is on.
    g_restart.lensOptimisation = record.no_lens_optimisation == 0;
    g_restart.maxTemplates = record.max_templates;
    g_restart.ngImageRecords = record.ng_image_records;
    g_restart.okImageRecords = record.ok_image_records;
    g_restart.resultStatisticsEnabled = record.result_statistics_enabled != 0;
}

bool SaveCurrentGroupIndex() {
    QSaveFile file(WorkDirLayout::current().parameterGroupFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning().noquote() << "cannot write" << file.fileName();
        return false;
    }
    file.write(QByteArray::number(g_currentGroupIndex) + '\n');
    // A failed write shows up here as well, as commit() then returns false and leaves the old file
    // in place.
    return file.commit();
}

SerialNumbers LoadSerialNumbers() {
    SerialNumbers serials;
    // "0" stands for no camera, so slots that are not filled below count as unbound.
    serials.fill(QStringLiteral("0"));
    QSqlDatabase db = SerialDb();
    QSqlQuery select(db);
    select.prepare(QStringLiteral("select value from sysparam where name=?"));
    for (int n = 0; n < kMaxCameras; ++n) {
        const QString name = QStringLiteral("serialNB%1").arg(n);
        const QString value = SelectValue(select, name);
        if (value.isNull()) {
            InsertRow(db, name, QStringLiteral("0"));
        } else if (value.size() > 8 && value.size() < 100) {
            serials[n] = value;
        }
    }
    return serials;
}

int CountBoundSerials(const SerialNumbers& serials) {
    int count = 0;
    for (const QString& serial : serials) {
        // Relies on LoadSerialNumbers() having turned unacceptable texts into "0"; one accepted
        // serial among zeros gives 1.
        if (serial != QLatin1String("0")) {
            ++count;
        }
    }
    return count;
}

bool SaveSerialNumber(int index, const QString& text) {
    if (index < 0 || index >= kMaxCameras) {
        return false;
    }
    QSqlQuery update(SerialDb());
    update.prepare(QStringLiteral("update sysparam set value=? where name=?"));
    // The text is stored without a length check, so one of 8 characters or fewer is saved but read
    // back as "0". The row must already exist; LoadSerialNumbers() inserts the missing ones.
    update.addBindValue(text);
    update.addBindValue(QStringLiteral("serialNB%1").arg(index));
    if (!update.exec()) {
        qWarning().noquote() << "cannot save serial number" << index << update.lastError().text();
        return false;
    }
    return true;
}
