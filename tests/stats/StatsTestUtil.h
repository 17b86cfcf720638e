#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "stats/ResultDatabase.h"
#include "stats/ResultRecord.h"

inline ResultRecord MakeRecord(int camera, int detect, const QDateTime& roundStart,
                               QVector<QVector<int>> details, QVector<int> results) {
    ResultRecord r;
    r.camera = camera;
    r.detect = detect;
    r.roundStart = roundStart;
    r.detectStart = roundStart.addMSecs(250 + 10 * camera + detect);
    r.details = std::move(details);
    r.results = std::move(results);
    r.result = r.results.contains(0) ? 0 : 1;
    return r;
}

// Writes rows into a result database file (created with its tables when missing).
inline void SeedDatabase(const QString& path, const QVector<ResultRecord>& records) {
    ResultDb::ScopedConnection connection(QStringLiteral("testSeed"), path);
    ASSERT_TRUE(connection.isOpen());
    ASSERT_TRUE(ResultDb::EnsureTables(connection.db()));
    ASSERT_TRUE(ResultDb::InsertRecords(connection.db(), records));
}

// Runs one query on a database file and returns the first column of every row.
inline QStringList QueryColumn(const QString& path, const QString& sql) {
    QStringList values;
    ResultDb::ScopedConnection connection(QStringLiteral("testQuery"), path, false);
    if (!connection.isOpen()) {
        return values;
    }
    QSqlQuery query(connection.db());
    if (query.exec(sql)) {
        while (query.next()) {
            values.append(query.value(0).toString());
        }
    }
    return values;
}
