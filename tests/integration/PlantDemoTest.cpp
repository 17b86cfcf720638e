// End to end: scripts/demo --plant runs the monitor against the simulated machine with its plant
// link on a local mosquitto. Every camera judgement in ResStatistics.db is in exactly one result
// message, every planned NG raised one alarm that the door cleared, the results name the archived
// pictures that exist, and the state reached the broker from start to Offline.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "support/TestSupport.h"

namespace {
// One line of plant-messages.log. The payload stays as bytes because not every topic carries JSON:
// ngimage is only tested for a prefix.
struct Message {
    QString topic;
    QByteArray payload;
};

// Cuts each line at its first blank, so blanks inside the payload survive: in
// "mouldmonitor/demo/status {...}" the blank is at 24, the topic is the 24 characters before it
// and the payload starts at 25. A file that cannot be opened gives an empty list, which the test
// then sees as missing judgements.
QVector<Message> ReadMessages(const QString& path) {
    QVector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return messages;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int blank = line.indexOf(' ');
        // Drops lines without a blank (-1), such as the empty piece after the last newline, and
        // lines with an empty topic (0).
        if (blank > 0) {
            messages.append({QString::fromUtf8(line.left(blank)), line.mid(blank + 1)});
        }
    }
    return messages;
}

// "2026-12-14T13:22:56.123+01:00" -> "2026-12-14 13:22:56.123", as the result rows store it.
QString RowTime(const QString& iso) {
    // 23 characters are the date (10), the T (1) and the time with milliseconds (12). The offset
    // is cut off, not applied, so both sides must carry the same local time.
    return iso.left(23).replace(QLatin1Char('T'), QLatin1Char(' '));
}
}  // namespace

TEST(PlantDemoTest, EveryJudgementReachesTheBrokerOnce) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("demo"));
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    demo.setProcessEnvironment(env);
    demo.start(SourcePath(QStringLiteral("scripts/demo")),
               {QStringLiteral("--plant"), QStringLiteral("--cycles"), QStringLiteral("7"),
                QStringLiteral("--seconds"), QStringLiteral("400"), QStringLiteral("--dir"), dir,
                QStringLiteral("--build-dir"), QStringLiteral(MM_BINARY_DIR)});
    ASSERT_TRUE(demo.waitForStarted(30000));
    // Waits 80 s longer than the 400 s given to the script, so that its own limit strikes first.
    if (!demo.waitForFinished(480000)) {
        demo.terminate();
        demo.waitForFinished(30000);
        FAIL() << "the demo did not end";
    }
    const QString output = QString::fromLocal8Bit(demo.readAll());
    ASSERT_EQ(demo.exitCode(), 0) << output.toStdString();

    const QVector<Message> messages = ReadMessages(dir + QStringLiteral("/plant-messages.log"));
    QSet<QString> resultIds;
    QStringList judgements;  // camera|detection|detect start, one per camera of each result
    QStringList pictures;    // archived pictures named by the results
    QStringList misplaced;   // ... not in their camera's and verdict's folder, or missing
    int alarmsRaised = 0;
    int clearedByDoor = 0;
    QStringList states;
    bool picture = false;
    for (const Message& m : messages) {
        // A payload that is not JSON gives an empty object here, so parsing before looking at the
        // topic does no harm to the picture messages.
        const QJsonObject json = QJsonDocument::fromJson(m.payload).object();
        if (m.topic == QLatin1String("mouldmonitor/demo/result")) {
            const QString id = json.value(QStringLiteral("result_id")).toString();
            // Counting a repeat would add its judgements twice, and the comparison with the
            // database rows would fail.
            if (resultIds.contains(id)) {
                continue;  // a repeat after a lost acknowledgement
            }
            resultIds.insert(id);
            for (const QJsonValue& camera : json.value(QStringLiteral("cameras")).toArray()) {
                const QJsonObject c = camera.toObject();
                const QString picture = c.value(QStringLiteral("image")).toString();
                if (!picture.isEmpty()) {
                    pictures << picture;
                    // The position counts from 1 and the detection from 0, while the folders count
                    // both from 1: position 2, detection 0, verdict OK gives
                    // alarmimage/camera2/detect1/OK/. Any verdict other than OK is expected under
                    // NG.
                    const QString folder =
                        QStringLiteral("alarmimage/camera%1/detect%2/%3/")
                            .arg(c.value(QStringLiteral("position")).toInt())
                            .arg(json.value(QStringLiteral("detection")).toInt() + 1)
                            .arg(c.value(QStringLiteral("verdict")).toString() ==
                                         QLatin1String("OK")
                                     ? QStringLiteral("OK")
                                     : QStringLiteral("NG"));
                    if (!picture.startsWith(folder) || !QFile::exists(dir + '/' + picture)) {
                        misplaced << picture;
                    }
                }
                // Same key as built from the rows below, where cameras count from 0: position 2,
                // detection 0 becomes "1|0|2026-12-14 13:22:56.123".
                judgements << QStringLiteral("%1|%2|%3")
                                  .arg(c.value(QStringLiteral("position")).toInt() - 1)
                                  .arg(json.value(QStringLiteral("detection")).toInt())
                                  .arg(RowTime(c.value(QStringLiteral("detect_start")).toString()));
            }
        } else if (m.topic == QLatin1String("mouldmonitor/demo/alarm")) {
            if (json.value(QStringLiteral("event")).toString() == QLatin1String("raised")) {
                ++alarmsRaised;
            } else if (json.value(QStringLiteral("cleared_by")).toString() ==
                       QLatin1String("door")) {
                // An alarm event that is neither raised nor cleared by the door is counted
                // nowhere, so it also upsets the alarm total checked at the end.
                ++clearedByDoor;
            }
        } else if (m.topic == QLatin1String("mouldmonitor/demo/status")) {
            states << json.value(QStringLiteral("state")).toString();
        } else if (m.topic == QLatin1String("mouldmonitor/demo/ngimage")) {
            picture = m.payload.startsWith("<JPEG");
        }
    }

    QStringList rows;
    {
        // The inner scope destroys the query and the connection object before removeDatabase,
        // which Qt requires to be called with neither still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("plantDemoResults"));
        db.setDatabaseName(dir + QStringLiteral("/ResStatistics.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT idx_camera, idx_detect, detectstart FROM res_report")));
        while (q.next()) {
            rows << QStringLiteral("%1|%2|%3")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toInt())
                        .arg(q.value(2).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plantDemoResults"));

    // Without this, two empty lists would compare equal and the test would pass having checked
    // nothing.
    ASSERT_FALSE(rows.isEmpty());
    // Messages come in order of arrival and the SELECT has no ORDER BY, so both are sorted. Lists
    // rather than sets keep duplicates, so a judgement sent twice under different ids shows up.
    judgements.sort();
    rows.sort();
    EXPECT_EQ(judgements, rows);
    // Cycles 3 and 6 bring the planned faults; the simulated operator opens the door for each.
    EXPECT_EQ(alarmsRaised, 2);
    EXPECT_EQ(clearedByDoor, 2);
    EXPECT_TRUE(picture);
    // The OK pictures are kept: the results name them (not those held by an alarm).
    EXPECT_FALSE(pictures.isEmpty());
    EXPECT_TRUE(misplaced.isEmpty()) << misplaced.join(' ').toStdString();
    // Must stop the test here, since last() below may not be called on an empty list.
    ASSERT_FALSE(states.isEmpty());
    EXPECT_TRUE(states.contains(QStringLiteral("Operational"))) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("Halted")));
    // Relies on the log keeping the messages in the order they arrived.
    EXPECT_EQ(states.last(), QStringLiteral("Offline"));
    // The script's own totals must agree: results without repeats, and alarms counting raising and
    // clearing separately, so two alarms both cleared by the door give alarms=4.
    EXPECT_TRUE(output.contains(QStringLiteral("plant: results=%1 alarms=%2")
                                    .arg(resultIds.size())
                                    .arg(alarmsRaised + clearedByDoor)))
        << output.toStdString();
}
