/*
 * Reads stored results over a date range from one SQLite file per day. WalkDays opens the day
 * files in turn, clips the range to each day and hands the open database to a visitor; the four
 * public queries below it are such visitors. A visitor collects a day's rows in a local buffer and
 * merges them only after the read has ended without error, so a day reported as skipped adds
 * nothing to the result. Missing days, skipped days and a cancel are told through the
 * SearchReport, which callers need to look at beside the returned data.
 */
#include "stats/ResultSearch.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>

#include "stats/ResultDatabase.h"

namespace {

QDateTime DayBegin(const QDate& day) {
    return QDateTime(day, QTime(0, 0, 0, 0));
}
// The last instant the stored millisecond format can express, so an inclusive "between" covers the
// whole day without touching the next one.
QDateTime DayEnd(const QDate& day) {
    return QDateTime(day, QTime(23, 59, 59, 999));
}

// Connection names are per call: searches may run on the worker, in a tool and in a test at once.
QString NextConnectionName() {
    // Qt connection names are process-wide and a second connection under the same name replaces
    // the first; the atomic increment gives concurrent callers different numbers.
    static std::atomic<int> counter{0};
    return QStringLiteral("ResSearch%1").arg(counter.fetch_add(1));
}

// The rows of one day's part of the range, restricted to the filter's camera and detection. The
// times compare as stored text ("yyyy-MM-dd hh:mm:ss.zzz" sorts by time).
struct RowCondition {
    // Holds one "?" per value in binds, in the same order. Code that puts this text into a larger
    // statement has to place its own binds around these to match.
    QString sql;
    QVariantList binds;
};

RowCondition MatchRows(const StatFilter& filter, const QDateTime& from, const QDateTime& to) {
    RowCondition c;
    // Both ends are included. The range applies to the start of the machine cycle, not to the
    // start of a camera's evaluation.
    c.sql = QStringLiteral("roundstart between ? and ?");
    c.binds << FormatResultTime(from) << FormatResultTime(to);
    // A negative detection or camera means no restriction, so the condition is left out instead of
    // bound.
    if (filter.detect >= 0) {
        c.sql += QStringLiteral(" and idx_detect = ?");
        c.binds << filter.detect;
    }
    if (filter.camera >= 0) {
        c.sql += QStringLiteral(" and idx_camera = ?");
        c.binds << filter.camera;
    }
    return c;
}

bool Run(QSqlQuery& query, const QString& sql, const QVariantList& binds, QString* error) {
    // Has to be set before the statement runs. Rows are then not cached, which keeps large days
    // cheap, but the query can only be stepped with next().
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        *error = query.lastError().text();
        return false;
    }
    for (const QVariant& v : binds) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

// After the last next(): a read that stopped on an error (a damaged page) is not the day's end.
bool Finished(const QSqlQuery& query, QString* error) {
    if (query.lastError().isValid()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

// "[1,0,1]" as stored in `roi_result`, read without a JSON parser (the export reads every row).
QVector<int> ParseResults(const QStringRef& text) {
    // A number is stored when the first character after it is met, so the closing bracket is what
    // delivers the last one: "[1,0,1]" gives 1, 0, 1 and "[]" gives an empty list. The same step
    // resets the sign and the value for the next number.
    QVector<int> values;
    int value = 0;
    bool inNumber = false;
    bool negative = false;
    for (const QChar ch : text) {
        const char c = ch.toLatin1();
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            inNumber = true;
        } else if (c == '-') {
            negative = true;
        } else {
            if (inNumber) {
                values.append(negative ? -value : value);
            }
            value = 0;
            inNumber = false;
            negative = false;
        }
    }
    return values;
}

}  // namespace

// Calls visit once for each day file that opens and has the results table. A visitor that returns
// false with an error text gets its day listed as skipped, and the walk goes on with the next day.
// An invalid or reversed range returns an empty report without a progress call.
SearchReport WalkDays(const QString& workDir, const QDate& today, const StatFilter& filter,
                      bool newestFirst, const SearchControl& control, const DayVisitor& visit) {
    SearchReport report;
    const QDate first = filter.start.date();
    const QDate last = filter.end.date();
    if (!first.isValid() || !last.isValid() || last < first) {
        return report;
    }
    // Both end days count: the 1st to the 3rd is 2 days apart and makes 3 passes.
    const int total = static_cast<int>(first.daysTo(last)) + 1;
    // Read-only, so a search cannot create or alter a day file; the timeout is how long SQLite
    // waits on a lock held by another connection before it fails.
    const QString options =
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(control.busyTimeoutMs);
    for (int i = 0; i < total; ++i) {
        // Checked between days only; a day already being read is finished first, and days visited
        // before the cancel have already reached the visitor.
        if (control.isCancelled()) {
            report.cancelled = true;
            break;
        }
        const QDate day = newestFirst ? last.addDays(-i) : first.addDays(i);
        const QString dayName = day.toString(QString::fromLatin1(ResultDb::kDayFileFormat));
        const QString path = ResultDb::DayFilePath(workDir, day, today);
        if (!QFile::exists(path)) {
            report.missingDays.append(dayName);
        } else {
            // Lives for one pass of the loop. The queries on it are declared in inner scopes, so
            // they are destroyed before the connection is.
            ResultDb::ScopedConnection connection(NextConnectionName(), path, false, options);
            QString error;
            bool read = connection.isOpen();
            if (!read) {
                error = connection.db().lastError().text();
            } else {
                // Reading the schema fails on a damaged or locked file; an empty file has no
                // table yet and simply no rows.
                QSqlQuery schema(connection.db());
                read = Run(schema,
                           QStringLiteral("select count(*) from sqlite_master where type = "
                                          "'table' and name = 'res_report'"),
                           {}, &error) &&
                       schema.next();
                const bool hasTable = read && schema.value(0).toInt() > 0;
                // count(*) gives exactly one row. Stepping once more runs the statement to its
                // end, so an error that surfaces late is told apart from a normal finish.
                if (read && !schema.next()) {
                    read = Finished(schema, &error);
                }
                // Releases the statement, and the read it holds on the file, before the visitor
                // starts its own query.
                schema.finish();
                if (read && hasTable) {
                    // Only the end days are clipped. For the 1st 10:00 to the 3rd 08:00, the 1st
                    // runs from 10:00 to 23:59:59.999, the 2nd is whole and the 3rd ends at 08:00.
                    // A range within one day takes both limits from the filter.
                    const QDateTime from = day == first ? filter.start : DayBegin(day);
                    const QDateTime to = day == last ? filter.end : DayEnd(day);
                    read = visit(connection.db(), day, from, to, &error);
                }
            }
            // A file without the table counts as read, since it was readable and simply has no
            // rows.
            if (read) {
                ++report.daysRead;
            } else {
                qWarning().noquote() << "result search: day" << dayName << "skipped:" << error;
                report.skippedDays.append(dayName);
            }
        }
        // Called for missing and skipped days too, so the count reaches total unless cancelled.
        // ForEachCycle also relies on this call to notice the user's cancel between days.
        if (control.progress) {
            control.progress(i + 1, total);
        }
    }
    return report;
}

StatResult CountResults(const QString& workDir, const QDate& today, const StatFilter& filter,
                        const SearchControl& control) {
    CycleCounter counter(filter);
    // A 0 element of the compact array, found by text (no JSON parse per row).
    const QString ngAny = QStringLiteral(
        "instr(roi_result, '[0,') + instr(roi_result, ',0,') + instr(roi_result, ',0]') > 0 or "
        "roi_result = '[0]'");
    // Region 2 becomes "$[2]", the third array element. For region -1 the text is built but not
    // used.
    const QString regionPath = QStringLiteral("$[%1]").arg(filter.region);
    const SearchReport report =
        WalkDays(workDir, today, filter, false, control,
                 [&](QSqlDatabase& db, const QDate&, const QDateTime& from, const QDateTime& to,
                     QString* error) {
                     const RowCondition where = MatchRows(filter, from, to);
                     QString sql;
                     QVariantList binds;
                     // One row per machine cycle: NG when any matching region result is 0.
                     if (filter.region < 0) {
                         // The inner test is 0 or 1 per row and max() joins the rows of a cycle:
                         // "[1,1]" gives 0, "[1,0]" matches ",0]" and gives 1, so the cycle is NG.
                         // Rows with "[]" judged nothing and are left out, otherwise a cycle with
                         // only such rows would count as OK.
                         sql = QStringLiteral(
                                   "select roundstart, max(%1) from res_report where %2 and "
                                   "roi_result <> '[]' group by roundstart")
                                   .arg(ngAny, where.sql);
                         binds = where.binds;
                     } else {
                         // json_extract gives null when the array is too short for the region, so
                         // the last condition drops rows that did not judge it.
                         sql = QStringLiteral(
                                   "select roundstart, max(json_extract(roi_result, ?) = 0) "
                                   "from res_report where %1 and json_extract(roi_result, ?) "
                                   "is not null group by roundstart")
                                   .arg(where.sql);
                         // Bind order follows the "?" marks in the text: the path in the select
                         // list, the row condition, then the path of the null test.
                         binds << regionPath << where.binds << regionPath;
                     }
                     QSqlQuery query(db);
                     if (!Run(query, sql, binds, error)) {
                         return false;
                     }
                     // Buffered because the counter has no undo here: a read that fails halfway
                     // must not leave part of a day in the totals.
                     QVector<QPair<QString, bool>> cycles;
                     while (query.next()) {
                         cycles.append({query.value(0).toString(), query.value(1).toInt() != 0});
                     }
                     if (!Finished(query, error)) {
                         return false;
                     }
                     for (const auto& cycle : cycles) {
                         counter.add(cycle.first, cycle.second);
                     }
                     return true;
                 });
    // A cancelled count returns the bins made for the range instead of the partial totals.
    StatResult result = report.cancelled ? MakeBins(filter.start, filter.end) : counter.result();
    result.report = report;
    return result;
}

// Days are walked newest first while rows within a day come in idx order, so for the 1st and 2nd a
// series holds the points of the 2nd followed by those of the 1st. A cancel returns an empty
// series.
TempSeries ReadTemperatureHistory(const QString& workDir, const QDate& today,
                                  const StatFilter& filter, const SearchControl& control,
                                  SearchReport* report) {
    TempSeries series;
    *report = WalkDays(
        workDir, today, filter, true, control,
        [&](QSqlDatabase& db, const QDate&, const QDateTime& from, const QDateTime& to,
            QString* error) {
            const RowCondition where = MatchRows(filter, from, to);
            QSqlQuery query(db);
            // Only rows with a temperature region ("[9," opens its detail entry) are parsed.
            if (!Run(query,
                     QStringLiteral("select detectstart, idx_camera, idx_detect, roi_detail from "
                                    "res_report where %1 and instr(roi_detail, '[9,') > 0 "
                                    "order by idx")
                         .arg(where.sql),
                     where.binds, error)) {
                return false;
            }
            TempSeries day;
            while (query.next()) {
                // The point carries the time of the camera's evaluation although the range was
                // matched on the cycle start, so it can lie slightly past the end of the range.
                AddTemperaturePoints(day, query.value(1).toInt(), query.value(2).toInt(),
                                     DetailsFromJson(query.value(3).toString()),
                                     ParseResultTime(query.value(0).toString()).toSecsSinceEpoch(),
                                     filter.region);
            }
            if (!Finished(query, error)) {
                return false;
            }
            for (auto it = day.cbegin(); it != day.cend(); ++it) {
                series[it.key()] += it.value();
            }
            return true;
        });
    if (report->cancelled) {
        series.clear();
    }
    return series;
}

QVector<QPair<int, int>> JudgementPairs(const QString& workDir, const QDate& today,
                                        const StatFilter& filter, const SearchControl& control,
                                        SearchReport* report) {
    QVector<QPair<int, int>> pairs;
    *report = WalkDays(workDir, today, filter, false, control,
                       [&](QSqlDatabase& db, const QDate&, const QDateTime& from,
                           const QDateTime& to, QString* error) {
                           const RowCondition where = MatchRows(filter, from, to);
                           QSqlQuery query(db);
                           if (!Run(query,
                                    QStringLiteral("select distinct idx_camera, idx_detect from "
                                                   "res_report where %1")
                                        .arg(where.sql),
                                    where.binds, error)) {
                               return false;
                           }
                           QVector<QPair<int, int>> day;
                           while (query.next()) {
                               day.append({query.value(0).toInt(), query.value(1).toInt()});
                           }
                           if (!Finished(query, error)) {
                               return false;
                           }
                           // "distinct" works within one day's file; this check removes pairs
                           // already found on earlier days.
                           for (const auto& pair : day) {
                               if (!pairs.contains(pair)) {
                                   pairs.append(pair);
                               }
                           }
                           return true;
                       });
    // Orders by camera, then detection. After a cancel the pairs found so far are still returned,
    // so the report decides whether the list is complete.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Hands over the cycles day by day, oldest day first, with one call of take per completely read
// day; the list may be empty. Returns false when take refused a day or the user cancelled. Skipped
// days do not make it false and show only in the report.
bool ForEachCycle(const QString& workDir, const QDate& today, const StatFilter& filter,
                  const SearchControl& control, SearchReport* report,
                  const std::function<bool(const QVector<CycleRow>& day)>& take) {
    bool taken = true;
    SearchControl stoppable = control;
    std::atomic<bool> stop{false};
    // A failed write stops the walk like a cancel, but is reported as a failure.
    stoppable.cancel = &stop;
    // Kept apart because the walk now watches the local flag; the user's flag is copied into it
    // after each day and before a day is handed over.
    const std::atomic<bool>* userCancel = control.cancel;
    stoppable.progress = [&](int done, int total) {
        if (userCancel != nullptr && userCancel->load()) {
            stop = true;
        }
        if (control.progress) {
            control.progress(done, total);
        }
    };
    *report = WalkDays(
        workDir, today, filter, false, stoppable,
        [&](QSqlDatabase& db, const QDate&, const QDateTime& from, const QDateTime& to,
            QString* error) {
            const RowCondition where = MatchRows(filter, from, to);
            QSqlQuery query(db);
            // The judgements of a cycle come back joined into one text per cycle:
            // "camera detection [results];..." so the program reads one row per cycle.
            if (!Run(query,
                     QStringLiteral("select roundstart, group_concat(idx_camera || ' ' || "
                                    "idx_detect || ' ' || roi_result, ';') from res_report "
                                    "where %1 group by roundstart")
                         .arg(where.sql),
                     where.binds, error)) {
                return false;
            }
            QVector<CycleRow> rows;
            while (query.next()) {
                CycleRow row;
                row.roundStart = query.value(0).toString();
                const QString joined = query.value(1).toString();
                // For "0 1 [1,0];1 0 [1]" the first part has its spaces at 1 and 3: camera 0,
                // detection 1, results 1 and 0, hence NG with region 1. The stored arrays hold no
                // space or semicolon, which is what makes this split work.
                for (const QStringRef& part : joined.splitRef(QLatin1Char(';'))) {
                    const int s1 = part.indexOf(QLatin1Char(' '));
                    const int s2 = s1 < 0 ? -1 : part.indexOf(QLatin1Char(' '), s1 + 1);
                    if (s2 < 0) {
                        continue;
                    }
                    CycleJudgement j;
                    j.camera = part.left(s1).toInt();
                    j.detect = part.mid(s1 + 1, s2 - s1 - 1).toInt();
                    const QVector<int> results = ParseResults(part.mid(s2 + 1));
                    if (filter.region >= 0) {
                        // The array is too short, so this camera did not judge the chosen region:
                        // region 2 against "[1,0]" adds no judgement. CountResults drops the same
                        // rows with its null test.
                        if (filter.region >= results.size()) {
                            continue;
                        }
                        j.ng = results[filter.region] == 0;
                        if (j.ng) {
                            j.ngRegions.append(filter.region);
                        }
                    } else {
                        if (results.isEmpty()) {
                            continue;
                        }
                        for (int f = 0; f < results.size(); ++f) {
                            // Region positions stay 0-based here; numbering from 1 is left to the
                            // output.
                            if (results[f] == 0) {
                                j.ngRegions.append(f);
                            }
                        }
                        j.ng = !j.ngRegions.isEmpty();
                    }
                    row.ng = row.ng || j.ng;
                    row.judgements.append(j);
                }
                // A cycle whose judgements were all dropped gives no row, in line with the
                // conditions CountResults applies.
                if (!row.judgements.isEmpty()) {
                    rows.append(row);
                }
            }
            if (!Finished(query, error)) {
                return false;
            }
            // Catches a cancel set while this day was being read, including one set before the
            // first day, which the local flag does not know yet. True is returned so that the day
            // is not listed as skipped.
            if (userCancel != nullptr && userCancel->load()) {
                stop = true;
                return true;
            }
            // A refused day is no read error, so the visitor still returns true; the flag ends the
            // walk before the next day.
            if (!take(rows)) {
                taken = false;
                stop = true;
            }
            return true;
        });
    // The walk reports any stop as cancelled, and reports none if the stop came on the last day,
    // so the cause is settled here. The user's cancel takes precedence over a refusal by take.
    if (userCancel != nullptr && userCancel->load()) {
        report->cancelled = true;
    } else if (!taken) {
        report->cancelled = false;
    }
    return taken && !report->cancelled;
}
