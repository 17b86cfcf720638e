#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QSqlTableModel;

// The day "time.txt" names (its first word, "yyyy-MM-dd"); empty when it names no valid date.
QString ParseRecordDayText(const QByteArray& text);

// The audit trail: one row per operator action in "RECORD.db" (connection "dbRecord") for the
// day named in "time.txt"; earlier days are archived as "./RECORD/yyyy-MM-dd.db". One instance
// per process, used on the GUI thread only.
class OperationRecords {
  public:
    static constexpr const char* kConnection = "dbRecord";
    static constexpr const char* kListConnection = "dbList";
    static constexpr int kCheckIntervalMs = 60000;
    // Column widths of the record browser's table.
    static constexpr int kColumnWidths[3] = {120, 125, 1330};

    using Clock = std::function<QDateTime()>;
    using LevelSource = std::function<int()>;

    static OperationRecords& Instance();

    void SetClock(Clock clock);
    // Where RecordOperation() takes the current user level from (the main window).
    void SetLevelSource(LevelSource source) { m_levelSource = std::move(source); }
    int CurrentLevel() const { return m_levelSource ? m_levelSource() : 0; }

    // Start-up: creates "RECORD.db" if missing, opens it, makes "./RECORD", reads "time.txt"
    // (today when unreadable) and runs the day-change check once.
    bool Open();
    // Closes "dbRecord" and "dbList" (before files are replaced, and in tests).
    void Close();

    // Appends one row: time "hh.mm.ss", the level text in the current language, the text as
    // it is. A record that cannot be written is dropped (logged).
    bool Insert(const QString& text, int userLevel);
    // Deletes every row of the current day's file; archived days are not touched.
    bool Clear();

    // The day-change check (every 60 s): on a new day the current file is archived under the
    // date it covered and a fresh one is started. When an archive of that date already exists
    // the file goes under a free name "<date>_N.db" so no day's records are lost or mixed.
    void CheckDate();

    QString CoveredDate() const { return m_coveredDate; }

    // Record browser: today first, then the archived days, newest first.
    QStringList DayList() const;
    // The database of an entry of DayList(): "dbRecord" for the first, an archive opened
    // read-only on "dbList" otherwise. An archive that cannot be opened gives a closed database.
    QSqlDatabase OpenDay(const QStringList& days, int index);

  private:
    OperationRecords();
    QString Today() const;
    bool EnsureConnection();
    void WriteDateFile();

    Clock m_clock;
    LevelSource m_levelSource;
    QString m_coveredDate;
};

// Catalogue text of a user level: 154 "Advanced" (2), 155 "Primary" (1), 156 "Unlogged".
QString UserLevelText(int level);

// Writes one operation record with the current user level (for rooms below the ui).
void RecordOperation(const QString& text);

// Creates the browser's table model on `RECORD` of db: manual submit (nothing typed in the view
// is written back), latest time first, headers of messages 288-290, selected.
QSqlTableModel* CreateRecordModel(const QSqlDatabase& db, QObject* parent);
