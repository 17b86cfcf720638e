/*
 * Runs the trail of operator actions against real SQLite files in a temporary working directory,
 * on a clock the tests set themselves. A test moves the fixture's time with At(), lets Open() or
 * CheckDate() notice a new day, and then reads the files with RowsOf() on a connection of its own.
 * The current rows lie in RECORD.db, the date they cover in time.txt, and closed days in the
 * RECORD folder under their date. The records are a single instance shared by all tests, so
 * TearDown() closes them before the directory goes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "params/OperationRecords.h"
#include "support/TestSupport.h"

namespace {

struct Row {
    QString time, level, text;
    bool operator==(const Row& o) const {
        return time == o.time && level == o.level && text == o.text;
    }
};

// GoogleTest finds this function by the type of its argument, so it must stay in the namespace of
// Row; a failed comparison then prints readable text.
void PrintTo(const Row& row, std::ostream* os) {
    *os << "(" << row.time.toStdString() << ", " << row.level.toStdString() << ", "
        << row.text.toStdString() << ")";
}

// The row every new record file starts with. Row counts in the tests are therefore one higher than
// the number of records inserted, except after Clear(), which removes this row too.
const Row kInitialRow{QStringLiteral("00.00.00"), QStringLiteral("auto"),
                      QStringLiteral("自动条目,生成新的数据库")};

// A file of the working directory the test runs on.
QString InWorkDir(const QString& relative) {
    // Asks for the layout at each call, so the path follows a TempWorkDir created later inside a
    // test.
    return WorkDirLayout::current().path(relative);
}

// Rows of a record file in insertion order, read on a connection of the test's own.
QList<Row> RowsOf(const QString& relative) {
    const QString path = InWorkDir(relative);
    QList<Row> rows;
    {
        // The inner block ends the life of the database handle and the query before
        // removeDatabase(), since Qt warns about a connection that is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "testRead");
        db.setDatabaseName(path);
        // Read-only keeps SQLite from creating a missing file; the caller then simply gets no
        // rows.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral(
                "select recordtime, recordpassword, remarks from RECORD order by rowid"));
            while (query.next()) {
                rows << Row{query.value(0).toString(), query.value(1).toString(),
                            query.value(2).toString()};
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testRead"));
    return rows;
}

QString ReadText(const QString& relative) {
    QFile file(InWorkDir(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// MonitorTest puts the language back and leaves the records closed on the real clock.
class Records : public MonitorTest {
  protected:
    void SetUp() override {
        // The clock reads the member at each call, so At() takes effect without setting the clock
        // again.
        records().SetClock([this] { return now; });
    }
    void TearDown() override { records().Close(); }
    static OperationRecords& records() { return OperationRecords::Instance(); }
    void At(const char* when) {
        now = QDateTime::fromString(QLatin1String(when), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }

    TempWorkDir dir;
    // The time for tests that never call At(); the expected dates in those tests rest on it.
    QDateTime now = QDateTime(QDate(2026, 12, 10), QTime(9, 0));
};

}  // namespace

TEST_F(Records, NewDayAtStartArchivesUnderTheCoveredDateBeforeTheFirstRecord) {
    At("2026-12-10 14:03:07");
    ASSERT_TRUE(records().Open());
    ASSERT_TRUE(records().Insert(QStringLiteral("first day"), 1));
    records().Close();

    At("2026-12-12 08:00:00");  // two days without running
    ASSERT_TRUE(records().Open());
    ASSERT_TRUE(records().Insert(QStringLiteral("third day"), 1));

    // Exactly one archive: the day the monitor did not run gets none, and the name is the date the
    // file covered, not the day before the new start.
    EXPECT_EQ(QDir(InWorkDir(QStringLiteral("RECORD"))).entryList(QDir::Files),
              QStringList{QStringLiteral("2026-12-10.db")});
    const QList<Row> archived = RowsOf(QStringLiteral("RECORD/2026-12-10.db"));
    ASSERT_EQ(archived.size(), 2);
    EXPECT_EQ(archived[0], kInitialRow);
    EXPECT_EQ(archived[1].text, QStringLiteral("first day"));
    // Times are stored with dots, not colons.
    EXPECT_EQ(archived[1].time, QStringLiteral("14.03.07"));

    const QList<Row> current = RowsOf(QStringLiteral("RECORD.db"));
    ASSERT_EQ(current.size(), 2);
    EXPECT_EQ(current[0], kInitialRow);
    EXPECT_EQ(current[1].text, QStringLiteral("third day"));
    EXPECT_EQ(ReadText(QStringLiteral("time.txt")), QStringLiteral("2026-12-12\n"));
    EXPECT_EQ(records().CoveredDate(), QStringLiteral("2026-12-12"));
}

TEST_F(Records, MidnightWhileRunningMovesLaterRecordsToANewFile) {
    At("2026-12-10 23:59:30");
    ASSERT_TRUE(records().Open());
    records().Insert(QStringLiteral("before"), 0);
    // Still the same date, so this check must not archive anything.
    records().CheckDate();
    EXPECT_FALSE(QFile::exists(InWorkDir(QStringLiteral("RECORD/2026-12-10.db"))));
    At("2026-12-11 00:00:30");
    records().CheckDate();
    records().Insert(QStringLiteral("after"), 0);
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD/2026-12-10.db")).last().text, QStringLiteral("before"));
    // The initial row and "after"; "before" has gone with the archive.
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD.db")).size(), 2);
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD.db")).last().text, QStringLiteral("after"));
}

TEST_F(Records, TimeLevelTextAndApostrophesAreStoredAsGiven) {
    struct Case {
        int level, language;
        int message;
    };
    // Levels 0, 1 and 2 are stored as the texts 156, 155 and 154. Any other level, here 7 and -1,
    // gets the text of level 0.
    const Case cases[] = {{0, 0, 156}, {1, 1, 155}, {2, 1, 154},
                          {7, 1, 156}, {2, 3, 154}, {-1, 2, 156}};
    At("2026-12-10 14:03:07");
    ASSERT_TRUE(records().Open());
    for (const Case& c : cases) {
        // The level is stored as text in the language in force at the moment of the insert, so one
        // file can hold several languages.
        g_languageIndex = c.language;
        // The apostrophes, the semicolon and the SQL comment sign must arrive as plain data.
        ASSERT_TRUE(records().Insert(QStringLiteral("it's 'quoted'; --"), c.level));
    }
    const QList<Row> rows = RowsOf(QStringLiteral("RECORD.db"));
    ASSERT_EQ(rows.size(), 1 + int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // The offset of 1 skips the initial row.
        EXPECT_EQ(rows[i + 1], (Row{QStringLiteral("14.03.07"),
                                    CatalogueText(cases[i].message, cases[i].language),
                                    QStringLiteral("it's 'quoted'; --")}))
            << "level " << cases[i].level << " language " << cases[i].language;
    }
}

// A record written before start-up leaves an empty file behind; start-up must still give it
// its table so later records are not dropped.
TEST_F(Records, RecordBeforeStartUpDoesNotDisableTheTrail) {
    // Before Open() an insert is refused, and its text is not kept for later.
    EXPECT_FALSE(records().Insert(QStringLiteral("too early"), 0));
    records().Close();
    ASSERT_TRUE(records().Open());
    ASSERT_TRUE(records().Insert(QStringLiteral("on time"), 0));
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD.db")).last().text, QStringLiteral("on time"));
}

TEST_F(Records, ClearingLeavesOnlyTheClearingRecord) {
    ASSERT_TRUE(records().Open());
    records().Insert(QStringLiteral("a"), 2);
    records().Insert(QStringLiteral("b"), 2);
    ASSERT_TRUE(records().Clear());
    // Even the initial row is gone, so the record of the clearing becomes the first row of the
    // file.
    EXPECT_TRUE(RowsOf(QStringLiteral("RECORD.db")).isEmpty());
    // RecordOperation() is given no level and takes it from this source; level 2 is stored as text
    // 154.
    records().SetLevelSource([] { return 2; });
    RecordOperation(QStringLiteral("cleared"));
    const QList<Row> rows = RowsOf(QStringLiteral("RECORD.db"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text, QStringLiteral("cleared"));
    EXPECT_EQ(rows[0].level, UiText(154));
}

// An archive of the covered date already exists: the day goes under a free name and the new
// file starts clean, without a second initial row stacked into the old rows.
TEST_F(Records, ExistingArchiveOfTheDateIsKeptAndTheDayArchivedBeside) {
    At("2026-12-10 10:00:00");
    ASSERT_TRUE(records().Open());
    records().Insert(QStringLiteral("earlier file"), 1);
    records().Close();
    ASSERT_TRUE(QFile::copy(InWorkDir(QStringLiteral("RECORD.db")),
                            InWorkDir(QStringLiteral("RECORD/2026-12-10.db"))));
    // With RECORD.db gone, the next Open() starts a new file for the same date, while an archive
    // of that date already lies in the folder.
    QFile::remove(InWorkDir(QStringLiteral("RECORD.db")));
    ASSERT_TRUE(records().Open());
    records().Insert(QStringLiteral("second file"), 1);

    At("2026-12-11 10:00:00");
    records().CheckDate();
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD/2026-12-10.db")).last().text,
              QStringLiteral("earlier file"));
    // The suffix _2 is the free name; the older archive keeps its own rows.
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD/2026-12-10_2.db")).last().text,
              QStringLiteral("second file"));
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD.db")), QList<Row>{kInitialRow});
}

TEST_F(Records, DateFileWithoutADateIsTreatedAsUnreadable) {
    // A path, an empty file and a month 13: none is a date, so the covered date is taken from the
    // clock and time.txt is written anew.
    for (const char* content : {"../../outside\n", "", "2026-13-45\n"}) {
        // Takes the place of the fixture's directory for one pass, so each content meets an
        // untouched working directory.
        TempWorkDir inner;
        QFile file(InWorkDir(QStringLiteral("time.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_TRUE(records().Open());
        EXPECT_EQ(records().CoveredDate(), QStringLiteral("2026-12-10")) << content;
        EXPECT_EQ(ReadText(QStringLiteral("time.txt")), QStringLiteral("2026-12-10\n"));
        // No archive may arise, least of all one named after the text in the file.
        EXPECT_TRUE(QDir(InWorkDir(QStringLiteral("RECORD"))).entryList(QDir::Files).isEmpty());
        // Must come before the end of the pass, when the inner directory goes.
        records().Close();
    }
}

TEST_F(Records, BrowserListsDaysNewestFirstAndOpensArchivesReadOnly) {
    // Each start on a later day archives the day before it, so two archives and the current file
    // remain.
    for (const char* day : {"2026-12-08 12:00:00", "2026-12-09 12:00:00", "2026-12-10 12:00:00"}) {
        At(day);
        ASSERT_TRUE(records().Open());
        records().Insert(QString::fromLatin1(day), 1);
        records().Insert(QString::fromLatin1(day) + QStringLiteral(" later"), 1);
    }
    const QStringList days = records().DayList();
    EXPECT_EQ(days, QStringList({QStringLiteral("2026-12-10"), QStringLiteral("2026-12-09"),
                                 QStringLiteral("2026-12-08")}));

    QSqlDatabase archived = records().OpenDay(days, 1);
    ASSERT_TRUE(archived.isOpen());
    // Created without a parent, so the test owns the model and must delete it.
    QSqlTableModel* model = CreateRecordModel(archived, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), UiText(290));
    // The model shows the newest row first: the initial row, written first, comes last of the
    // three.
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), QStringLiteral("00.00.00"));
    // The result is left aside; what counts is that the file, read again below, still has its old
    // text.
    model->setData(model->index(0, 2), QStringLiteral("typed"));
    delete model;
    EXPECT_EQ(RowsOf(QStringLiteral("RECORD/2026-12-09.db")).size(), 3);
    EXPECT_FALSE(RowsOf(QStringLiteral("RECORD/2026-12-09.db")).last().text.contains("typed"));

    // Index 0 of the list is the current file, not an archive.
    EXPECT_EQ(records().OpenDay(days, 0).databaseName(), dir.filePath(QStringLiteral("RECORD.db")));
    // Entry 1 is a path that leads out of the folder, entry 2 a date that has no archive; neither
    // may open.
    const QStringList odd{days[0], QStringLiteral("../RECORD"), QStringLiteral("2001-01-01")};
    EXPECT_FALSE(records().OpenDay(odd, 1).isOpen());
    EXPECT_FALSE(records().OpenDay(odd, 2).isOpen());
    // SQLite creates a missing file on a normal open, so a refused day must leave nothing behind.
    EXPECT_FALSE(QFile::exists(InWorkDir(QStringLiteral("RECORD/2001-01-01.db"))));
}
