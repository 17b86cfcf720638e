// Verdict to plant subscriber: a detection pass handed to the plant link until a subscriber on
// the same broker (Debian's mosquitto on 127.0.0.1, started here) has its result message. Goes
// through the durable outbox like every result. Reports median, 99th percentile and maximum over
// 200 verdicts (target: p99 at most 50 ms), and what the hand-over itself costs the cycle.
// Argument 1: every pass also queues both cameras' OK pictures (1920 x 1080) for the
// image-saving thread, and the result waits for their paths.
//
//   build/bin/bench_plant_latency [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "QtBenchmarkMain.h"
#include "app/WorkDirLayout.h"
#include "archive/ArchiveSlots.h"
#include "archive/ImageArchiveThread.h"
#include "plant/PlantArchiveWatch.h"
#include "plant/PlantImageReports.h"
#include "plant/PlantLink.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVerdicts = 200;

// Shared between mosquitto's network thread, which runs the callbacks, and the benchmark thread,
// which waits. The fields are read and written under the mutex, and each callback that changes
// them notifies the condition.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    // Keyed by the cycle number in the message. The benchmark counts cycles upwards without
    // resetting, so a key belongs to one verdict.
    std::map<int, Clock::time_point> byCycle;
    int withPaths = 0;  // results whose every camera names its picture
    bool subscribed = false;
};

void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    // Taken first, so that neither parsing the JSON nor waiting for the mutex counts as latency.
    const Clock::time_point now = Clock::now();
    auto* arrivals = static_cast<Arrivals*>(self);
    const QJsonObject result =
        QJsonDocument::fromJson(
            QByteArray(static_cast<const char*>(message->payload), message->payloadlen))
            .object();
    const QJsonArray cameras = result.value(QStringLiteral("cameras")).toArray();
    const bool paths = std::all_of(cameras.begin(), cameras.end(), [](const QJsonValue& camera) {
        return camera.toObject().value(QStringLiteral("image")).isString();
    });
    std::lock_guard<std::mutex> lock(arrivals->mutex);
    arrivals->withPaths += paths ? 1 : 0;
    // emplace keeps the first arrival time if the broker delivers a message twice, which quality
    // of service 1 allows.
    arrivals->byCycle.emplace(result.value(QStringLiteral("cycle")).toInt(), now);
    arrivals->changed.notify_all();
}

void OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* arrivals = static_cast<Arrivals*>(self);
    std::lock_guard<std::mutex> lock(arrivals->mutex);
    arrivals->subscribed = true;
    arrivals->changed.notify_all();
}

// Subscribing here rather than after the connect call repeats the subscription on a reconnect,
// since a clean session does not keep it.
void OnConnect(mosquitto* mosq, void*, int rc) {
    if (rc == 0) {
        mosquitto_subscribe(mosq, nullptr, "mouldmonitor/BENCH/result", 1);
    }
}

// Takes a copy, so sorting leaves the caller's order alone. The values must not be empty, because
// size() - 1 would wrap around. The rank is rounded to the nearest index: for 200 values and p =
// 0.99, 197.01 + 0.5 gives index 197, the third largest.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

// Builds a pass with one passing record for each of two cameras. The detection alternates with the
// cycle number, so cycle 7 gives detection 1 and cycle 8 gives detection 0.
PlantPass Pass(int cycle) {
    PlantPass pass;
    pass.cycle = cycle;
    pass.detection = cycle % 2;
    pass.end = QDateTime::currentDateTime();
    for (int camera = 0; camera < 2; ++camera) {
        ResultRecord record;
        record.camera = camera;
        record.detect = pass.detection;
        record.roundStart = pass.end.addMSecs(-500);
        record.detectStart = pass.end.addMSecs(-30);
        record.details = {{0, 20, 25, 100, 3}};
        record.results = {1};
        pass.records.append(record);
    }
    return pass;
}

void BM_VerdictToSubscriber(benchmark::State& state) {
    QTemporaryDir dir;
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe is closed again before the broker
    // starts, since the broker has to bind the same port.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port).toUtf8());
    // Closing flushes the text to disk before the broker reads it.
    conf.close();
    QProcess broker;
    broker.setStandardOutputFile(QProcess::nullDevice());
    broker.setStandardErrorFile(QProcess::nullDevice());
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    bool up = false;
    // A started process does not yet listen, so the port itself is tried, up to 100 times with a
    // pause after each failure.
    for (int i = 0; i < 100 && !up; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        up = socket.waitForConnected(100);
        if (!up) {
            QThread::msleep(100);
        }
    }
    if (!up) {
        state.SkipWithError("mosquitto did not start");
        return;
    }

    Arrivals arrivals;
    mosquitto_lib_init();
    // A null client id requires the clean session flag. The last argument comes back as self in
    // the callbacks, so arrivals must outlive the network thread.
    mosquitto* subscriber = mosquitto_new(nullptr, true, &arrivals);
    mosquitto_connect_callback_set(subscriber, OnConnect);
    mosquitto_subscribe_callback_set(subscriber, OnSubscribe);
    mosquitto_message_callback_set(subscriber, OnMessage);
    mosquitto_connect(subscriber, "127.0.0.1", port, 5);
    // Starts the network thread. The callbacks are set before this, so none of its events can be
    // missed.
    mosquitto_loop_start(subscriber);
    {
        // Publishing must wait for the subscription, because a clean session gets nothing
        // published before it. The predicate also covers an acknowledgement that came before this
        // wait began.
        std::unique_lock<std::mutex> lock(arrivals.mutex);
        arrivals.changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return arrivals.subscribed; });
    }

    PlantSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.machine = QStringLiteral("BENCH");
    PlantLink link(settings, dir.filePath(QStringLiteral("outbox.db")));
    link.start();
    // Waits up to 10 s (500 times 20 ms), so that connecting is not measured as part of the first
    // verdict.
    for (int i = 0; i < 500 && !link.connected(); ++i) {
        QThread::msleep(20);
    }
    const bool pictures = state.range(0) != 0;
    ArchiveSlots slots_;
    ImageArchiveThread archive(&slots_, nullptr, 2, 1000, 1000,
                               WorkDirLayout(dir.path()).archiveRoot());
    const QMetaObject::Connection reports =
        PlantArchiveWatch::reportTo(archive, link.imageReports(), dir.path());
    PlantArchiveWatch watch(slots_, 2);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            frame.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    if (pictures) {
        archive.start();
    }

    std::vector<double> latency_ms;
    std::vector<double> handover_us;
    int cycle = 0;
    for (auto _ : state) {
        latency_ms.clear();
        handover_us.clear();
        for (int n = 0; n < kVerdicts; ++n) {
            ++cycle;
            PlantPass pass = Pass(cycle);
            // The cycle queues its pictures before it says the verdict.
            for (const ResultRecord& record : pass.records) {
                if (pictures) {
                    slots_.Store(record.camera, record.detect, ArchiveSlots::kOkSlot, frame);
                    slots_.SetPending(record.camera, record.detect, true, false);
                }
            }
            // The clock starts after the pictures are stored, so that step is in neither figure.
            // The hand-over covers looking up the queued pictures and publishing, while the
            // latency runs on until the subscriber's callback.
            const Clock::time_point start = Clock::now();
            pass.images = watch.queuedBy(pass.records);
            link.publishResult(pass);
            const Clock::time_point handedOver = Clock::now();
            std::unique_lock<std::mutex> lock(arrivals.mutex);
            // The result may already be here, as the callback runs on another thread. The
            // predicate is tested before the first wait, so an early notification is not lost.
            if (!arrivals.changed.wait_for(lock, std::chrono::seconds(10),
                                           [&] { return arrivals.byCycle.count(cycle) != 0; })) {
                state.SkipWithError("a result did not arrive");
                break;
            }
            latency_ms.push_back(
                std::chrono::duration<double, std::milli>(arrivals.byCycle[cycle] - start).count());
            handover_us.push_back(
                std::chrono::duration<double, std::micro>(handedOver - start).count());
            // Released before the sleep, so that the callback thread is not held up by the pause.
            lock.unlock();
            // One verdict at a time, as a machine cycle gives them, with a short gap.
            QThread::msleep(5);
        }
    }
    if (!latency_ms.empty()) {
        state.counters["p50_ms"] = Percentile(latency_ms, 0.50);
        state.counters["p99_ms"] = Percentile(latency_ms, 0.99);
        state.counters["max_ms"] = Percentile(latency_ms, 1.0);
        state.counters["handover_p99_us"] = Percentile(handover_us, 0.99);
        state.counters["verdicts"] = double(latency_ms.size());
        // The subscriber is still running here, so the counter is read under the lock.
        std::lock_guard<std::mutex> lock(arrivals.mutex);
        state.counters["with_paths"] = arrivals.withPaths;
    }
    archive.Stop();
    QObject::disconnect(reports);
    // The order matters: loop_stop without force waits for the network thread to end, which it
    // does after a disconnect, and the client may be destroyed only once that thread is gone.
    mosquitto_disconnect(subscriber);
    mosquitto_loop_stop(subscriber, false);
    mosquitto_destroy(subscriber);
    broker.kill();
    broker.waitForFinished(5000);
}
// One iteration holds all the verdicts and the 5 ms gaps between them, so the reported time is not
// a latency. The counters carry the results.
BENCHMARK(BM_VerdictToSubscriber)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QT_BENCHMARK_MAIN()
