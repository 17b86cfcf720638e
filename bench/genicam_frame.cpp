// A frame of a GenICam camera to the camera station's acquisition buffer: Aravis's fake GigE
// Vision camera on 127.0.0.1 sends 1920 x 1080 grey frames; the stream thread keeps the newest
// stream buffer aside and CameraStation::pullFrame copies it straight into the station's buffer
// (the one copy). Reported per frame, percentiles over all frames (target: p90 at most 2 ms):
//   copy_*     the GUI thread's pullFrame that delivered the frame
//   handoff_*  from the stream thread taking the frame to the end of that copy, the GUI thread
//              polling without pause
// The fake needs the GigE Vision port 3956 on 127.0.0.1 free.
//
//   build/bin/bench_genicam_frame [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "FrameTimes.h"
#include "QtBenchmarkMain.h"
#include "camera/CameraStation.h"
#include "camera/genicam/GenICamCamera.h"
#include "params/SystemParams.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_GenICamFrameToStation(benchmark::State& state) {
    const QString program =
        QStandardPaths::findExecutable(QStringLiteral("arv-fake-gv-camera-0.8"));
    if (program.isEmpty()) {
        state.SkipWithError("arv-fake-gv-camera-0.8 not installed (aravis-tools)");
        return;
    }
    QProcess fake;
    fake.start(program, {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-s"),
                         QStringLiteral("MMBENCHGV0790")});
    if (!fake.waitForStarted(10000)) {
        state.SkipWithError("the fake camera did not start");
        return;
    }
    GenICamCamera::Settings settings;
    settings.discover = false;
    settings.addresses = QStringList{QStringLiteral("127.0.0.1")};
    GenICamCamera family(settings, CameraDeviceInfo());
    QList<CameraDeviceInfo> found;
    for (int k = 0; k < 100 && found.isEmpty(); ++k) {
        found = family.enumerate();
        if (found.isEmpty()) {
            QThread::msleep(100);
        }
    }
    std::unique_ptr<CameraInterface> camera =
        found.isEmpty() ? nullptr : family.createFor(found[0]);
    if (!camera || !camera->open()) {
        state.SkipWithError("the fake camera at 127.0.0.1 did not open");
        return;
    }
    auto* genicam = static_cast<GenICamCamera*>(camera.get());
    SystemParams params;
    CameraStation station(0, std::move(camera), false, params);
    if (station.frameLength() != 1920 * 1080 || !genicam->startGrab()) {
        state.SkipWithError("no 1920 x 1080 grey acquisition");
        return;
    }

    std::vector<double> copy_ms;
    std::vector<double> handoff_ms;
    for (auto _ : state) {
        const auto give_up = Clock::now() + std::chrono::seconds(5);
        bool delivered = false;
        double copy = 0;
        while (!delivered && Clock::now() < give_up) {
            const auto start = Clock::now();
            delivered = station.pullFrame(false);
            copy = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (!delivered) {
            state.SkipWithError("no frame within 5 s");
            break;
        }
        copy_ms.push_back(copy);
        handoff_ms.push_back((SteadyNs() - genicam->lastCopiedArrivalNs()) / 1e6);
        state.SetIterationTime(copy / 1000.0);
    }
    state.counters["refused"] = genicam->refusedFrames();
    Percentiles(state, "copy", copy_ms);
    Percentiles(state, "handoff", handoff_ms);
    genicam->stopGrab();
    genicam->close();
    fake.kill();
    fake.waitForFinished(5000);
}

BENCHMARK(BM_GenICamFrameToStation)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

QT_BENCHMARK_MAIN()
