#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include "app/TextCatalogue.h"
#include "detection/CycleFakes.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

constexpr int kMsgModelTraining = 1150;
constexpr int kMsgJudgementStuck = 1151;
constexpr int kMsgPassOverrun = 1152;

CycleSettings Immediate() {
    CycleSettings s;
    s.stageDelay_tenths = {0, 0};
    return s;
}

// Opens the gate when the test ends, so no judgement outlives it (the pool waits for them).
struct OpenAtEnd {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    ~OpenAtEnd() { gate->release(1000); }
};

}  // namespace

// The safety door opens and closes while the mould is judged (each camera's judgement takes 1 s):
// the cycle's own ticks keep running meanwhile and latch the edge, and once the mould's NG verdict
// raised the alarm the door clears it.
TEST(ParallelPass, DoorEdgeDuringALongPassIsSeenAndClearsTheAlarm) {
    CycleRig rig(2, Immediate());
    rig.ReleaseStartUpHold();
    rig.cycle->setJudgementBound(60000);  // long judgements here, not stuck ones
    OpenAtEnd end;
    end.gate->release(2);  // the product's judgements; the mould's last until the door closed
    for (auto& camera : rig.cameras) {
        camera->judgeMs = 1000;
        camera->gate = end.gate;
    }
    rig.cameras[1]->verdicts = {true, false, true};  // product OK, mould NG, re-check OK
    // The door, worked from the event loop the pass keeps turning: opened once the mould's pass
    // runs, closed once a tick saw it open.
    int door = 0;  // 0 closed, 1 opened, 2 closed again, 3 closed while the pass still ran
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (door == 0 && rig.cycle->passRunning() && rig.cameras[1]->Evaluations() == 1) {
            rig.io.in[1] = 1;
            rig.cycle->runTimer().start(0);
            door = 1;
        } else if (door == 1 && rig.io.previous[1] == 1) {
            rig.io.in[1] = 0;
            door = 2;
        } else if (door == 2 && rig.io.previous[1] == 0) {
            door = rig.cycle->passRunning() ? 3 : 4;
            end.gate->release(1000);
            hand.stop();
        }
    });
    hand.start(5);
    rig.Pulse(1);
    ASSERT_EQ(door, 3);
    EXPECT_TRUE(rig.io.doorReleased);
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 2);
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm);
    EXPECT_EQ(rig.io.Out(3), 1);
    EXPECT_EQ(rig.io.Out(1), 1);

    rig.Tick();  // the door latched during the pass re-checks: OK now
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 3);
    EXPECT_NE(rig.cycle->screenMode(), ScreenMode::NgAlarm);
    EXPECT_EQ(rig.io.Out(3), 0);
    EXPECT_EQ(rig.io.Out(1), 0);
}

// Judged on the pool or one after another, a run of cycles gives the same output words, records
// and camera calls: the verdicts are applied in camera order after the pass.
TEST(ParallelPass, SameOutputsAndRecordsAsOneCameraAfterAnother) {
    struct Run {
        std::vector<std::array<int, 10>> words;
        QStringList records;
        QStringList calls;
    };
    auto run = [](bool parallel) {
        CycleRig rig(3, Immediate());
        OpenAtEnd end;
        end.gate->release(1000);
        const std::deque<bool> verdicts[3] = {{true, true, false, true, true},
                                              {true, false, true, true, false},
                                              {false, true, true, true, true}};
        for (size_t c = 0; c < 3; ++c) {
            rig.cameras[c]->gate = parallel ? end.gate : nullptr;
            rig.cameras[c]->verdicts = verdicts[c];
        }
        for (int cycle = 0; cycle < 3; ++cycle) {
            rig.Pulse(1);
            rig.Tick(2);
            rig.Pulse(2);
        }
        Run result{rig.io.history, rig.services.records, {}};
        for (auto& camera : rig.cameras) {
            result.calls << camera->calls.filter(QRegularExpression("^(?!prepare)"));
        }
        return result;
    };
    const Run serial = run(false);
    const Run parallel = run(true);
    EXPECT_GT(serial.calls.filter("evaluate").size(), 6);
    EXPECT_EQ(parallel.words, serial.words);
    EXPECT_EQ(parallel.records, serial.records);
    EXPECT_EQ(parallel.calls, serial.calls);
}

// A judgement that does not return within 2 s: the clamp stays held, the record and the log name
// the camera once, the screen says why; once it returns and a new frame came the stage is judged.
TEST(ParallelPass, StuckJudgementHoldsTheClampUntilItReturns) {
    WarningCollector log;
    CycleRig rig(2, Immediate());
    rig.ReleaseStartUpHold();
    OpenAtEnd end;
    end.gate->release(1);  // the product judgement returns, the mould's hangs
    rig.cameras[1]->gate = end.gate;
    rig.Pulse(1);
    const QString stuck = UiText(kMsgJudgementStuck).arg(2);
    EXPECT_TRUE(rig.cycle->judgementBusy(1));
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_TRUE(rig.screen.warningShown);
    EXPECT_EQ(rig.screen.warnings.last(), stuck);
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 1);  // the product stage only

    rig.cameras[1]->newFrames = 5;
    rig.Tick(3);
    rig.cycle->AreaReCheck();  // asked for meanwhile: held as well
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.services.records.filter(stuck).size(), 1);
    EXPECT_EQ(log.Count(stuck.simplified()), 1) << log.Joined();
    EXPECT_EQ(rig.cameras[1]->newFrames, 5);  // its buffer is not overwritten while it judges
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 1);

    end.gate->release(1000);
    ASSERT_TRUE(WaitFor([&] { return !rig.cycle->judgementBusy(1); }));
    rig.Tick();
    rig.DelayStep();
    EXPECT_FALSE(rig.screen.warningShown);
    EXPECT_FALSE(rig.cycle->reCheckHeld());
    EXPECT_GE(rig.cameras[1]->Evaluations(), 2);  // the mould stage, judged anew
    EXPECT_EQ(rig.io.Out(1), 0);
}

// A detection whose model is still training is not judged: the clamp stays held and the screen
// says why until the model is in; then the stage is judged and releases it.
TEST(ParallelPass, ModelStillTrainingHoldsTheStage) {
    CycleRig rig(2, Immediate());
    rig.ReleaseStartUpHold();
    rig.cameras[1]->modelReady = false;
    rig.Pulse(1);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_TRUE(rig.screen.warningShown);
    EXPECT_TRUE(rig.screen.warnings.contains(UiText(kMsgModelTraining).arg(2).arg(1)));
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 0);
    rig.Tick();
    rig.DelayStep();
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 0);

    rig.cameras[1]->modelReady = true;
    rig.Tick();
    rig.DelayStep();
    EXPECT_FALSE(rig.screen.warningShown);
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 2);  // each held stage judged once, now
    EXPECT_EQ(rig.io.Out(1), 0);
}

// The mould's delay counts down while the product's pass waits for its cameras, and the mould is
// judged once the pass is done: a long product pass does not push the mould stage back.
TEST(ParallelPass, DelayCountsDownWhileAPassWaits) {
    CycleSettings settings;
    settings.stageDelay_tenths = {1, 3};  // the mould's delay ends 0.4 s after the edge
    CycleRig rig(1, settings);
    rig.ReleaseStartUpHold();
    rig.cycle->setJudgementBound(60000);
    OpenAtEnd end;
    rig.cameras[0]->gate = end.gate;  // the product's judgement lasts until the hand opens it
    bool ranDown = false;
    QTimer hand;
    QElapsedTimer since;
    since.start();
    QObject::connect(&hand, &QTimer::timeout, [&] {
        ranDown = rig.cycle->passRunning() && rig.cycle->remainingDelay(1) <= 0.11;
        if (ranDown || since.elapsed() > 10000) {
            end.gate->release(1000);
            hand.stop();
        }
    });
    hand.start(5);
    rig.Pulse(1);
    ASSERT_TRUE(WaitFor([&] { return rig.cameras[0]->Evaluations() == 2; }, 30000));
    EXPECT_TRUE(ranDown);
    EXPECT_EQ(rig.io.Out(1), 0);
}

// The stages held for a training model are judged as soon as it is in, with no tick needed.
TEST(ParallelPass, HeldStagesAreJudgedWhenTheModelIsIn) {
    CycleRig rig(2, Immediate());
    rig.ReleaseStartUpHold();
    rig.cameras[1]->modelReady = false;
    rig.Pulse(1);
    ASSERT_TRUE(rig.screen.warningShown);
    rig.cycle->runTimer().stop();  // no tick of its own comes
    rig.cameras[1]->modelReady = true;
    ASSERT_TRUE(WaitFor([&] { return rig.io.Out(1) == 0; }));
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 2);
    EXPECT_FALSE(rig.screen.warningShown);
}

// An NG alarm re-checked while a camera's model trains (a region just kept, a template just
// added), by the re-check key or by the door: the alarm and the clamp stay, the NG verdict is
// kept, and once the model is in the re-check judges without being asked again.
TEST(ParallelPass, ReCheckDuringTrainingJudgesOnceTheModelIsIn) {
    const std::vector<std::pair<const char*, std::function<void(CycleRig&)>>> asks = {
        {"re-check key", [](CycleRig& rig) { rig.cycle->AreaReCheck(); }},
        {"safety door", [](CycleRig& rig) { rig.Pulse(2); }},
    };
    for (const auto& [how, ask] : asks) {
        SCOPED_TRACE(how);
        CycleRig rig(2, Immediate());
        rig.ReleaseStartUpHold();
        rig.cameras[1]->verdicts = {true, false, true};  // product OK, mould NG, re-check OK
        rig.Pulse(1);
        ASSERT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm);

        rig.cameras[1]->modelReady = false;
        ask(rig);
        EXPECT_TRUE(rig.cycle->reCheckHeld());
        EXPECT_EQ(rig.screen.warnings.last(), UiText(kMsgModelTraining).arg(2).arg(2));
        rig.Tick(3);
        EXPECT_EQ(rig.cameras[1]->Evaluations(), 2);
        EXPECT_FALSE(rig.cycle->cameraOk(1));
        EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm);
        EXPECT_EQ(rig.io.Out(1), 1);
        EXPECT_EQ(rig.io.Out(3), 1);

        rig.cameras[1]->modelReady = true;
        rig.Tick();
        EXPECT_FALSE(rig.cycle->reCheckHeld());
        EXPECT_EQ(rig.cameras[1]->Evaluations(), 3);
        EXPECT_TRUE(rig.cycle->cameraOk(1));
        EXPECT_NE(rig.cycle->screenMode(), ScreenMode::NgAlarm);
        EXPECT_FALSE(rig.screen.warningShown);
        EXPECT_EQ(rig.io.Out(3), 0);
        EXPECT_EQ(rig.io.Out(1), 0);
    }
}

// A pass that outlasts the shortest stage delay (300 ms against 100 ms): the clamp stays held
// until the stage is judged, the log, the records and the screen say so once, and the verdict
// stands (all OK: released). A pass that fits again ends the report.
TEST(ParallelPass, PassLongerThanTheShortestDelayIsReportedOnce) {
    WarningCollector log;
    CycleSettings settings;
    settings.stageDelay_tenths = {1, 1};
    CycleRig rig(2, settings);
    rig.ReleaseStartUpHold();
    for (auto& camera : rig.cameras) {
        camera->judgeMs = 300;
    }
    const QString text = UiText(kMsgPassOverrun);
    const QRegularExpression overrun(
        "^" + QRegularExpression::escape(text.section(QStringLiteral("%1"), 0, 0)) + "\\d+" +
        QRegularExpression::escape(text.section(QStringLiteral("%1"), 1).arg(100)) + "$");
    auto cycleOnce = [&rig] {
        rig.Pulse(1);
        for (int step = 0; step < 20 && rig.io.Out(1) == 1; ++step) {
            rig.Tick();
            rig.DelayStep();
        }
    };
    cycleOnce();
    EXPECT_GE(rig.cameras[0]->Evaluations(), 1);
    EXPECT_TRUE(rig.cycle->passOverran());
    EXPECT_EQ(rig.io.Out(1), 0);  // judged OK: the verdict stands
    cycleOnce();
    EXPECT_EQ(rig.services.records.filter(overrun).size(), 1)
        << rig.services.records.join("|").toStdString();
    EXPECT_EQ(log.Count(text.section(QStringLiteral("%2"), 1).simplified()), 1) << log.Joined();
    EXPECT_TRUE(std::any_of(rig.screen.warnings.begin(), rig.screen.warnings.end(),
                            [&](const QString& w) { return overrun.match(w).hasMatch(); }));

    for (auto& camera : rig.cameras) {
        camera->judgeMs = 1;
    }
    cycleOnce();
    EXPECT_FALSE(rig.cycle->passOverran());
    EXPECT_EQ(rig.io.Out(1), 0);
}
