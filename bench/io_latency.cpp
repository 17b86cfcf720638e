// Input-to-GUI latency of the IO path: ioboard-sim raises an input on its pseudo-terminal, the
// IO thread sees it in its next status frame, and IOThread::inputsChanged reaches the GUI thread's
// event loop. Reports the median and 99th percentile per edge (target: median under 10 ms).
//
//   build/bin/bench_io_latency [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "QtBenchmarkMain.h"
#include "io/BoardLink.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "params/SystemParams.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_InputEdgeToGuiThread(benchmark::State& state) {
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ioboard-sim"),
              {QStringLiteral("--control"), QStringLiteral("--seconds"), QStringLiteral("600")});
    if (!sim.waitForReadyRead(10000)) {
        state.SkipWithError("ioboard-sim did not start");
        return;
    }
    // The simulator's first output line is the path of its pseudo-terminal. trimmed() drops the
    // line end, which would otherwise become part of the device name.
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    SystemParams params;
    ControlPort port(std::make_unique<SerialBoardLink>(device), &params);
    if (!port.link()->IsOpen()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    QObject gui;
    QEventLoop loop;
    int changes = 0;
    // The context object lives on the benchmark's thread, so a signal emitted by the IO thread is
    // queued to this event loop. The lambda therefore changes the counter without a lock, and its
    // quit() ends the wait below.
    QObject::connect(&thread, &IOThread::inputsChanged, &gui, [&] {
        ++changes;
        port.FeedWatchdog();
        loop.quit();
    });
    thread.start();

    std::vector<double> latencies_ms;
    bool high = false;
    for (auto _ : state) {
        high = !high;
        // Taken before the write, so the wait ends on a change that follows this edge.
        const int before = changes;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto start = Clock::now();
        sim.write(high ? "inputs 0x001\n" : "inputs 0x000\n");
        sim.waitForBytesWritten(1000);
        timeout.start(2000);
        // exec() may return for either quit. The counter tells a change from a timeout, and the
        // single-shot timer is inactive once it has fired.
        while (changes == before && timeout.isActive()) {
            loop.exec();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (changes == before) {
            state.SkipWithError("no input change reached the GUI thread within 2 s");
            break;
        }
        latencies_ms.push_back(ms);
        // Manual time is given in seconds, hence the division.
        state.SetIterationTime(ms / 1000.0);
    }
    // The IO thread stops while the simulator still holds its end of the pseudo-terminal.
    thread.Stop();
    sim.write("quit\n");
    sim.waitForFinished(3000);

    if (!latencies_ms.empty()) {
        std::sort(latencies_ms.begin(), latencies_ms.end());
        const size_t n = latencies_ms.size();
        state.counters["median_ms"] = latencies_ms[n / 2];
        // Nearest rank: with 300 samples, ceil(297) - 1 is index 296, the fourth largest. The
        // median above is index 150, the upper of the two middle values.
        state.counters["p99_ms"] =
            latencies_ms[std::max<size_t>(size_t(std::ceil(0.99 * double(n))), 1) - 1];
        state.counters["max_ms"] = latencies_ms.back();
    }
}

BENCHMARK(BM_InputEdgeToGuiThread)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

QT_BENCHMARK_MAIN()
