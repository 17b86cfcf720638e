// One detection pass of eight grey 1080p cameras with 50 regions each (the vision bench's mix):
// the cameras judged one after another on the calling thread against the same cameras judged at
// the same time by the judgement pool, without and with motion correction (registration and
// anchor search). gui_gap_ms is the longest gap of a 10 ms heartbeat timer on the calling
// thread, which plays the GUI thread, across the pass. Both ways must give the same verdicts.
// Retrain: the same gap across a training after a kept region, on the calling thread against
// the pool with swap-in.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

#include "EvaluateWorkload.h"
#include "QtBenchmarkMain.h"
#include "detection/JudgementPool.h"
#include "vision/CameraDetector.h"

namespace {
constexpr int kCameras = 8;

struct Camera {
    bench::Workload work{false};
    CameraDetector detector{0, bench::kW, bench::kH, false};
    int verdict = -1;

    explicit Camera(bool motion) {
        work.settings.angleCorrection = motion;
        work.settings.motionCorrection = motion;
        detector.SetConfiguration(&work.config);
        detector.Train(0, work.templates, cv::Mat(), work.settings);
    }
    void Judge() {
        detector.Prepare(0, work.frame, work.settings);
        verdict = detector.Evaluate(0, {}, work.settings).verdict;
    }
};

// Longest gap between two beats of a 10 ms timer on this thread.
class Heartbeat {
  public:
    Heartbeat() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid()) {
                m_longest = std::max(m_longest, m_clock.restart());
            } else {
                m_clock.start();
            }
            ++m_beats;
        });
        m_timer.start(10);
    }
    // Turns the event loop until the timer has beaten twice (on a loaded machine that may take
    // far longer than 20 ms), around the measured work.
    void settle() {
        const int until = m_beats + 2;
        while (m_beats < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    void reset() { m_longest = 0; }
    qint64 longest() const { return m_longest; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    int m_beats = 0;
};

// Runs the work once per iteration, timed, and returns the heartbeat's longest gap across it
// (the heartbeat settles outside the timing).
template <typename Work>
qint64 TimedWithHeartbeat(benchmark::State& state, Work work) {
    Heartbeat heartbeat;
    qint64 longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        heartbeat.settle();
        heartbeat.reset();
        state.ResumeTiming();
        work();
        state.PauseTiming();
        heartbeat.settle();
        longest = std::max(longest, heartbeat.longest());
        state.ResumeTiming();
    }
    return longest;
}

// The machine's own noise: the longest gap while the thread does nothing but wait for events.
void Idle(benchmark::State& state) {
    Heartbeat heartbeat;
    heartbeat.settle();
    heartbeat.reset();
    for (auto _ : state) {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    state.counters["gui_gap_ms"] = double(heartbeat.longest());
}

std::vector<std::unique_ptr<Camera>>& Cameras(bool motion) {
    static std::vector<std::unique_ptr<Camera>> sets[2];
    auto& set = sets[motion ? 1 : 0];
    while (set.size() < kCameras) {
        set.push_back(std::make_unique<Camera>(motion));
    }
    return set;
}

void Pass(benchmark::State& state, bool parallel, bool motion) {
    auto& cameras = Cameras(motion);
    JudgementPool pool;
    std::vector<JudgementPool::Job> jobs;
    for (auto& camera : cameras) {
        jobs.push_back([c = camera.get()] { c->Judge(); });
    }
    const qint64 longestGap = TimedWithHeartbeat(state, [&] {
        if (parallel) {
            pool.run(jobs, 60000);
        } else {
            for (auto& job : jobs) {
                job();
            }
        }
    });
    int ok = 0;
    for (auto& camera : cameras) {
        ok += camera->verdict == 1;
    }
    state.counters["gui_gap_ms"] = double(longestGap);
    state.counters["cameras_ok"] = ok;
}

// Training of one camera's detection after a kept region, motion correction on: on the calling
// thread as before, or as the cycle camera does it now (template copies taken here, the training
// on the pool into a detector of its own, swapped in here when done).
void Retrain(benchmark::State& state, bool background) {
    Camera& camera = *Cameras(true)[0];
    const qint64 longestGap = TimedWithHeartbeat(state, [&] {
        if (background) {
            std::vector<cv::Mat> templates;
            for (const cv::Mat& t : camera.work.templates) {
                templates.push_back(t.clone());
            }
            auto fresh = std::make_shared<CameraDetector>(0, bench::kW, bench::kH, false);
            fresh->SetConfiguration(&camera.work.config);
            std::atomic<bool> done{false};
            QThreadPool::globalInstance()->start([&, fresh, templates] {
                fresh->Train(0, templates, cv::Mat(), camera.work.settings);
                done = true;
            });
            while (!done) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            camera.detector.AdoptDetection(0, *fresh);
        } else {
            camera.detector.Train(0, camera.work.templates, cv::Mat(), camera.work.settings);
        }
    });
    camera.Judge();
    state.counters["gui_gap_ms"] = double(longestGap);
    state.counters["camera_ok"] = camera.verdict == 1;
}

}  // namespace

BENCHMARK(Idle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, serial, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, parallel, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, serial_motion, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pass, parallel_motion, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Retrain, gui_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Retrain, background, true)->Unit(benchmark::kMillisecond)->UseRealTime();

QT_BENCHMARK_MAIN()
