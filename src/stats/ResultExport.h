#pragma once

#include <QDate>
#include <QString>

#include "stats/ResultBinning.h"
#include "stats/ResultSearch.h"

// Export of the results or the temperature series of a range to a spreadsheet file, written by
// the program itself (CSV, or XLSX through libxlsxwriter). The file is written under a hidden
// temporary name in the target folder and renamed when complete: a disk that fills up or a
// cancel leaves no file named like a finished one.

enum class ExportFormat { Csv, Xlsx };
enum class ExportContent { Results, Temperatures };

struct ExportRequest {
    StatFilter filter;  // camera, detection, region (-1 all) and the range
    ExportContent content = ExportContent::Results;
    ExportFormat format = ExportFormat::Xlsx;
    QString folder;    // the target folder (a removable disk's mount point or any folder)
    int language = 0;  // catalogue language of the headers (0 zh, 1 en, 2 tw, 3 ja)
    QString fileName;  // empty: DefaultExportName
};

struct ExportOutcome {
    bool ok = false;
    QString filePath;  // the finished file, when ok
    qint64 rows = 0;   // data rows written (machine cycles, or temperature points)
    // Results: the totals of the exported cycles, the same as the statistics dialog counts.
    StatResult totals;
    SearchReport report;  // skipped and missing days; an export with skipped days is partial
    QString error;        // why it failed (for the log)
};

// "results_yyyyMMdd-hhmmss_yyyyMMdd-hhmmss.xlsx" (or "temperatures_…", ".csv").
QString DefaultExportName(const ExportRequest& request);

// Layout of the results table: "Time", "Result", then one column per camera and detection with
// results in the range ("OK", "NG" followed by the NG region numbers from 1, empty when the
// camera did not judge that cycle). One row per machine cycle. XLSX adds a summary sheet with
// the totals, the bins and the skipped days. Temperatures: "Time", "Camera", "Detection",
// "Region", "Temperature (°C)", one row per point in time order. Numbers from 1 as on screen.
ExportOutcome ExportResults(const QString& workDir, const QDate& today,
                            const ExportRequest& request, const SearchControl& control = {});

// Writes "sql.txt" in the working directory: the day queries of the range, one line per day
// whose database exists, for tools that read the result databases themselves.
bool WriteExportQueries(const QString& workDir, const QDate& today, const StatFilter& filter);
