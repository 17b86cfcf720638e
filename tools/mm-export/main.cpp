// mm-export: the monitor's result statistics of a time range written to a CSV or XLSX file, by
// the same code as the statistics dialog's export.
//
//   mm-export --from "2026-04-01 06:00" --to 2026-04-30 --out /media/usb [--dir WORKDIR]
//             [--camera N] [--detection N] [--region N] [--content results|temperatures]
//             [--format xlsx|csv] [--language zh|en|tw|ja] [--today yyyy-MM-dd]
//
// Exit status: 0 written and complete, 1 nothing written, 2 bad input, 3 written but some day
// databases could not be read (they are named on stderr and in the XLSX summary).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "app/TextCatalogue.h"
#include "stats/ResultExport.h"

namespace {

// These double as the process exit status. They stay distinct and nonzero so that a calling script
// can tell a partial file, which exists and can be used, from no file at all.
constexpr int kNotWritten = 1;
constexpr int kInputError = 2;
constexpr int kPartial = 3;

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss"; a bare date at the range end means
// the whole day.
QDateTime ParseTime(const QString& text, bool rangeEnd) {
    // A text has to match a whole format, so at most one of these fits. A time of day is taken as
    // typed at either end of the range: "2026-04-30 18:00" as the end means 18:00:00.000, not the
    // end of that minute.
    for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
        if (t.isValid()) {
            return t;
        }
    }
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // An invalid QDateTime is the failure signal, which main tests with isValid. An option that
    // was left out arrives as empty text and ends up here too.
    if (!day.isValid()) {
        return QDateTime();
    }
    // The same bare date at both ends therefore covers one day: "2026-04-30" runs from
    // 00:00:00.000 to 23:59:59.999.
    return rangeEnd ? QDateTime(day, QTime(23, 59, 59, 999)) : QDateTime(day, QTime(0, 0));
}

// A number from 1 as on the screens, or "all"; -1 for all.
bool ParseIndex(const QString& text, int* index) {
    // Screen numbers start at 1 and filter indexes at 0, so "3" gives 2. Input such as "0" or
    // "abc" also leaves -1 in the index, the value for all, so callers must go by the return value
    // and not by the index.
    if (text.isEmpty() || text == QLatin1String("all")) {
        *index = -1;
        return true;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    *index = n - 1;
    return ok && n >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mm-export"));
    QTextStream err(stderr);
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the recorded results (one row per machine cycle, one column per camera and "
        "detection) or the temperature series of a time range to a CSV or XLSX file.\n"
        "The file appears under its final name only when complete. Exit status: 0 complete, "
        "1 nothing written, 2 bad input, 3 written but some day databases could not be read."));
    parser.addHelpOption();
    parser.addOptions({
        {"dir", "Working directory holding ResStatistics.db and ResStatistics/ (default: .).",
         "WORKDIR", "."},
        {"from", "Range start: yyyy-MM-dd[ hh:mm[:ss]].", "TIME"},
        {"to", "Range end: yyyy-MM-dd[ hh:mm[:ss]] (a bare date: to the end of that day).", "TIME"},
        {"camera", "Camera number from 1, or all (default).", "N", "all"},
        {"detection", "Detection number from 1, or all (default).", "N", "all"},
        {"region", "Region number from 1, or all (default).", "N", "all"},
        {"content", "results (default) or temperatures.", "KIND", "results"},
        {"format", "xlsx (default) or csv.", "FORMAT", "xlsx"},
        {"out", "Folder to write the file to (for example a USB disk's mount point).", "FOLDER"},
        {"name", "File name (default: results_<from>_<to>.<format>).", "NAME"},
        {"language", "Language of the column headers: zh (default), en, tw or ja.", "LANG", "zh"},
        {"today",
         "The day ResStatistics.db holds (default: the current date; set it for a copied "
         "working directory).",
         "yyyy-MM-dd"},
    });
    // Prints the help or an option error and ends the process by itself, so the code below only
    // sees options that parsed.
    parser.process(app);

    ExportRequest request;
    StatFilter& filter = request.filter;
    filter.start = ParseTime(parser.value("from"), false);
    filter.end = ParseTime(parser.value("to"), true);
    const QStringList languages{"zh", "en", "tw", "ja"};
    // The position in the list is the language number, zh 0 to ja 3, so the order of the list
    // matters. An unknown name gives -1, which is rejected below; the comparison is
    // case-sensitive.
    request.language = languages.indexOf(parser.value("language"));
    request.folder = parser.value("out");
    request.fileName = parser.value("name");
    const QString format = parser.value("format");
    const QString content = parser.value("content");
    // Any word other than csv or temperatures falls to the default here. The raw words are kept
    // and checked below, before the request is used.
    request.format = format == QLatin1String("csv") ? ExportFormat::Csv : ExportFormat::Xlsx;
    request.content = content == QLatin1String("temperatures") ? ExportContent::Temperatures
                                                               : ExportContent::Results;
    const QDate today = parser.isSet("today")
                            ? QDate::fromString(parser.value("today"), QStringLiteral("yyyy-MM-dd"))
                            : QDate::currentDate();

    // Problems are collected instead of returning at the first one, so a single run reports bad
    // options of several kinds together.
    QStringList problems;
    // A start equal to the end passes; only an end before the start is refused.
    if (!filter.start.isValid() || !filter.end.isValid() || filter.end < filter.start) {
        problems << QStringLiteral("--from and --to must give a valid range");
    }
    // Evaluation stops at the first bad number and leaves the later filter fields unparsed. That
    // has no effect, because the problem recorded here prevents the export.
    if (!ParseIndex(parser.value("camera"), &filter.camera) ||
        !ParseIndex(parser.value("detection"), &filter.detect) ||
        !ParseIndex(parser.value("region"), &filter.region)) {
        problems << QStringLiteral(
            "--camera, --detection and --region take a number from 1 or all");
    }
    if (request.language < 0) {
        problems << QStringLiteral("--language is one of zh, en, tw, ja");
    }
    if (format != QLatin1String("csv") && format != QLatin1String("xlsx")) {
        problems << QStringLiteral("--format is csv or xlsx");
    }
    if (content != QLatin1String("results") && content != QLatin1String("temperatures")) {
        problems << QStringLiteral("--content is results or temperatures");
    }
    // The empty text needs its own test, because QDir takes an empty path as the current
    // directory, which exists.
    if (request.folder.isEmpty() || !QDir(request.folder).exists()) {
        problems << QStringLiteral("--out must name an existing folder");
    }
    if (!today.isValid()) {
        problems << QStringLiteral("--today is yyyy-MM-dd");
    }
    if (!problems.isEmpty()) {
        err << problems.join(QLatin1Char('\n')) << "\n" << parser.helpText();
        return kInputError;
    }

    FillTextCatalogue();
    // A relative --dir is resolved against the directory the tool was started in.
    const QString workDir = QDir(parser.value("dir")).absolutePath();
    const ExportOutcome outcome = ExportResults(workDir, today, request);
    if (!outcome.ok) {
        err << "mm-export: nothing written: " << outcome.error << "\n";
        return kNotWritten;
    }
    // Only the path goes to standard output. Counts and warnings go to standard error, so a script
    // can capture the path directly.
    out << outcome.filePath << "\n";
    err << "mm-export: " << outcome.rows << " rows";
    if (request.content == ExportContent::Results) {
        err << ", " << outcome.totals.total << " results, " << outcome.totals.ngTotal << " NG";
    }
    err << "\n";
    // Tested after the path is printed: with status 3 the file is there and its name has already
    // been given.
    if (!outcome.report.skippedDays.isEmpty()) {
        err << "mm-export: could not read the databases of "
            << outcome.report.skippedDays.join(QStringLiteral(", ")) << "; they are missing\n";
        return kPartial;
    }
    return 0;
}
