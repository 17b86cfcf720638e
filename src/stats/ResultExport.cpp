/*
 * Writes the results or the temperature history of a range to a CSV or XLSX file. ExportResults
 * checks the folder, lets WriteResults or WriteTemperatures fill a TableWriter on a hidden partial
 * file, and renames that file to its final name only when every step has succeeded. Both fill one
 * ExportOutcome, whose report tells of skipped days and cancellation and whose row count grows as
 * rows are written. A results export also leaves the matching queries as text in the working
 * directory through WriteExportQueries.
 */
#include "stats/ResultExport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>
#include <cstdio>

#include "app/Limits.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "stats/ExportWriters.h"
#include "stats/ResultDatabase.h"

namespace {

// Catalogue messages of the export.
constexpr int kTextTime = 870;
constexpr int kTextResult = 871;
constexpr int kTextCameraDetection = 872;
constexpr int kTextCamera = 873;
constexpr int kTextDetection = 874;
constexpr int kTextRegion = 875;
constexpr int kTextTemperature = 876;
constexpr int kTextResultsSheet = 877;
constexpr int kTextSummarySheet = 878;
constexpr int kTextTotal = 879;
constexpr int kTextNgTotal = 880;
constexpr int kTextNgRate = 881;
constexpr int kTextBinStart = 882;
constexpr int kTextBinEnd = 883;
constexpr int kTextOkCount = 884;
constexpr int kTextNgCount = 885;
constexpr int kTextSkippedDays = 886;
constexpr int kTextTemperatureSheet = 891;

// Without colons or blanks, so the time can stand in a file name.
constexpr const char* kNameTimeFormat = "yyyyMMdd-hhmmss";

// Every format other than Csv gets the XLSX writer. The rest of the export sees only the
// TableWriter interface.
std::unique_ptr<TableWriter> MakeWriter(ExportFormat format) {
    if (format == ExportFormat::Csv) {
        return std::make_unique<CsvWriter>();
    }
    return std::make_unique<XlsxWriter>();
}

// Takes over the skipped days and the cancelled flag; daysRead and missingDays stay those of the
// target. Two searches over one range can both meet the same unreadable day, so a day already
// listed is not added again.
void Merge(SearchReport* into, const SearchReport& from) {
    for (const QString& day : from.skippedDays) {
        if (!into->skippedDays.contains(day)) {
            into->skippedDays.append(day);
        }
    }
    into->cancelled = into->cancelled || from.cancelled;
}

// The judgement cell: "OK", or "NG" followed by the NG region numbers from 1.
QByteArray JudgementText(const CycleJudgement& j) {
    if (!j.ng) {
        return QByteArrayLiteral("OK");
    }
    QByteArray text = QByteArrayLiteral("NG");
    // Regions count from 0 inside the program and from 1 in the file: regions 0 and 3 give "NG 1
    // 4".
    for (int f : j.ngRegions) {
        text += ' ';
        text += QByteArray::number(f + 1);
    }
    return text;
}

// Searches the range twice. The first pass collects the camera and detection pairs that occur,
// because the headers must be known when the sheet is added; the second writes one row per cycle
// and counts it. The summary sheet is filled last, from the finished totals.
bool WriteResults(TableWriter& writer, const QString& workDir, const QDate& today,
                  const ExportRequest& request, const SearchControl& control,
                  ExportOutcome* outcome) {
    const int lang = request.language;
    SearchReport pairsReport;
    const QVector<QPair<int, int>> pairs =
        JudgementPairs(workDir, today, request.filter, control, &pairsReport);
    if (pairsReport.cancelled) {
        // Handed over so that ExportResults can tell a cancelled export from a failed write.
        outcome->report = pairsReport;
        return false;
    }
    // Column of each camera and detection, by camera * kMaxDetections + detection.
    QVector<int> column(kMaxCameras * kMaxDetections, -1);
    QStringList headers{CatalogueText(kTextTime, lang), CatalogueText(kTextResult, lang)};
    for (const auto& pair : pairs) {
        // A pair outside the limits would index past the column table. It gets no column, and the
        // row loop skips its judgements by the same limits.
        if (pair.first < 0 || pair.first >= kMaxCameras || pair.second < 0 ||
            pair.second >= kMaxDetections) {
            continue;
        }
        // Taken before the header is appended, so it is the index the header is about to get.
        // Columns 0 and 1 hold time and result, which puts the first pair in column 2.
        column[pair.first * kMaxDetections + pair.second] = headers.size();
        headers
            << CatalogueText(kTextCameraDetection, lang).arg(pair.first + 1).arg(pair.second + 1);
    }
    const int results = writer.addSheet(CatalogueText(kTextResultsSheet, lang), headers);
    const int summary = writer.addSheet(CatalogueText(kTextSummarySheet, lang), {});

    CycleCounter counter(request.filter);
    // One row buffer serves all cycles, as wide as the header row.
    QVector<ExportCell> cells(headers.size());
    const bool complete = ForEachCycle(
        workDir, today, request.filter, control, &outcome->report,
        [&](const QVector<CycleRow>& day) {
            for (const CycleRow& row : day) {
                // Without this a detection that did not run in this cycle would show the judgement
                // of the cycle before.
                std::fill(cells.begin(), cells.end(), ExportCell());
                cells[0] = ExportCell::Time(row.roundStart.toLatin1());
                cells[1] =
                    ExportCell::Text(row.ng ? QByteArrayLiteral("NG") : QByteArrayLiteral("OK"));
                for (const CycleJudgement& j : row.judgements) {
                    const int slot = j.camera * kMaxDetections + j.detect;
                    // The range tests must stay ahead of column[slot]: the slot of an invalid
                    // camera or detection may lie outside the table or fall on that of another
                    // pair.
                    if (j.camera < 0 || j.camera >= kMaxCameras || j.detect < 0 ||
                        j.detect >= kMaxDetections || column[slot] < 0) {
                        continue;
                    }
                    ExportCell& cell = cells[column[slot]];
                    // A detection run again in the cycle: NG when any run was NG.
                    if (cell.kind == ExportCell::Kind::Empty || j.ng) {
                        cell = ExportCell::Text(JudgementText(j));
                    }
                }
                if (!writer.writeRow(results, cells)) {
                    return false;
                }
                // The summary counts the same cycles as the rows, each once by its overall
                // judgement and not once per detection.
                counter.add(row.roundStart, row.ng);
                ++outcome->rows;
            }
            return true;
        });
    // Done before the test for completeness, so the outcome also names the skipped days when the
    // export stops here.
    Merge(&outcome->report, pairsReport);
    if (!complete) {
        return false;
    }
    outcome->totals = counter.result();
    // Copied after the merge; taken earlier, the totals would lack days skipped only in the first
    // pass.
    outcome->totals.report = outcome->report;

    const StatResult& t = outcome->totals;
    auto text = [](const QString& s) { return ExportCell::Text(s.toUtf8()); };
    writer.writeRow(summary, {text(CatalogueText(kTextTotal, lang)), ExportCell::Number(t.total)});
    writer.writeRow(summary,
                    {text(CatalogueText(kTextNgTotal, lang)), ExportCell::Number(t.ngTotal)});
    // Four significant digits: 3 NG of 7 cycles give 42.857... and are written as "42.86%".
    writer.writeRow(summary, {text(CatalogueText(kTextNgRate, lang)),
                              text(QString::number(t.ngRate, 'g', 4) + QLatin1Char('%'))});
    // Tells the reader of the file that the totals above do not cover the whole range.
    if (!outcome->report.skippedDays.isEmpty()) {
        writer.writeRow(summary,
                        {text(CatalogueText(kTextSkippedDays, lang)
                                  .arg(outcome->report.skippedDays.join(QStringLiteral(", "))))});
    }
    writer.writeRow(summary, {});
    writer.writeRow(
        summary,
        {text(CatalogueText(kTextBinStart, lang)), text(CatalogueText(kTextBinEnd, lang)),
         text(CatalogueText(kTextOkCount, lang)), text(CatalogueText(kTextNgCount, lang))});
    for (int i = 0; i < t.okCounts.size(); ++i) {
        writer.writeRow(summary,
                        {text(t.binStart[i]), text(t.binEnd[i]), ExportCell::Number(t.okCounts[i]),
                         ExportCell::Number(t.ngCounts[i])});
    }
    return true;
}

// Flattens the series, which are kept per camera, detection and region, into one list, sorts it by
// time and writes one row per point. All points are held in memory meanwhile, so the memory needed
// grows with the range.
bool WriteTemperatures(TableWriter& writer, const QString& workDir, const QDate& today,
                       const ExportRequest& request, const SearchControl& control,
                       ExportOutcome* outcome) {
    const int lang = request.language;
    const TempSeries series =
        ReadTemperatureHistory(workDir, today, request.filter, control, &outcome->report);
    if (outcome->report.cancelled) {
        return false;
    }
    struct Point {
        qint64 seconds;
        int camera;
        int detect;
        int region;
        int temperature;
    };
    std::vector<Point> points;
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        // A key has three parts joined by underscores, in the order camera, detection, region.
        // Each begins with two characters that are cut off before the number is read; keys with
        // another number of parts are left out.
        const QStringList parts = it.key().split(QLatin1Char('_'));
        if (parts.size() != 3) {
            continue;
        }
        const int camera = parts[0].mid(2).toInt();
        const int detect = parts[1].mid(2).toInt();
        const int region = parts[2].mid(2).toInt();
        for (const TempPoint& p : it.value()) {
            points.push_back({p.seconds, camera, detect, region, p.temperature});
        }
    }
    // Rows of the same second are ordered by camera, detection and region. Being stable, the sort
    // keeps points equal in all four in the order in which they were read.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return std::tie(a.seconds, a.camera, a.detect, a.region) <
               std::tie(b.seconds, b.camera, b.detect, b.region);
    });
    const int sheet =
        writer.addSheet(CatalogueText(kTextTemperatureSheet, lang),
                        {CatalogueText(kTextTime, lang), CatalogueText(kTextCamera, lang),
                         CatalogueText(kTextDetection, lang), CatalogueText(kTextRegion, lang),
                         CatalogueText(kTextTemperature, lang)});
    for (const Point& p : points) {
        // The seconds are turned into local time.
        const QByteArray time = QDateTime::fromSecsSinceEpoch(p.seconds)
                                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                    .toLatin1();
        // Camera, detection and region are written from 1, as in the results sheet, while the
        // temperature is written as it is.
        if (!writer.writeRow(sheet,
                             {ExportCell::Time(time), ExportCell::Number(p.camera + 1),
                              ExportCell::Number(p.detect + 1), ExportCell::Number(p.region + 1),
                              ExportCell::Number(p.temperature)})) {
            return false;
        }
        ++outcome->rows;
    }
    return true;
}

}  // namespace

// Gives "results_<start>_<end>.csv" or the like. All four texts go into a single arg() call, so
// the format of the start time must not depend on the place it takes. Exporting the same content,
// range and format again therefore gives the same name.
QString DefaultExportName(const ExportRequest& request) {
    const QString format = QString::fromLatin1(kNameTimeFormat);
    return QStringLiteral("%1_%2_%3.%4")
        .arg(request.content == ExportContent::Results ? QStringLiteral("results")
                                                       : QStringLiteral("temperatures"),
             request.filter.start.toString(format), request.filter.end.toString(format),
             request.format == ExportFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
}

ExportOutcome ExportResults(const QString& workDir, const QDate& today,
                            const ExportRequest& request, const SearchControl& control) {
    ExportOutcome outcome;
    const QDir folder(request.folder);
    // The empty text is tested on its own because QDir takes it as the current directory, which
    // would let the export land there.
    if (request.folder.isEmpty() || !folder.exists()) {
        outcome.error = QStringLiteral("no such folder: %1").arg(request.folder);
        qWarning().noquote() << "export:" << outcome.error;
        return outcome;
    }
    if (request.content == ExportContent::Results) {
        // The return value is not used: if the queries cannot be written, that is logged and the
        // export goes on.
        WriteExportQueries(workDir, today, request.filter);
    }
    const QString name = request.fileName.isEmpty() ? DefaultExportName(request) : request.fileName;
    const QString finalPath = folder.absoluteFilePath(name);
    // Hidden and with another extension until complete.
    const QString partPath = folder.absoluteFilePath(QStringLiteral(".%1.part").arg(name));

    std::unique_ptr<TableWriter> writer = MakeWriter(request.format);
    bool written = writer->open(partPath);
    if (written) {
        written = request.content == ExportContent::Results
                      ? WriteResults(*writer, workDir, today, request, control, &outcome)
                      : WriteTemperatures(*writer, workDir, today, request, control, &outcome);
    }
    // finish() also after a failure: it closes the file so it can be removed.
    const bool closed = writer->finish();
    // The order matters: the writer must have closed the file before SyncFile gets it, and the
    // rename follows only when both succeeded. A file under the final name is therefore a finished
    // one.
    written = written && closed && SyncFile(partPath);
    // Both paths lie in the same folder, so no data is copied. On POSIX systems the rename
    // replaces an existing file of that name in one step.
    if (written && std::rename(QFile::encodeName(partPath).constData(),
                               QFile::encodeName(finalPath).constData()) != 0) {
        written = false;
        outcome.error = QStringLiteral("cannot rename to %1").arg(finalPath);
    }
    if (!written) {
        QFile::remove(partPath);
        // A rename error is already set and is kept. Otherwise cancellation comes before the
        // writer's own message, and the general text is used when neither applies.
        if (outcome.error.isEmpty()) {
            outcome.error = outcome.report.cancelled     ? QStringLiteral("cancelled")
                            : !writer->error().isEmpty() ? writer->error()
                                                         : QStringLiteral("write failed");
        }
        qWarning().noquote() << "export:" << finalPath << "failed:" << outcome.error;
        // Rows may have been counted before the failure, but the file that held them is gone.
        outcome.rows = 0;
        return outcome;
    }
    outcome.ok = true;
    outcome.filePath = finalPath;
    // Skipped days do not make the export fail; they are named in the log and in the report.
    qInfo().noquote() << "export:" << outcome.rows << "rows to" << finalPath
                      << (outcome.report.isComplete()
                              ? QString()
                              : QStringLiteral("(skipped days: %1)")
                                    .arg(outcome.report.skippedDays.join(QLatin1Char(' '))));
    return outcome;
}

// Writes one select per day that has a database file, as text only; nothing is run here. With a
// range from 08:00 on one day to 10:00 two days later, the first line runs from 08:00 to the day's
// last millisecond, the second covers the full day and the third ends at 10:00.
bool WriteExportQueries(const QString& workDir, const QDate& today, const StatFilter& filter) {
    const QDate first = filter.start.date();
    const QDate last = filter.end.date();
    QByteArray lines;
    // An invalid start or end date ends the loop at once, and the file is then written without
    // lines.
    for (QDate day = first; day.isValid() && last.isValid() && day <= last; day = day.addDays(1)) {
        if (!QFile::exists(ResultDb::DayFilePath(workDir, day, today))) {
            continue;
        }
        const QDateTime from = day == first ? filter.start : QDateTime(day, QTime(0, 0));
        const QDateTime to = day == last ? filter.end : QDateTime(day, QTime(23, 59, 59, 999));
        QString sql = QStringLiteral(
                          "select * from res_report where roundstart between datetime('%1') and "
                          "datetime('%2')")
                          .arg(FormatResultTime(from), FormatResultTime(to));
        // With both at -1 no condition is added and the line selects all cameras and detections.
        if (filter.camera < 0 && filter.detect >= 0) {
            sql += QStringLiteral(" and idx_detect = %1").arg(filter.detect);
        } else if (filter.camera >= 0 && filter.detect < 0) {
            sql += QStringLiteral(" and idx_camera = %1").arg(filter.camera);
        } else if (filter.camera >= 0 && filter.detect >= 0) {
            sql += QStringLiteral(" and idx_detect = %1 and idx_camera = %2")
                       .arg(filter.detect)
                       .arg(filter.camera);
        }
        lines += sql.toUtf8() + '\n';
    }
    QSaveFile file(WorkDirLayout(workDir).exportQueriesFile());
    // QSaveFile replaces the old file only in commit(), so a failed or short write leaves the
    // previous queries in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() || !file.commit()) {
        qWarning() << "export: cannot write sql.txt";
        return false;
    }
    return true;
}
