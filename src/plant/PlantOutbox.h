#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The plant link's durable outbox: the messages not yet acknowledged by the broker, in the
// order they were made, in an SQLite file of the working directory. Bounded: past the limit the
// oldest are dropped and counted. Also keeps the result sequence, so result ids stay unique
// across restarts. Used by one thread only (its own database connection).
class PlantOutbox {
  public:
    struct Message {
        qint64 id = 0;  // order of the outbox, set by append
        QString topic;
        QByteArray payload;
    };

    PlantOutbox(const QString& path, int limit);
    ~PlantOutbox();
    PlantOutbox(const PlantOutbox&) = delete;
    PlantOutbox& operator=(const PlantOutbox&) = delete;

    // Opens or creates the file; false (lastError says why) when it cannot.
    bool open();
    bool isOpen() const { return m_open; }
    QString lastError() const { return m_lastError; }
    // For tests of a full disk: the file may grow to this many pages (0: no bound).
    void setMaxPages(int pages) { m_maxPages = pages; }

    // Appends the messages and stores the last result sequence used, in one transaction, then
    // drops the oldest beyond the limit. False when nothing was written (disk full, file gone).
    bool append(QVector<Message>& messages, qint64 lastSequence);
    // Up to max messages with an id above afterId, oldest first.
    QVector<Message> after(qint64 afterId, int max);
    bool remove(const QVector<qint64>& ids);
    // Rewrites a message not yet sent (a result that learnt its picture's path). A message
    // already dropped is no error.
    bool replace(qint64 id, const QByteArray& payload);

    qint64 count() const { return m_count; }
    qint64 dropped() const { return m_dropped; }
    qint64 sequence() const { return m_sequence; }
    QString path() const { return m_path; }

  private:
    bool fail(const QString& what, const QString& error);
    bool setMeta(const char* key, qint64 value);
    bool trim();

    QString m_path;
    QString m_connection;
    int m_limit;
    int m_maxPages = 0;
    bool m_open = false;
    qint64 m_count = 0;
    qint64 m_dropped = 0;
    qint64 m_sequence = 0;
    QString m_lastError;
};
