// The plant link against Debian's mosquitto on 127.0.0.1: delivery in order, retained state for
// a late subscriber, store and forward across a broker outage and a killed monitor, and a
// refused login that costs the caller nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <mutex>

#include "MqttTestBroker.h"
#include "PlantTestData.h"
#include "app/WorkDirLayout.h"
#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "plant/PlantArchiveWatch.h"
#include "plant/PlantImageReports.h"
#include "plant/PlantLink.h"
#include "support/WaitFor.h"

namespace {

// One id per message in order of arrival, repeats included, so comparing the list also finds
// duplicates and swaps.
QStringList ResultIds(const QVector<MqttProbe::Message>& messages) {
    QStringList ids;
    for (const MqttProbe::Message& m : messages) {
        ids << Json(m.payload).value(QStringLiteral("result_id")).toString();
    }
    return ids;
}

// Distinct ids in the order they first arrived.
QStringList FirstArrivals(const QStringList& ids) {
    // QoS 1 may deliver a message twice, above all around a lost connection. Arrivals 5, 6, 5, 7
    // become 5, 6, 7: the set only answers whether an id was seen, the list keeps the order.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct << id;
        }
    }
    return distinct;
}

// Both ends are included. The number counts results, not cycles: two detections over ten cycles
// give 1 to 20.
QStringList ExpectedIds(const QString& machine, int first, int last) {
    QStringList ids;
    for (int n = first; n <= last; ++n) {
        ids << PlantMessages::resultId(machine, n);
    }
    return ids;
}

// Looks through the whole history, so a state counts even if a later status has replaced it.
bool HasState(const QVector<MqttProbe::Message>& status, const QString& state) {
    return std::any_of(status.begin(), status.end(), [&](const MqttProbe::Message& m) {
        return Json(m.payload).value(QStringLiteral("state")).toString() == state;
    });
}

// The link's log lines and operation records, as they arrive on its thread.
struct HookLog {
    // Guards both lists, which the link's thread fills while the test reads them.
    std::mutex mutex;
    QStringList lines;
    QStringList records;
    // The hooks hold a pointer to this object, so it has to be declared before the link that gets
    // them and thus outlive it.
    PlantLink::Hooks hooks() {
        PlantLink::Hooks h;
        h.log = [this](const QString& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines << line;
        };
        h.record = [this](const QString& text) {
            std::lock_guard<std::mutex> lock(mutex);
            records << text;
        };
        return h;
    }
    QStringList recordsNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }
};

// Environment variable that turns ChildMonitor from a skipped test into a running monitor:
// "online" waits for delivery, any other value for storage in the outbox.
constexpr const char* kChildMode = "MM_PLANT_CHILD_MODE";

}  // namespace

// The first probe subscribes before anything is published and sees the live traffic; a second one
// joins after it all and can get only what the broker retained. Cycle 4 alone brings an NG result,
// an alarm raised and cleared, and a picture.
TEST(PlantLinkTest, ResultsArriveOnceInOrderAndTheStateStaysForALateSubscriber) {
    MqttTestBroker broker;
    ASSERT_TRUE(broker.start());
    MqttProbe probe(broker.port(), QStringLiteral("mouldmonitor/M1/#"));
    // Results are not retained, so one published before the subscription stands would never reach
    // this probe.
    ASSERT_TRUE(WaitBlocked([&] { return probe.connected(); }));
    QTemporaryDir dir;
    PlantLink link(LoopbackSettings(broker.port()), dir.filePath(QStringLiteral("outbox.db")));
    link.start();

    PlantStatus status;
    status.state = QStringLiteral("Operational");
    status.cameras = {{1, true, true}, {2, true, true}};
    link.publishStatus(status);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        link.publishResult(TestPass(cycle, 0, cycle == 4));
        link.publishResult(TestPass(cycle, 1, false));
        if (cycle == 4) {
            link.publishAlarm({cycle, 0, true, {}, QDateTime::currentDateTime()});
            link.publishAlarm(
                {cycle, 0, false, QStringLiteral("door"), QDateTime::currentDateTime()});
            link.publishNgImage(cv::Mat(180, 320, CV_8UC3, cv::Scalar(40, 90, 200)));
        }
    }
    ASSERT_TRUE(probe.waitFor(QStringLiteral("result"),
                              [](const QVector<MqttProbe::Message>& m) { return m.size() >= 20; }));
    ASSERT_TRUE(probe.waitFor(QStringLiteral("alarm"),
                              [](const QVector<MqttProbe::Message>& m) { return m.size() >= 2; }));
    // The probe can have a message before the link has dealt with its acknowledgement, so the
    // outbox may empty a little later than the last arrival.
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 0; }));

    const QVector<MqttProbe::Message> results = probe.on(QStringLiteral("result"));
    // Compares the raw list, without FirstArrivals: on an unbroken connection a repeated result
    // fails the test.
    EXPECT_EQ(ResultIds(results), ExpectedIds(QStringLiteral("M1"), 1, 20));
    // Cycles 1 to 3 fill indexes 0 to 5 with two results each, so index 6 is cycle 4, detection 0,
    // the only NG.
    EXPECT_EQ(Json(results[6].payload).value(QStringLiteral("verdict")).toString(),
              QStringLiteral("NG"));
    EXPECT_EQ(Json(results[6].payload).value(QStringLiteral("cycle")).toInt(), 4);
    const QVector<MqttProbe::Message> alarms = probe.on(QStringLiteral("alarm"));
    EXPECT_EQ(Json(alarms[0].payload).value(QStringLiteral("event")).toString(),
              QStringLiteral("raised"));
    EXPECT_EQ(Json(alarms[1].payload).value(QStringLiteral("cleared_by")).toString(),
              QStringLiteral("door"));

    MqttProbe late(broker.port(), QStringLiteral("mouldmonitor/M1/#"));
    ASSERT_TRUE(late.waitFor(QStringLiteral("status"),
                             [](const QVector<MqttProbe::Message>& m) { return !m.isEmpty(); }));
    ASSERT_TRUE(late.waitFor(QStringLiteral("ngimage"),
                             [](const QVector<MqttProbe::Message>& m) { return !m.isEmpty(); }));
    const MqttProbe::Message retainedStatus = late.on(QStringLiteral("status")).first();
    EXPECT_TRUE(retainedStatus.retained);
    EXPECT_EQ(Json(retainedStatus.payload).value(QStringLiteral("state")).toString(),
              QStringLiteral("Operational"));
    const MqttProbe::Message picture = late.on(QStringLiteral("ngimage")).first();
    EXPECT_TRUE(picture.retained);
    // FF D8 is the start marker of a JPEG file.
    EXPECT_TRUE(picture.payload.startsWith("\xFF\xD8"));
    EXPECT_TRUE(late.on(QStringLiteral("result")).isEmpty());
}

// A result whose picture was queued for the archive goes out once the picture is written, with
// its path in the working directory; results behind it wait. None when nothing is archived (an
// OK not kept) or when a newer picture replaced it before it was written.
TEST(PlantLinkTest, ResultsCarryThePathOfTheirArchivedPictureOrNone) {
    MqttTestBroker broker;
    ASSERT_TRUE(broker.start());
    MqttProbe probe(broker.port(), QStringLiteral("mouldmonitor/M1/result"));
    ASSERT_TRUE(WaitBlocked([&] { return probe.connected(); }));
    QTemporaryDir dir;
    ArchiveSlots pictures;
    ImageArchiveThread archive(&pictures, nullptr, 1, 5, 5,
                               WorkDirLayout(dir.path()).archiveRoot());
    // The archive's thread is not started in this test; RunPass is called by hand, which lets the
    // test look at the outbox before and after the pictures are written.
    archive.SetWriteDelays(0, 0);
    PlantLink link(LoopbackSettings(broker.port()), dir.filePath(QStringLiteral("outbox.db")));
    // Tells the link when a picture has been written or dropped; without it the held results would
    // have nothing to release them.
    const QMetaObject::Connection reports =
        PlantArchiveWatch::reportTo(archive, link.imageReports(), dir.path());
    PlantArchiveWatch watch(pictures, 1);
    link.start();

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    // Keeps the order of a real pass: the picture is stored and marked pending first, then the
    // watch is asked what this pass queued, then the result goes out with that answer. With
    // archived false nothing is queued and the result names no picture.
    auto judge = [&](int cycle, int detection, bool ng, bool archived) {
        if (archived) {
            const int slot = ng ? ArchiveSlots::kNgSlot : ArchiveSlots::kOkSlot;
            pictures.Store(0, detection, slot, picture);
            pictures.SetPending(0, detection, !ng, ng);
        }
        PlantPass pass = TestPass(cycle, detection, ng);
        pass.images = watch.queuedBy(pass.records);
        link.publishResult(pass);
    };
    judge(1, 0, true, true);    // NG picture, written below
    judge(1, 1, false, false);  // OK not kept
    // Both held in the outbox until the picture is written.
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 2; }));
    // Writes the NG picture, which releases the first result and with it the OK result waiting
    // behind it.
    archive.RunPass();
    ASSERT_TRUE(probe.waitFor(QStringLiteral("result"),
                              [](const QVector<MqttProbe::Message>& m) { return m.size() >= 2; }));
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 0; }));
    judge(2, 1, false, true);  // OK picture replaced by the next one before it is written
    // Goes to the same camera, detection and slot as the pass before and so pushes out its
    // unwritten picture. Cycle 2 then reports no path and cycle 3 the path of the written file.
    judge(3, 1, false, true);
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 2; }));
    archive.RunPass();

    ASSERT_TRUE(probe.waitFor(QStringLiteral("result"),
                              [](const QVector<MqttProbe::Message>& m) { return m.size() >= 4; }));
    const QVector<MqttProbe::Message> results = probe.on(QStringLiteral("result"));
    EXPECT_EQ(ResultIds(results), ExpectedIds(QStringLiteral("M1"), 1, 4));
    // Reads the picture's path from the first camera of the n-th result. Indexes 0 and 1 are the
    // two detections of cycle 1, index 2 is cycle 2 and index 3 is cycle 3.
    auto image = [&](int n) {
        return Json(results[n].payload)
            .value(QStringLiteral("cameras"))
            .toArray()[0]
            .toObject()
            .value(QStringLiteral("image"));
    };
    const QString ngPath = image(0).toString();
    // Folder names count from 1 while the code counts from 0: camera 0 and detection 0 give
    // camera1/detect1, and detection 1 below gives detect2.
    EXPECT_TRUE(ngPath.startsWith(QLatin1String("alarmimage/camera1/detect1/NG/")))
        << ngPath.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(ngPath)).isFile()) << ngPath.toStdString();
    EXPECT_TRUE(image(1).isNull());
    EXPECT_TRUE(image(2).isNull());
    const QString okPath = image(3).toString();
    EXPECT_TRUE(okPath.startsWith(QLatin1String("alarmimage/camera1/detect2/OK/")))
        << okPath.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(okPath)).isFile()) << okPath.toStdString();
    // Locals are destroyed in reverse order, the link before the archive, so the connection is cut
    // while both still exist.
    QObject::disconnect(reports);
}

// Results made while the broker is away wait in the outbox and go out in order once it is back.
TEST(PlantLinkTest, ResultsMadeWhileTheBrokerIsDownArriveInOrderWhenItIsBack) {
    MqttTestBroker broker;
    ASSERT_TRUE(broker.start());
    // The client id makes the broker keep this probe's session. After the restart the link may
    // reconnect first, and its results then wait for the probe instead of being lost.
    auto probe = std::make_unique<MqttProbe>(broker.port(), QStringLiteral("mouldmonitor/M1/#"),
                                             QStringLiteral("outage-probe"));
    ASSERT_TRUE(WaitBlocked([&] { return probe->connected(); }));
    QTemporaryDir dir;
    PlantLink link(LoopbackSettings(broker.port()), dir.filePath(QStringLiteral("outbox.db")));
    link.start();
    for (int cycle = 1; cycle <= 5; ++cycle) {
        link.publishResult(TestPass(cycle, 0, false));
    }
    ASSERT_TRUE(probe->waitFor(QStringLiteral("result"),
                               [](const QVector<MqttProbe::Message>& m) { return m.size() >= 5; }));
    // Starting the outage with an empty outbox makes the count of 20 below exact.
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 0; }));

    // Uses stop and not kill, since only an orderly end saves the probe's session to disk.
    broker.stop();
    // Until the link has noticed the loss it could still hand a result to the dead connection;
    // waiting makes all 20 start out in the outbox.
    ASSERT_TRUE(WaitBlocked([&] { return !link.connected(); }));
    for (int cycle = 6; cycle <= 25; ++cycle) {
        // Makes cycles 7, 14 and 21 NG, so that both verdicts pass through the outbox.
        link.publishResult(TestPass(cycle, 0, cycle % 7 == 0));
    }
    // Held on disk, not in flight.
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 20; }));
    // Comes back on the same port, where the link and the probe reconnect by themselves.
    ASSERT_TRUE(broker.start());

    // Counts distinct ids, because results sent again after the outage must not end the wait
    // early.
    ASSERT_TRUE(probe->waitFor(QStringLiteral("result"), [](const QVector<MqttProbe::Message>& m) {
        return FirstArrivals(ResultIds(m)).size() >= 25;
    }));
    EXPECT_EQ(FirstArrivals(ResultIds(probe->on(QStringLiteral("result")))),
              ExpectedIds(QStringLiteral("M1"), 1, 25));
    EXPECT_TRUE(WaitBlocked([&] { return link.outboxCount() == 0; }));
}

// The other half of the next test: a monitor that the test kills with -9.
TEST(PlantLinkTest, ChildMonitor) {
    const QByteArray mode = qgetenv(kChildMode);
    // In an ordinary run of the whole suite the variable is unset and this test does nothing.
    if (mode.isEmpty()) {
        GTEST_SKIP() << "runs only as the killed monitor of KilledMonitor...";
    }
    PlantLink link(LoopbackSettings(qEnvironmentVariableIntValue("MM_PLANT_CHILD_PORT")),
                   QString::fromLocal8Bit(qgetenv("MM_PLANT_CHILD_OUTBOX")));
    link.start();
    PlantStatus status;
    status.state = QStringLiteral("Operational");
    link.publishStatus(status);
    // The parent passes 1 for the first child and 4 for the second, so their cycles are 1 to 3 and
    // 4 to 6.
    const int first = qEnvironmentVariableIntValue("MM_PLANT_CHILD_FIRST");
    for (int cycle = first; cycle < first + 3; ++cycle) {
        link.publishResult(TestPass(cycle, 0, false));
    }
    if (mode == "online") {
        WaitBlocked([&] { return link.connected() && link.outboxCount() == 0; }, 60000);
    } else {
        // Waits until nothing is left in memory and all three results are on disk; a kill before
        // that could lose some of them.
        WaitBlocked([&] { return link.queued() == 0 && link.outboxCount() == 3; }, 60000);
    }
    printf("child ready\n");
    // Output to a pipe is buffered, so without the flush the parent would not see the line it
    // waits for.
    fflush(stdout);
    // Killed long before this ends.
    QThread::sleep(120);
}

// A monitor killed with -9 is Offline on the broker at once (its last will); what it had
// written to its outbox before the kill goes out after the restart.
TEST(PlantLinkTest, KilledMonitorGoesOfflineAndItsOutboxSurvives) {
    MqttTestBroker broker;
    ASSERT_TRUE(broker.start());
    // Keeps its session under an id, as the broker is stopped and started again further down.
    auto probe = std::make_unique<MqttProbe>(broker.port(), QStringLiteral("mouldmonitor/M1/#"),
                                             QStringLiteral("kill-probe"));
    ASSERT_TRUE(WaitBlocked([&] { return probe->connected(); }));
    QTemporaryDir dir;
    // Shared by both children and the restarted link, but one after the other: each child is dead
    // before the next link opens the file.
    const QString outbox = dir.filePath(QStringLiteral("outbox.db"));
    // Starts this same test program again, filtered down to ChildMonitor, and returns once the
    // child has said it is ready or has ended. A child process is needed because a kill -9 would
    // otherwise take the test with it.
    auto runChild = [&](const char* mode, int first) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildMode), QLatin1String(mode));
        env.insert(QStringLiteral("MM_PLANT_CHILD_PORT"), QString::number(broker.port()));
        env.insert(QStringLiteral("MM_PLANT_CHILD_OUTBOX"), outbox);
        env.insert(QStringLiteral("MM_PLANT_CHILD_FIRST"), QString::number(first));
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=PlantLinkTest.ChildMonitor")});
        EXPECT_TRUE(child->waitForStarted(10000));
        EXPECT_TRUE(WaitBlocked(
            [&] {
                // No event loop runs here, so this call is what reads the child's output and
                // notices its end.
                child->waitForReadyRead(50);
                return child->readAllStandardOutput().contains("child ready") ||
                       child->state() == QProcess::NotRunning;
            },
            60000));
        return child;
    };

    // Online: status Operational, three results sent.
    auto online = runChild("online", 1);
    // Makes sure that the child was online before the kill; otherwise the broker would hold no
    // will to send.
    ASSERT_TRUE(probe->waitFor(QStringLiteral("status"), [](const QVector<MqttProbe::Message>& m) {
        return HasState(m, QStringLiteral("Operational"));
    }));
    QElapsedTimer sinceKill;
    sinceKill.start();
    // On Unix this is SIGKILL: the child cannot say goodbye, so the broker sees the connection
    // break and publishes the will.
    online->kill();
    online->waitForFinished(10000);
    ASSERT_TRUE(probe->waitFor(QStringLiteral("status"), [](const QVector<MqttProbe::Message>& m) {
        return HasState(m, QStringLiteral("Offline"));
    }));
    ::testing::Test::RecordProperty("offline_after_kill_ms", int(sinceKill.elapsed()));
    printf("Offline %lld ms after kill -9\n", static_cast<long long>(sinceKill.elapsed()));

    // Broker down: three more results reach only the outbox before the kill.
    broker.stop();
    // The broker is down by now, so this child gets no further than its outbox.
    auto offline = runChild("offline", 4);
    offline->kill();
    offline->waitForFinished(10000);

    ASSERT_TRUE(broker.start());
    PlantLink restarted(LoopbackSettings(broker.port()), outbox);
    restarted.start();
    // A new result behind three stored ones: it has to arrive after them, which the comparison of
    // the order checks.
    restarted.publishResult(TestPass(7, 0, false));
    ASSERT_TRUE(probe->waitFor(QStringLiteral("result"), [](const QVector<MqttProbe::Message>& m) {
        return FirstArrivals(ResultIds(m)).size() >= 7;
    }));
    // Ids 1 to 7 without a gap, from three links in turn, show that the numbering goes on from the
    // outbox file instead of starting again at 1.
    EXPECT_EQ(FirstArrivals(ResultIds(probe->on(QStringLiteral("result")))),
              ExpectedIds(QStringLiteral("M1"), 1, 7));
}

// A refused login is logged and recorded once; results keep going to the outbox and the calls
// return at once.
TEST(PlantLinkTest, RefusedLoginIsReportedOnceAndResultsWait) {
    MqttTestBroker broker(QStringLiteral("plant"), QStringLiteral("right-secret"));
    ASSERT_TRUE(broker.start());
    QTemporaryDir dir;
    PlantSettings settings = LoopbackSettings(broker.port());
    settings.user = QStringLiteral("plant");
    settings.password = QStringLiteral("wrong-secret");
    // Declared before the link, whose thread calls into it until the link is gone.
    HookLog log;
    PlantLink link(settings, dir.filePath(QStringLiteral("outbox.db")), log.hooks());
    link.start();
    // The streamed lambda runs only if the wait fails; it takes the lock because the hooks may
    // still be adding lines.
    ASSERT_TRUE(WaitBlocked([&] { return !log.recordsNow().isEmpty(); }, 30000)) << [&] {
        std::lock_guard<std::mutex> lock(log.mutex);
        return log.lines.join(QLatin1Char('\n')).toStdString();
    }();
    for (int cycle = 1; cycle <= 5; ++cycle) {
        link.publishResult(TestPass(cycle, 0, false));
    }
    // With the login refused nothing can leave, so all five stay.
    ASSERT_TRUE(WaitBlocked([&] { return link.outboxCount() == 5; }));
    // It tries again after its first refusal and is refused again: still one record.
    ASSERT_TRUE(WaitBlocked([&] { return link.connectAttempts() >= 3; }, 60000));
    // By the third attempt at least two refusals lie behind, so a link that recorded each of them
    // would show two records here.
    const QStringList records = log.recordsNow();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].contains(QStringLiteral("refused"))) << records[0].toStdString();
    // Taken only after recordsNow, which locks the same mutex and would block for good if called
    // under it. Declared after the link, it is also released before the link is destroyed, whose
    // thread may still want to log.
    std::lock_guard<std::mutex> lock(log.mutex);
    // Both the right and the wrong password contain "secret", so one search shows that neither got
    // into the log or the records.
    for (const QString& line : log.lines + log.records) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
    }
    EXPECT_FALSE(link.connected());
}
