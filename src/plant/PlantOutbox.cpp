/*
 * Keeps messages in an SQLite table until they are acknowledged, in the order of their growing row
 * ids. append() stores a batch and the last result number in one transaction and then trims the
 * table to its limit; after() reads onward from an id, and remove() deletes what was acknowledged.
 * A second table carries the result sequence and the number of dropped messages across restarts.
 * The members for count, sequence and drops mirror the tables: open() loads them, and later they
 * change only after a commit.
 */
#include "plant/PlantOutbox.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Qt keeps connections in one list for the whole program, and adding a name twice replaces the
// first; the counter gives each outbox its own.
QString NextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("PlantOutbox%1").arg(counter.fetchAndAddRelaxed(1));
}
}  // namespace

PlantOutbox::PlantOutbox(const QString& path, int limit)
    : m_path(path), m_connection(NextConnectionName()), m_limit(limit) {}

PlantOutbox::~PlantOutbox() {
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool PlantOutbox::fail(const QString& what, const QString& error) {
    m_lastError = what + QStringLiteral(": ") + error;
    return false;
}

bool PlantOutbox::open() {
    // open() may run again after a failure and then reuses the registered connection.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        return fail(QStringLiteral("cannot open %1").arg(m_path), db.lastError().text());
    }
    QSqlQuery q(db);
    // WAL keeps every committed message through a crash of the process.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // With WAL, NORMAL may lose the last commits in a power cut but does not damage the file.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (m_maxPages > 0) {
        q.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(m_maxPages));
    }
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS outbox(id INTEGER PRIMARY KEY "
                               "AUTOINCREMENT, topic TEXT NOT NULL, payload BLOB NOT NULL)")) ||
        !q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"))) {
        return fail(QStringLiteral("cannot create the outbox tables"), q.lastError().text());
    }
    q.exec(QStringLiteral("SELECT key, value FROM meta"));
    while (q.next()) {
        const QString key = q.value(0).toString();
        if (key == QLatin1String("sequence")) {
            m_sequence = q.value(1).toLongLong();
        } else if (key == QLatin1String("dropped")) {
            m_dropped = q.value(1).toLongLong();
        }
    }
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) || !q.next()) {
        return fail(QStringLiteral("cannot read the outbox"), q.lastError().text());
    }
    m_count = q.value(0).toLongLong();
    // Set last, so that an outbox that failed halfway is opened again by the next append().
    m_open = true;
    return true;
}

// Runs on the same connection as the caller's transaction and is undone with its rollback. The key
// is the primary key, so there is one row per name.
bool PlantOutbox::setMeta(const char* key, qint64 value) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)"));
    q.addBindValue(QLatin1String(key));
    q.addBindValue(value);
    return q.exec() || fail(QStringLiteral("cannot write the outbox"), q.lastError().text());
}

// All messages are stored or none: on failure the caller's list is unchanged and can be passed
// again.
bool PlantOutbox::append(QVector<Message>& messages, qint64 lastSequence) {
    if (!m_open && !open()) {
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        return fail(QStringLiteral("cannot write the outbox"), db.lastError().text());
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO outbox(topic, payload) VALUES(?, ?)"));
    QVector<qint64> ids;
    for (const Message& m : messages) {
        q.addBindValue(m.topic);
        q.addBindValue(m.payload);
        if (!q.exec()) {
            const QString error = q.lastError().text();
            db.rollback();
            return fail(QStringLiteral("cannot write the outbox"), error);
        }
        ids.append(q.lastInsertId().toLongLong());
    }
    if (lastSequence > m_sequence && !setMeta("sequence", lastSequence)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return fail(QStringLiteral("cannot write the outbox"), error);
    }
    // The ids are handed back only once the rows are committed; PlantLink uses them to find a row
    // again.
    for (int i = 0; i < messages.size(); ++i) {
        messages[i].id = ids[i];
    }
    m_sequence = qMax(m_sequence, lastSequence);
    m_count += messages.size();
    // A failed trim does not make the append fail, as the messages are stored; the next append()
    // tries again.
    trim();
    return true;
}

bool PlantOutbox::trim() {
    // With 1003 rows and a limit of 1000 the 3 lowest ids go, whether or not they are in flight.
    const qint64 excess = m_count - m_limit;
    if (excess <= 0) {
        return true;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "DELETE FROM outbox WHERE id IN (SELECT id FROM outbox ORDER BY id LIMIT ?)"));
    q.addBindValue(excess);
    if (!q.exec() || !setMeta("dropped", m_dropped + excess) || !db.commit()) {
        const QString error = q.lastError().text();
        db.rollback();
        return fail(QStringLiteral("cannot drop the oldest messages"), error);
    }
    m_dropped += excess;
    m_count -= excess;
    return true;
}

// The row afterId itself is not returned. A read error gives an empty list, just like having
// nothing more to send, and shows only in m_lastError.
QVector<PlantOutbox::Message> PlantOutbox::after(qint64 afterId, int max) {
    QVector<Message> messages;
    if (!m_open) {
        return messages;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral("SELECT id, topic, payload FROM outbox WHERE id > ? ORDER BY id LIMIT ?"));
    q.addBindValue(afterId);
    q.addBindValue(max);
    if (!q.exec()) {
        fail(QStringLiteral("cannot read the outbox"), q.lastError().text());
        return messages;
    }
    while (q.next()) {
        messages.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toByteArray()});
    }
    return messages;
}

bool PlantOutbox::remove(const QVector<qint64>& ids) {
    if (!m_open || ids.isEmpty()) {
        return m_open;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
    qint64 removed = 0;
    for (qint64 id : ids) {
        q.addBindValue(id);
        if (!q.exec()) {
            const QString error = q.lastError().text();
            db.rollback();
            return fail(QStringLiteral("cannot remove sent messages"), error);
        }
        // A row already trimmed counts 0: of ids 4, 5 and 6 with 4 gone, m_count falls by 2.
        removed += q.numRowsAffected();
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return fail(QStringLiteral("cannot remove sent messages"), error);
    }
    m_count -= removed;
    return true;
}

// The row keeps its id and so its place in the order. An id no longer in the table changes nothing
// and still returns true.
bool PlantOutbox::replace(qint64 id, const QByteArray& payload) {
    if (!m_open) {
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE outbox SET payload = ? WHERE id = ?"));
    q.addBindValue(payload);
    q.addBindValue(id);
    return q.exec() || fail(QStringLiteral("cannot write the outbox"), q.lastError().text());
}
