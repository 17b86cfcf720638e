#pragma once

#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "detection/DetectionController.h"

// Board fake: outputs as active flags per signal, inputs as levels with 0->1 edge detection.
class FakeIO : public CycleIO {
  public:
    std::array<int, 10> out{};                 // what the cycle wants (1 = active)
    std::array<int, 10> published{};           // what reached the board
    std::vector<std::array<int, 10>> history;  // every word published, in order
    std::array<int, 10> in{};
    std::array<int, 10> previous{};
    int publishes = 0;
    int feeds = 0;
    int doorReleaseClears = 0;
    bool doorReleased = false;
    bool boardOnline = true;

    void SetOutput(int n, int active) override { out[n] = active ? 1 : 0; }
    void PublishOutputs() override {
        published = out;
        history.push_back(out);
        ++publishes;
    }
    bool ReadInputEdge(int n) override {
        // Like the board: the safety door (input 2) opening is seen whichever input is tested.
        if (previous[1] == 1 && in[1] == 0) {
            doorReleased = true;
        }
        const bool edge = previous[n] == 0 && in[n] == 1;
        previous[n] = in[n];
        return edge;
    }
    int ReadInput(int n) override { return in[n]; }
    int ReadOutput(int n) override { return out[n]; }
    void ApplyInitialOutputs() override { out.fill(0); }
    void FeedWatchdog() override { ++feeds; }
    void ClearDoorRelease() override {
        ++doorReleaseClears;
        doorReleased = false;
    }
    bool DoorReleased() override { return doorReleased; }
    bool BoardOnline() override { return boardOnline; }

    // Output signal n (1-based) as the board sees it.
    int Out(int signal) const { return published[signal - 1]; }
    // Publications, from the first one on, in which output signal n was inactive.
    int Releases(int signal, size_t first = 0) const {
        int count = 0;
        for (size_t i = first; i < history.size(); ++i) {
            count += history[i][signal - 1] == 0;
        }
        return count;
    }
};

class FakeCamera : public CycleCamera {
  public:
    bool online = true;
    bool simulated = false;
    std::deque<bool> verdicts;  // next verdicts; empty = OK
    QVector<int> ngGroups;
    int newFrames = 0;
    int whiteBalances = 0;
    int simulatedSteps = 0;
    QStringList calls;
    // When set, each judgement runs on a worker and lasts judgeMs, then takes one permit of the
    // gate (when set): it lasts until the test releases one.
    std::shared_ptr<QSemaphore> gate;
    int judgeMs = 0;
    bool modelReady = true;  // false: its model is still training

    bool PullFrame() override { return newFrames > 0 ? (--newFrames, true) : false; }
    bool Online() const override { return online; }
    bool IsSimulated() const override { return simulated; }
    void NextSimulatedFrame() override { ++simulatedSteps; }
    void WhiteBalanceOnce() override { ++whiteBalances; }
    bool Evaluate(int detect) override {
        calls << QStringLiteral("evaluate %1").arg(detect);
        if (verdicts.empty()) {
            return true;
        }
        const bool ok = verdicts.front();
        verdicts.pop_front();
        return ok;
    }
    std::function<void()> PrepareJudgement(int detect) override {
        if (!gate && judgeMs <= 0) {
            return {};
        }
        calls << QStringLiteral("prepare %1").arg(detect);
        return [gate = gate, ms = judgeMs] {
            QThread::msleep(static_cast<unsigned long>(std::max(ms, 0)));
            if (gate) {
                gate->acquire();
            }
        };
    }
    bool ModelReady(int) override { return modelReady; }
    void UseDetectorSettings(const DetectorSettings& settings) override {
        detectorSettings = settings;
    }
    DetectorSettings detectorSettings;
    void ResetResults() override {}
    QVector<int> NgOutputGroups(int) const override { return ngGroups; }
    void SaveReTrainImage(int detect) override {
        calls << QStringLiteral("retrain %1").arg(detect);
    }
    void SaveTestImage(int) override {}
    void Train(int detect) override { calls << QStringLiteral("train %1").arg(detect); }
    void ClearIgnorePoints(int) override {}
    void KeepLastNgFrame(int detect) override { calls << QStringLiteral("keep-ng %1").arg(detect); }
    void RenderResultImage(int detect, bool ok, bool) override {
        calls << QStringLiteral("render %1 %2").arg(detect).arg(ok ? "OK" : "NG");
    }
    bool CaptionHeldImage(int detect, bool ok, ArchiveState* state) override {
        calls << QStringLiteral("caption %1 %2 %3")
                     .arg(detect)
                     .arg(ok ? "OK" : "NG")
                     .arg(static_cast<int>(*state));
        const ArchiveState next = NextArchiveState(*state, ArchiveEvent::Captioned);
        const bool captioned = next != *state;
        *state = next;
        return captioned;
    }
    void StartAlarmBlink() override {}
    void Repaint() override {}

    int Evaluations() const { return calls.filter(QStringLiteral("evaluate")).size(); }
};

class FakeScreen : public CycleScreen {
  public:
    QStringList warnings;
    bool warningShown = false;
    // The operator logs in when the review of resampled regions is offered.
    bool loginOk = true;
    bool screenOff = false;
    int ngAlarmShown = 0;
    int areaOpened = 0;

    void ShowWarning(const QString& text) override {
        warningShown = true;
        warnings << text;
    }
    void HideWarning() override { warningShown = false; }
    void ScreenModeChanged(int) override {}
    void ShowNgAlarm(int) override { ++ngAlarmShown; }
    void ReturnToNormal() override {}
    bool ParameterDialogShown() const override { return false; }
    void HideParameterDialog() override {}
    bool AreaPageShown() const override { return false; }
    bool OtherDialogShown() const override { return false; }
    void HideHelp() override {}
    void Warn(const QString& text) override { warnings << text; }
    void OpenAreaSettings() override { ++areaOpened; }
    void RefreshReports() override {}
    void Repaint() override {}
    bool ScreenOff() const override { return screenOff; }
    void WakeScreen() override { screenOff = false; }
    void RestartScreenOffTimer(int) override {}
};

class FakeServices : public CycleServices {
  public:
    QStringList records;
    QStringList archived;
    int countWrites = 0;
    int statsCounts = 0;
    QStringList counted;  // "camera/detection OK|NG" per counted judgement

    void InsertRecord(const QString& text) override { records << text; }
    void StatsDayRollover() override {}
    void StatsCycleStart() override {}
    void StatsCountResult(int camera, int detect, bool ok) override {
        ++statsCounts;
        counted << QStringLiteral("%1/%2 %3").arg(camera).arg(detect).arg(ok ? "OK" : "NG");
    }
    void QueueArchive(int camera, int detect, bool ok, bool ng) override {
        archived << QStringLiteral("%1/%2 %3%4")
                        .arg(camera)
                        .arg(detect)
                        .arg(ok ? "OK" : "")
                        .arg(ng ? "NG" : "");
    }
    void ReadCounts() override {}
    void WriteCounts() override { ++countWrites; }
    void DeleteAllTemplates() override { records << QStringLiteral("<delete templates>"); }
    void SaveSerialBinding() override {}
};

// A controller on fakes, driven tick by tick.
struct CycleRig {
    FakeIO io;
    FakeScreen screen;
    FakeServices services;
    std::vector<std::unique_ptr<FakeCamera>> cameras;
    std::unique_ptr<DetectionController> cycle;

    explicit CycleRig(int cameraCount = 2, CycleSettings settings = {}) {
        std::vector<CycleCamera*> ports;
        for (int i = 0; i < cameraCount; ++i) {
            cameras.push_back(std::make_unique<FakeCamera>());
            ports.push_back(cameras.back().get());
        }
        cycle = std::make_unique<DetectionController>(io, screen, services, ports);
        cycle->ApplySettings(settings);
        cycle->Begin();
        cycle->runTimer().stop();  // ticks are driven by the test
        // The screen's answer to the review offered after a resampling.
        QObject::connect(cycle.get(), &DetectionController::areaReviewWanted, [this] {
            if (screen.loginOk) {
                cycle->enterAreaSettings(true);
            } else {
                cycle->resumeDetecting();
            }
        });
    }

    // The monitor starts with the clamp held until a mould OK; tables of single cycles start as
    // after an earlier cycle whose mould OK released it.
    void ReleaseStartUpHold() {
        io.SetOutput(0, 0);
        io.PublishOutputs();
    }
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            cycle->Run();
        }
        cycle->runTimer().stop();
    }
    // One 100 ms step of the running delay timers.
    void DelayStep() {
        for (int k = 0; k < 2; ++k) {
            if (cycle->delayRunning(k)) {
                cycle->TimerUp(k);
            }
        }
    }
    // Input pulse seen by one tick: rises, is latched and scanned, falls again (the fall is seen
    // by the port, so the next pulse is a new edge).
    void Pulse(int input) {
        io.in[input - 1] = 1;
        Tick();
        io.in[input - 1] = 0;
        io.previous[input - 1] = 0;
    }
};
