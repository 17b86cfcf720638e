/*
 * Exports stored results to XLSX and CSV and reads the files back with small parsers of its own,
 * so the writers are not checked by their own code. A test fills a temporary folder with
 * databases, builds a request from range, format, target folder and language, and compares the
 * outcome's counts and the file's cells with known cycles. Target files go to a second folder,
 * where a listing also shows leftovers. Other tests cover a write that fails midway, CSV quoting
 * and repeated runs within one cycle.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QXmlStreamReader>
#include <csignal>

#include "SearchFixture.h"
#include "app/TextCatalogue.h"
#include "stats/ExportWriters.h"
#include "stats/ResultExport.h"

using namespace search_fixture;

namespace {

// One member of a zip file, through the system's unzip.
QByteArray ZipMember(const QString& zip, const QString& member) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    // A missing program, a timeout and an unknown member all give empty bytes. The XML readers
    // then stop at once and the caller sees no cells, so the test fails on its values instead of
    // hanging.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
        return QByteArray();
    }
    return unzip.readAllStandardOutput();
}

struct Cell {
    QString value;  // the text, or the number as written
    bool styled = false;
};

// The cells of a worksheet by reference ("A1"), strings resolved (shared or inline).
QMap<QString, Cell> SheetCells(const QString& xlsx, int sheet) {
    QStringList shared;
    QXmlStreamReader sst(ZipMember(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    while (!sst.atEnd()) {
        if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == QLatin1String("si")) {
            // One string may be split into several formatted runs; including the child elements
            // joins them into one text.
            shared << sst.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    QMap<QString, Cell> cells;
    QXmlStreamReader xml(ZipMember(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("c")) {
            continue;
        }
        // The attributes must be taken before readElementText, which moves the reader on to the
        // end of the cell.
        const QString ref = xml.attributes().value(QLatin1String("r")).toString();
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        Cell cell;
        cell.styled = xml.attributes().hasAttribute(QLatin1String("s"));
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        // Type "s" means the cell holds an index into the shared strings. Other cells carry their
        // text or number directly, and an index out of range gives an empty text.
        cell.value = type == QLatin1String("s") ? shared.value(text.toInt()) : text;
        cells.insert(ref, cell);
    }
    return cells;
}

// RFC 4180 records of a CSV text.
QVector<QStringList> ParseCsv(const QString& text) {
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, and the second is
            // skipped so that it does not close the field. Commas and line breaks in quotes fall
            // through to the plain append below.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            // A record is stored at its line feed, so a last line without one would be lost and
            // the comparison would fail.
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

QString ReadCsvFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QByteArray bytes = file.readAll();
    // The file must begin with the UTF-8 byte order mark, whose three bytes are then cut off so
    // they do not become part of the first header cell.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
}

// The content field keeps its default, for which the exported file is named results_; the
// temperature test sets it afterwards.
ExportRequest Request(const StatFilter& filter, ExportFormat format, const QString& folder,
                      int language) {
    ExportRequest r;
    r.filter = filter;
    r.format = format;
    r.folder = folder;
    r.language = language;
    return r;
}

// Spreadsheet dates count days from 1899-12-30, with the time as a fraction of a day: noon on
// 1900-01-01 is 2.5.
double ExcelSerial(const QDateTime& t) {
    return QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

struct HeaderCase {
    int language;
    const char* time;
    const char* firstColumn;
};

class XlsxExport : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(XlsxExport, OpensWithTheExpectedCells) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    QTemporaryDir out;
    const HeaderCase& c = GetParam();
    const ExportOutcome outcome = ExportResults(
        dir.path(), kToday,
        Request(Range(At(13, 22, 0), At(14, 2, 0)), ExportFormat::Xlsx, out.path(), c.language));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.filePath,
              QDir(out.path()).filePath("results_20260313-220000_20260314-020000.xlsx"));
    // Hidden files are listed too, so a temporary file left beside the finished one would be
    // noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"results_20260313-220000_20260314-020000.xlsx"});
    EXPECT_EQ(outcome.rows, 3);

    const QMap<QString, Cell> cells = SheetCells(outcome.filePath, 1);
    EXPECT_EQ(cells.value("A1").value, QString::fromUtf8(c.time));
    EXPECT_EQ(cells.value("B1").value, CatalogueText(871, c.language));
    EXPECT_EQ(cells.value("C1").value, QString::fromUtf8(c.firstColumn));
    // The pattern takes the camera number first and then the detection number.
    EXPECT_EQ(cells.value("D1").value, CatalogueText(872, c.language).arg(2).arg(1));
    // Camera 1 detection 1 and camera 2 detection 1 are the only pairs with results in this range,
    // so there is no further column. The wider CSV range below has four.
    EXPECT_FALSE(cells.contains("E1"));
    // 23:59:59.500: camera 1 NG in region 1, camera 2 OK.
    EXPECT_NEAR(cells.value("A2").value.toDouble(), ExcelSerial(At(13, 23, 59, 59, 500)), 1e-8);
    EXPECT_TRUE(cells.value("A2").styled);  // shown as a date-time
    EXPECT_EQ(cells.value("B2").value, "NG");
    EXPECT_EQ(cells.value("C2").value, "NG 1");
    EXPECT_EQ(cells.value("D2").value, "OK");
    EXPECT_EQ(cells.value("B3").value, "OK");
    // 01:30: camera 1 ran twice, the second run NG; camera 2 did not judge.
    EXPECT_EQ(cells.value("B4").value, "NG");
    EXPECT_EQ(cells.value("C4").value, "NG 1");
    // A detection that did not judge has no cell at all, which differs from a cell with empty
    // text.
    EXPECT_FALSE(cells.contains("D4"));
    EXPECT_FALSE(cells.contains("A5"));

    const QMap<QString, Cell> summary = SheetCells(outcome.filePath, 2);
    EXPECT_EQ(summary.value("A1").value, CatalogueText(879, c.language));
    EXPECT_EQ(summary.value("B1").value, "3");
    EXPECT_EQ(summary.value("B2").value, "2");
    // The summary lists the bins from row 6 on. The second bin starts at 23:00, so the NG half a
    // second before midnight belongs to row 7.
    EXPECT_EQ(summary.value("A6").value, "03-13 22:00:00");
    EXPECT_EQ(summary.value("D7").value, "1");  // the NG of 23:59:59.500 in the second bin
}

INSTANTIATE_TEST_SUITE_P(Languages, XlsxExport,
                         ::testing::Values(HeaderCase{0, "时间", "相机1 检测1"},
                                           HeaderCase{1, "Time", "Camera 1 detection 1"},
                                           HeaderCase{3, "時刻", "カメラ1 検出1"}));

TEST(CsvExport, RoundTripsTheCyclesAndNamesTheSkippedDay) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    QTemporaryDir out;
    const StatFilter filter = Range(At(10, 0, 0), At(14, 23, 59, 59, 999));
    const ExportOutcome outcome =
        ExportResults(dir.path(), kToday, Request(filter, ExportFormat::Csv, out.path(), 1));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.report.skippedDays, QStringList{"2026-03-11"});
    // The file's cycles are the dialog's totals.
    const StatResult counted = CountResults(dir.path(), kToday, filter);
    EXPECT_EQ(outcome.totals.total, counted.total);
    // The rows are compared below; here the totals must agree with a separate count over the same
    // filter.
    EXPECT_EQ(outcome.totals.ngTotal, counted.ngTotal);

    const QVector<QStringList> rows = ParseCsv(ReadCsvFile(outcome.filePath));
    // A pair gets a column when it judged anywhere in the range, and its field stays empty in
    // cycles where it did not. The result is NG as soon as one detection is NG, as in the cycle of
    // 21:00 with two OK and one NG.
    const QVector<QStringList> expected{
        {"Time", "Result", "Camera 1 detection 1", "Camera 1 detection 2", "Camera 2 detection 1",
         "Camera 2 detection 2"},
        {"2026-03-10 12:00:00.000", "OK", "OK", "", "", ""},
        {"2026-03-13 21:00:00.000", "NG", "OK", "OK", "NG 2", ""},
        {"2026-03-13 23:59:59.500", "NG", "NG 1", "", "OK", ""},
        {"2026-03-14 00:00:00.200", "OK", "OK", "", "OK", ""},
        {"2026-03-14 01:30:00.000", "NG", "NG 1", "", "", ""},
        {"2026-03-14 03:00:00.000", "NG", "", "", "", "NG 13"}};
    EXPECT_EQ(rows, expected);
    // The header is not counted as a row.
    EXPECT_EQ(outcome.rows, expected.size() - 1);

    // The hand-off for tools reading the databases: one query per day file that exists.
    QFile sql(QDir(dir.path()).filePath("sql.txt"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(sql.readAll()).split('\n', Qt::SkipEmptyParts);
    // The range covers five days and one of them was skipped, which leaves four queries.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0],
              "select * from res_report where roundstart between datetime('2026-03-10 "
              "00:00:00.000') and datetime('2026-03-10 23:59:59.999')");
}

TEST(CsvExport, FieldsWithSeparatorsRoundTrip) {
    QTemporaryDir out;
    const QString path = out.filePath("t.csv");
    const QStringList texts{"a,b", "say \"OK\"", "two\nlines", "相机1", ""};
    CsvWriter writer;
    ASSERT_TRUE(writer.open(path));
    // The column titles form the first record, so titles and data go through the same quoting and
    // both must come back unchanged.
    writer.addSheet("s", texts);
    QVector<ExportCell> cells;
    for (const QString& t : texts) {
        cells << ExportCell::Text(t.toUtf8());
    }
    ASSERT_TRUE(writer.writeRow(0, cells));
    // The file is complete only after finish(), so it must not be read before.
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(ParseCsv(ReadCsvFile(path)), (QVector<QStringList>{texts, texts}));
}

TEST(CsvExport, TemperaturesInTimeOrder) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    QTemporaryDir out;
    ExportRequest request =
        Request(Range(At(13, 0, 0), At(14, 23, 0)), ExportFormat::Csv, out.path(), 1);
    request.content = ExportContent::Temperatures;
    const ExportOutcome outcome = ExportResults(dir.path(), kToday, request);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(QFileInfo(outcome.filePath).fileName().startsWith("temperatures_"));
    EXPECT_EQ(ParseCsv(ReadCsvFile(outcome.filePath)),
              (QVector<QStringList>{{"Time", "Camera", "Detection", "Region", "Temperature (°C)"},
                                    {"2026-03-14 00:00:00", "2", "1", "1", "85"}}));
}

// A disk that fills up mid-export: writes beyond the file size limit fail. No file is left
// under the finished name, and no temporary one either. (CSV only: the limit also cuts the XLSX
// library's temporary sheet files, whose failed writes it ignores, while the small workbook
// still fits; on a full disk the workbook fails too and is caught by its missing zip end.)
class FullDisk : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(FullDisk, LeavesNoHalfFile) {
    TempWorkDir dir;
    QVector<ResultRecord> records;
    // The records are 1.5 seconds apart, each a cycle of its own, and spread over about 50
    // minutes, well within the exported range. At 23 characters for the time alone, 2000 rows need
    // over 46000 bytes, so the limit of 8 KiB is certain to be hit.
    for (int n = 0; n < 2000; ++n) {
        records << MakeRecord(n % 8, 0, At(14, 0, 0).addMSecs(n * 1500), {{0, 1, 0, 9}},
                              {n % 7 == 0 ? 0 : 1});
    }
    // Seeded before the limit is set, because the limit holds for the whole process and would stop
    // the database from growing too.
    SeedDatabase(QDir(dir.path()).filePath("ResStatistics.db"), records);
    QTemporaryDir out;
    const ExportRequest request =
        Request(Range(At(14, 0, 0), At(14, 23, 0)), GetParam(), out.path(), 1);

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write simply fails, as it would on a full disk.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportOutcome outcome = ExportResults(dir.path(), kToday, request);
    // Restored before any check, since a failing assertion returns early and would leave later
    // tests under the limit. The limit goes back first and the handler second, so no write can
    // meet the default signal action while the limit is still low.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(out.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();

    // With room on the disk the same export succeeds.
    const ExportOutcome retried = ExportResults(dir.path(), kToday, request);
    ASSERT_TRUE(retried.ok) << retried.error.toStdString();
    // Running the same request again also shows that the failed attempt left nothing behind that
    // blocks a new export.
    EXPECT_EQ(retried.rows, 2000);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk, ::testing::Values(ExportFormat::Csv));

}  // namespace

// A detection run again in its cycle (re-detection, re-check): the cell says NG when any run was
// NG, whichever run the database gives first.
TEST(CsvExport, AnNgRunOfACycleIsNotHiddenByItsOkRuns) {
    TempWorkDir dir;
    const QDateTime cycle = At(14, 9, 0);
    // All three records share camera, detection and cycle, and the NG is in the middle one, so
    // keeping just the first or the last run would show OK. Its second region is the bad one, and
    // regions are shown counted from 1, hence "NG 2".
    SeedDatabase(QDir(dir.path()).filePath(QStringLiteral("ResStatistics.db")),
                 {MakeRecord(0, 0, cycle, {{0, 1, 0, 9}, {0, 1, 0, 9}}, {1, 1}),
                  MakeRecord(0, 0, cycle, {{0, 1, 0, 9}, {0, 80, 0, 9}}, {1, 0}),
                  MakeRecord(0, 0, cycle, {{0, 1, 0, 9}, {0, 1, 0, 9}}, {1, 1})});
    QTemporaryDir out;
    const ExportOutcome outcome = ExportResults(
        dir.path(), kToday,
        Request(Range(At(14, 8, 0), At(14, 10, 0)), ExportFormat::Csv, out.path(), 1));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(ParseCsv(ReadCsvFile(outcome.filePath)),
              (QVector<QStringList>{{"Time", "Result", "Camera 1 detection 1"},
                                    {"2026-03-14 09:00:00.000", "NG", "NG 2"}}));
}
