// A frame of a vendor camera to the camera station's acquisition buffer: the MindVision stand-in
// hands 1920 x 1080 grey frames to the driver's callback on a thread of its own, as the vendor
// library's callback thread does; the library's image processing writes straight into the
// hand-off and CameraStation::pullFrame copies it into the station's buffer (the one copy).
// Reported per frame, percentiles over all frames (target: p90 at most 2 ms):
//   copy_*     the GUI thread's pullFrame that delivered the frame
//   handoff_*  from the library calling the driver's callback to the end of that copy, the GUI
//              thread polling without pause
// Needs the stand-in library (no -DMM_SDK_MINDVISION).
//
//   build/bin/bench_vendor_frame [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FrameTimes.h"
#include "QtBenchmarkMain.h"
#include "camera/CameraStation.h"
#include "camera/CameraTypes.h"
#include "camera/mindvision/MindVisionCamera.h"
#include "camera/sdk/StandInBus.h"
#include "params/SystemParams.h"

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kSerial("MVBENCH0001");

// The library's callback thread: delivers one frame each time it is asked to.
class CallbackThread {
  public:
    explicit CallbackThread(StandInBus& bus) : m_bus(bus), m_frame(1920 * 1080) {
        for (size_t k = 0; k < m_frame.size(); ++k) {
            m_frame[k] = uchar(k * 7);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~CallbackThread() {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void request() {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            ++m_requested;
        }
        m_wake.notify_one();
    }
    qint64 lastCallNs() const { return m_lastCallNs.load(); }

  private:
    void run() {
        std::unique_lock<std::mutex> locker(m_lock);
        for (;;) {
            m_wake.wait(locker, [this] { return m_stop || m_requested > 0; });
            if (m_stop) {
                return;
            }
            --m_requested;
            locker.unlock();
            m_lastCallNs = SteadyNs();
            m_bus.deliverFrame(kSerial, m_frame.data(), 1920, 1080, 1);
            locker.lock();
        }
    }

    StandInBus& m_bus;
    std::vector<uchar> m_frame;
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_requested = 0;
    bool m_stop = false;
    std::atomic<qint64> m_lastCallNs{0};
    std::thread m_thread;
};

void BM_VendorFrameToStation(benchmark::State& state) {
    StandInBus& bus = StandInBus::forFamily(QString::fromLatin1(kMindCameraId));
    StandInBus::Device device;
    device.serial = kSerial;
    device.width = 1920;
    device.height = 1080;
    bus.addDevice(device);
    MindVisionCamera family;
    const QList<CameraDeviceInfo> found = family.enumerate();
    std::unique_ptr<CameraInterface> camera =
        found.isEmpty() ? nullptr : family.createFor(found[0]);
    if (!camera || !camera->open()) {
        state.SkipWithError("no stand-in MindVision camera (built with the vendor library?)");
        StandInBus::resetAll();
        return;
    }
    CameraInterface* driver = camera.get();
    SystemParams params;
    {
        CameraStation station(0, std::move(camera), false, params);
        if (station.frameLength() != 1920 * 1080 || !driver->startGrab()) {
            state.SkipWithError("no 1920 x 1080 grey acquisition");
        } else {
            CallbackThread callbacks(bus);
            std::vector<double> copy_ms;
            std::vector<double> handoff_ms;
            for (auto _ : state) {
                callbacks.request();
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
                handoff_ms.push_back((SteadyNs() - callbacks.lastCallNs()) / 1e6);
                state.SetIterationTime(copy / 1000.0);
            }
            Percentiles(state, "copy", copy_ms);
            Percentiles(state, "handoff", handoff_ms);
            driver->stopGrab();
        }
        driver->close();
    }
    StandInBus::resetAll();
}

BENCHMARK(BM_VendorFrameToStation)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

QT_BENCHMARK_MAIN()
