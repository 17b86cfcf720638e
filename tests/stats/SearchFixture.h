#pragma once

#include <QDir>
#include <QFile>

#include "StatsTestUtil.h"
#include "stats/ResultBinning.h"
#include "support/TestSupport.h"

// Five days of result databases around a midnight, with the faults a search meets:
//   03-10 archived: 12:00 OK
//   03-11 archived but damaged (not a database)
//   03-12 no file
//   03-13 archived: 21:00 camera 1 NG in region 1; 23:59:59.500 camera 0 NG in region 0
//   03-14 today:    00:00:00.200 OK; 01:30 camera 0 run twice, the second run NG in region 0;
//                   03:00 camera 1 detection 1 NG in region 12 only
// Cameras, detections and regions from 0 as stored.
namespace search_fixture {

inline const QDate kToday(2026, 3, 14);

inline QDateTime At(int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second, ms));
}

inline QString DayFile(const QString& workDir, int day) {
    return QDir(workDir).filePath(
        QStringLiteral("ResStatistics/2026-03-%1.db").arg(day, 2, 10, QLatin1Char('0')));
}

inline void WriteMonthAroundMidnight(const QString& workDir) {
    QDir(workDir).mkpath(QStringLiteral("ResStatistics"));
    const QVector<int> ok2{1, 1};
    SeedDatabase(DayFile(workDir, 10), {MakeRecord(0, 0, At(10, 12, 0), {{0, 1, 0, 9}}, {1})});
    {
        QFile damaged(DayFile(workDir, 11));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    SeedDatabase(DayFile(workDir, 13),
                 {MakeRecord(0, 0, At(13, 21, 0), {{0, 1, 0, 9}, {0, 1, 0, 9}}, ok2),
                  MakeRecord(1, 0, At(13, 21, 0), {{0, 1, 0, 9}, {0, 50, 0, 9}}, {1, 0}),
                  MakeRecord(0, 1, At(13, 21, 0), {{0, 1, 0, 9}}, {1}),
                  MakeRecord(0, 0, At(13, 23, 59, 59, 500), {{0, 70, 0, 9}, {0, 1, 0, 9}}, {0, 1}),
                  MakeRecord(1, 0, At(13, 23, 59, 59, 500), {{0, 1, 0, 9}, {0, 1, 0, 9}}, ok2)});
    QVector<int> thirteen(13, 1);
    thirteen[12] = 0;
    SeedDatabase(
        QDir(workDir).filePath(QStringLiteral("ResStatistics.db")),
        {MakeRecord(0, 0, At(14, 0, 0, 0, 200), {{0, 1, 0, 9}, {0, 1, 0, 9}}, ok2),
         MakeRecord(1, 0, At(14, 0, 0, 0, 200), {{9, 85, 80, 120, 90}, {0, 1, 0, 9}}, ok2),
         MakeRecord(0, 0, At(14, 1, 30), {{0, 1, 0, 9}, {0, 1, 0, 9}}, ok2),
         MakeRecord(0, 0, At(14, 1, 30), {{0, 90, 0, 9}, {0, 1, 0, 9}}, {0, 1}),
         MakeRecord(1, 1, At(14, 3, 0), QVector<QVector<int>>(13, {0, 1, 0, 9}), thirteen)});
}

inline StatFilter Range(const QDateTime& start, const QDateTime& end, int camera = -1,
                        int detect = -1, int region = -1) {
    StatFilter f;
    f.camera = camera;
    f.detect = detect;
    f.region = region;
    f.start = start;
    f.end = end;
    f.searchFlag = true;
    return f;
}

}  // namespace search_fixture
