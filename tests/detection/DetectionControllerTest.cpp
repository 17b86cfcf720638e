#include <gtest/gtest.h>

#include "app/AppGlobals.h"
#include "detection/CycleFakes.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"

namespace {

CycleSettings Standard(int productDelay = 5, int mouldDelay = 10) {
    CycleSettings s;
    s.stageDelay_tenths = {productDelay, mouldDelay};
    return s;
}

int Evaluations(CycleRig& rig, int detect) {
    return rig.cameras[0]->calls.filter(QStringLiteral("evaluate %1").arg(detect)).size();
}

}  // namespace

TEST(CycleSettings, TriggerTables) {
    constexpr unsigned I1 = 1, I3 = 4, I4 = 8;
    struct Case {
        int type, side;
        bool semiauto, separation;
        unsigned stage0, stage1, start;
    } cases[] = {
        {0, 0, false, false, I1, I1, I1},      {0, 0, true, false, I1, I3, I1},
        {0, 0, false, true, I1, I3, I1 | I3},  // separation: the mould stage on ejector-back
        {1, 0, false, false, I1, I3, I1},      {1, 1, false, false, I1, I4, I1},
        {1, 2, false, false, I1, I3 | I4, I1}, {2, 0, false, false, I1, I1, I1},
        {2, 1, true, false, I4, I3, I4},       {2, 3, false, false, I1 | I4, I1 | I4, I1 | I4},
    };
    for (const Case& c : cases) {
        CycleSettings s;
        s.machineType = static_cast<MachineType>(c.type);
        s.sideMode = c.side;
        s.semiauto = c.semiauto;
        s.signalSeparation = c.separation;
        s.Derive();
        EXPECT_EQ(s.stageTriggerInputs[0], c.stage0) << c.type << "/" << c.side;
        EXPECT_EQ(s.stageTriggerInputs[1], c.stage1) << c.type << "/" << c.side;
        EXPECT_EQ(s.cycleStartInputs, c.start) << c.type << "/" << c.side;
    }
}

// Standard automatic machine, delays 0.5 s and 1.0 s: the product detection runs on the 5th
// delay step, the mould detection on the 15th; interlocks follow the verdicts.
TEST(DetectionCycle, StandardCycleRunsBothStagesAndReleasesInterlocks) {
    CycleRig rig(2, Standard(5, 10));
    rig.Pulse(1);
    EXPECT_EQ(rig.io.Out(1), 1);  // clamp blocked
    EXPECT_EQ(rig.io.Out(2), 1);  // ejector blocked
    EXPECT_EQ(rig.cycle->pendingMask(0), 3u);
    EXPECT_EQ(rig.cycle->pendingMask(1), 3u);
    EXPECT_DOUBLE_EQ(rig.cycle->remainingDelay(1), 1.5);

    for (int step = 1; step <= 4; ++step) {
        rig.DelayStep();
    }
    EXPECT_EQ(Evaluations(rig, 0), 0);
    rig.DelayStep();  // 5th step
    EXPECT_EQ(Evaluations(rig, 0), 1);
    EXPECT_EQ(rig.io.Out(2), 0);  // product OK: the ejector may move
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::ResultShown);

    for (int step = 6; step <= 14; ++step) {
        rig.DelayStep();
    }
    EXPECT_EQ(Evaluations(rig, 1), 0);
    rig.DelayStep();  // 15th step
    EXPECT_EQ(Evaluations(rig, 1), 1);
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 2);
    EXPECT_EQ(rig.io.Out(1), 0);  // mould OK: the clamp may close
    EXPECT_EQ(rig.io.Out(3), 0);
    EXPECT_EQ(rig.services.countWrites, 1);
    QStringList archived = rig.services.archived;
    archived.sort();
    EXPECT_EQ(archived, (QStringList{"0/0 OK", "0/1 OK", "1/0 OK", "1/1 OK"}));
}

TEST(DetectionCycle, ProductDisabledRunsMouldOnItsOwnDelay) {
    CycleSettings s = Standard(5, 10);
    s.productEnabled = false;
    s.detectionEnabled[0] = false;
    CycleRig rig(1, s);
    rig.Pulse(1);
    EXPECT_FALSE(rig.cycle->delayRunning(0));
    EXPECT_DOUBLE_EQ(rig.cycle->remainingDelay(1), 1.0);
    for (int step = 0; step < 10; ++step) {
        rig.DelayStep();
    }
    EXPECT_EQ(Evaluations(rig, 1), 1);
    EXPECT_EQ(Evaluations(rig, 0), 0);
}

// A stage judges the frames pulled when its delay ends, not those of the last tick before it.
TEST(DetectionCycle, StageJudgesTheFramesPulledAtTheEndOfItsDelay) {
    CycleRig rig(2, Standard(2, 2));
    rig.Pulse(1);
    rig.DelayStep();
    for (auto& camera : rig.cameras) {
        camera->newFrames = 1;  // arrived after the last tick
    }
    rig.DelayStep();
    ASSERT_EQ(Evaluations(rig, 0), 1);
    for (auto& camera : rig.cameras) {
        EXPECT_EQ(camera->newFrames, 0);
    }
}

TEST(DetectionCycle, EdgeDuringDelayIsLostAndShortEdgeIsDebouncedAway) {
    CycleSettings s = Standard(5, 10);
    CycleRig rig(1, s);
    rig.Pulse(1);
    ASSERT_TRUE(rig.cycle->delayRunning(0));
    rig.Pulse(3);  // during the delay: consumed and ignored
    EXPECT_FALSE(rig.cycle->latch(3));

    s.debounce_tenths = 3;
    CycleRig debounced(1, s);
    debounced.io.in[0] = 1;
    debounced.Tick();
    EXPECT_FALSE(debounced.cycle->latch(1));  // waiting for the debounce time
    debounced.io.in[0] = 0;                   // gone before it elapsed
    debounced.cycle->debounce().TimerCheckInput0();
    EXPECT_FALSE(debounced.cycle->latch(1));
    debounced.io.in[0] = 1;
    debounced.Tick();
    debounced.cycle->debounce().TimerCheckInput0();  // still present
    EXPECT_TRUE(debounced.cycle->latch(1));
}

// "NG Redetect Times" 2 and three NG results in a row on the mould stage: two silent
// re-detections, then the alarm, stop and the NG alarm screen; the safety door re-checks and an
// OK ends the alarm.
TEST(DetectionCycle, MouldRedetectsThenAlarmsAndDoorClearsIt) {
    CycleSettings s = Standard(0, 0);
    s.ngRedetectTimes = 2;
    CycleRig rig(1, s);
    rig.cameras[0]->verdicts = {true, false, false, false};
    rig.Pulse(1);  // both stages run at once: product OK, mould NG
    EXPECT_TRUE(rig.cycle->redetectPending());
    EXPECT_EQ(rig.io.Out(3), 0);
    EXPECT_EQ(rig.io.Out(1), 1);

    rig.Tick();  // first re-detection: NG
    EXPECT_EQ(rig.cycle->redetectCounter(1), 1);
    EXPECT_EQ(rig.io.Out(3), 0);
    rig.Tick();  // second: NG, nothing left
    EXPECT_EQ(rig.cycle->redetectCounter(1), 0);
    EXPECT_EQ(rig.io.Out(3), 1);
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm);
    EXPECT_EQ(rig.cycle->runState(), RunState::Stopped);
    EXPECT_EQ(rig.screen.ngAlarmShown, 1);
    EXPECT_EQ(Evaluations(rig, 1), 3);
    EXPECT_EQ(rig.cameras[0]->calls.filter("render 1 NG").size(), 1);
    EXPECT_EQ(rig.services.countWrites, 0);  // NG images are held, nothing counted yet

    rig.Tick(3);  // the alarm holds the machine
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.io.Out(3), 1);

    rig.Pulse(2);  // safety door: re-check on the latest frame, OK now
    EXPECT_EQ(Evaluations(rig, 1), 4);
    // The held NG image is captioned "Re-detected", the OK image follows, both are archived.
    EXPECT_TRUE(rig.cameras[0]->calls.contains("caption 1 NG 7"));
    EXPECT_TRUE(rig.cameras[0]->calls.contains("caption 1 OK 8"));
    EXPECT_TRUE(rig.services.archived.contains("0/1 OKNG"));
    EXPECT_EQ(rig.services.countWrites, 1);
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::ResultShown);
    EXPECT_EQ(rig.cycle->runState(), RunState::Detecting);
    EXPECT_EQ(rig.io.Out(3), 0);
    EXPECT_EQ(rig.io.Out(1), 0);
}

TEST(DetectionCycle, NgRecordNamesEveryNgCamera) {
    SavedProcessState saved;
    g_languageIndex = 1;
    CycleRig rig(3, Standard(0, 0));
    rig.cameras[0]->verdicts = {false};
    rig.cameras[2]->verdicts = {false};
    rig.Pulse(1);
    ASSERT_FALSE(rig.services.records.isEmpty());
    EXPECT_EQ(rig.services.records.last(), QStringLiteral("Camera 1 Camera 3Alarm"));
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm);
}

// Pulse mode: NG reports on outputs 1 and 3 with output 2 released, the clamp pulse timer
// releases all three; no alarm screen, detection goes on.
TEST(DetectionCycle, PulseModeReportsNgAsPulses) {
    CycleSettings s = Standard(0, 0);
    s.pulseMode = true;
    s.clampPulse_tenths = 20;
    s.productEnabled = false;
    s.detectionEnabled[0] = false;
    CycleRig rig(1, s);
    rig.cameras[0]->verdicts = {false};
    rig.Pulse(1);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.io.Out(2), 0);
    EXPECT_EQ(rig.io.Out(3), 1);
    EXPECT_NE(rig.cycle->screenMode(), ScreenMode::NgAlarm);
    EXPECT_EQ(rig.cycle->runState(), RunState::Detecting);
    rig.cycle->PulseEnded(PulseKind::ClampCut);
    EXPECT_EQ(rig.io.Out(1), 0);
    EXPECT_EQ(rig.io.Out(2), 0);
    EXPECT_EQ(rig.io.Out(3), 0);
}

// Product NG in ejector-pulse mode with NG regions in groups N1 and N4: outputs 1, 4 and 2 are
// set together and 4 and 2 released after the ejector pulse; no alarm. Output 1 is the clamp
// interlock: it stays held while the mould of the cycle is still to be judged.
TEST(DetectionCycle, EjectorPulseModePulsesOutputGroups) {
    CycleSettings s = Standard(0, 10);
    s.ejectorPulseMode = true;
    s.ejectorPulse_tenths = 5;
    CycleRig rig(1, s);
    rig.cameras[0]->verdicts = {false};
    rig.cameras[0]->ngGroups = {0, 2};
    rig.Pulse(1);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.io.Out(4), 1);
    EXPECT_EQ(rig.io.Out(2), 1);
    EXPECT_EQ(rig.io.Out(3), 0);
    EXPECT_NE(rig.cycle->screenMode(), ScreenMode::NgAlarm);
    rig.cycle->PulseEnded(PulseKind::EjectorNg);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.io.Out(4), 0);
    EXPECT_EQ(rig.io.Out(2), 0);
}

TEST(DetectionCycle, LostCameraBlocksClampUntilBackThenBalancesWhite) {
    CycleRig rig(2, Standard(0, 0));
    rig.cameras[1]->online = false;
    rig.io.in[0] = 1;
    rig.Tick();
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 0);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_TRUE(rig.screen.warningShown);
    EXPECT_FALSE(rig.cycle->camerasUsable());
    EXPECT_TRUE(rig.cycle->latch(1));  // kept for when the cameras are back

    rig.cameras[1]->online = true;
    rig.Tick();
    EXPECT_FALSE(rig.screen.warningShown);
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 2);
    rig.Tick(48);
    EXPECT_EQ(rig.cameras[0]->whiteBalances, 0);
    rig.Tick();  // 50th tick since the loss
    EXPECT_EQ(rig.cameras[0]->whiteBalances, 1);
    rig.Tick(60);
    EXPECT_EQ(rig.cameras[0]->whiteBalances, 1);
}

// Start-up after a restart in an NG hold: the clamp stays blocked in every published word until
// the mould stage of a cycle judges OK. A manual stop may still release it as configured.
TEST(DetectionCycle, StartUpHoldsTheClampUntilAMouldOk) {
    struct Case {
        const char* name;
        bool cutEjectorWhenClamping;
        int preCut_tenths;  // the cycle start leaves output 1 as it is
        bool cutClampWhenMouldAlarm;
    } cases[] = {{"standard", false, 0, false},
                 {"cut ejector when clamping", true, 0, false},
                 {"pre-cut", false, 5, false},
                 {"cut clamp signal when mould alarm", false, 0, true}};
    for (const Case& c : cases) {
        CycleSettings s = Standard(5, 10);
        s.cutEjectorWhenClamping = c.cutEjectorWhenClamping;
        s.preCut_tenths = c.preCut_tenths;
        s.cutClampWhenMouldAlarm = c.cutClampWhenMouldAlarm;
        CycleRig rig(1, s);
        ASSERT_FALSE(rig.io.history.empty()) << c.name;
        rig.Tick(5);
        rig.Pulse(1);
        for (int step = 0; step < 14; ++step) {
            rig.DelayStep();
        }
        EXPECT_EQ(Evaluations(rig, 0), 1) << c.name;
        EXPECT_EQ(rig.io.Releases(1), 0) << c.name;
        rig.DelayStep();  // the mould stage judges OK
        EXPECT_EQ(Evaluations(rig, 1), 1) << c.name;
        EXPECT_EQ(rig.io.Out(1), 0) << c.name;
    }

    for (bool stopClamp : {false, true}) {
        CycleSettings s = Standard(5, 10);
        s.stopClampOnStop = stopClamp;
        CycleRig rig(1, s);
        EXPECT_EQ(rig.io.Out(1), 1);
        rig.cycle->StopDetect();
        EXPECT_EQ(rig.io.Out(1), stopClamp ? 1 : 0);
    }
}

// A camera lost while the delays run: no stage is judged on its stale frame, the clamp is held
// in every word, nothing is archived or counted. Back with a new frame, the stages finish their
// delays and are judged; the mould OK releases the clamp.
TEST(DetectionCycle, CameraLostDuringADelayIsNotJudgedUntilBack) {
    CycleRig rig(2, Standard(5, 10));
    rig.Pulse(1);
    rig.DelayStep();
    rig.DelayStep();
    const size_t lossFrom = rig.io.history.size();
    rig.cameras[1]->online = false;
    for (int step = 0; step < 20; ++step) {
        rig.DelayStep();  // a delay timer firing before the tick that sees the loss
        rig.Tick();
        rig.cycle->TimerUp(0);  // whatever fires meanwhile
        rig.cycle->TimerUp(1);
    }
    EXPECT_TRUE(rig.screen.warningShown);
    for (auto& camera : rig.cameras) {
        EXPECT_EQ(camera->Evaluations(), 0);
        EXPECT_TRUE(camera->calls.filter("render").isEmpty());
    }
    EXPECT_TRUE(rig.services.archived.isEmpty());
    EXPECT_EQ(rig.services.countWrites, 0);
    EXPECT_EQ(rig.services.statsCounts, 0);
    EXPECT_GT(rig.io.history.size(), lossFrom);
    EXPECT_EQ(rig.io.Releases(1, lossFrom), 0);
    EXPECT_TRUE(rig.cycle->delaySuspended(0));
    EXPECT_TRUE(rig.cycle->delaySuspended(1));

    // Online again, but its frame is still the one from before the loss.
    rig.cameras[1]->online = true;
    rig.Tick();
    EXPECT_FALSE(rig.screen.warningShown);
    for (int step = 0; step < 20; ++step) {
        rig.DelayStep();
        rig.Tick();
    }
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 0);

    rig.cameras[1]->newFrames = 1;
    rig.Tick();
    for (int step = 0; step < 3; ++step) {
        rig.DelayStep();
    }
    EXPECT_EQ(Evaluations(rig, 0), 1);
    EXPECT_EQ(rig.io.Out(1), 1);
    for (int step = 0; step < 20 && Evaluations(rig, 1) == 0; ++step) {
        EXPECT_EQ(rig.io.Out(1), 1);
        rig.DelayStep();
    }
    EXPECT_EQ(Evaluations(rig, 1), 1);
    EXPECT_EQ(rig.cameras[1]->Evaluations(), 2);
    EXPECT_EQ(rig.io.Out(1), 0);
    EXPECT_EQ(rig.services.countWrites, 1);
}

// Factory parameters: stopped with the clamp held and the warning shown, also across a camera
// loss, until the operator starts detection by hand.
TEST(DetectionCycle, HoldForOperatorKeepsClampAndWarningUntilManualStart) {
    CycleRig rig(1, Standard(0, 0));
    rig.cycle->HoldUntilManualStart(QStringLiteral("factory parameters"));
    const size_t holdFrom = rig.io.history.size();
    EXPECT_EQ(rig.cycle->runState(), RunState::Stopped);
    EXPECT_EQ(rig.services.records.last(), QStringLiteral("factory parameters"));
    rig.Pulse(1);
    rig.cameras[0]->online = false;
    rig.Tick();
    rig.cameras[0]->online = true;
    rig.Tick();
    rig.Pulse(1);
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 0);
    EXPECT_EQ(rig.io.Releases(1, holdFrom), 0);
    EXPECT_TRUE(rig.screen.warningShown);
    EXPECT_EQ(rig.screen.warnings.last(), QStringLiteral("factory parameters"));
    EXPECT_TRUE(rig.cycle->heldForOperator());

    rig.cycle->start();
    EXPECT_EQ(rig.cycle->runState(), RunState::Detecting);
    EXPECT_FALSE(rig.screen.warningShown);
    EXPECT_FALSE(rig.cycle->heldForOperator());
}

TEST(DetectionCycle, ManualProductTriggerWithProductDisabledWarnsAndRunsNothing) {
    CycleSettings s = Standard(0, 0);
    s.productEnabled = false;
    s.detectionEnabled[0] = false;
    CycleRig rig(1, s);
    rig.cycle->SlotManualTrig(0);
    rig.Tick();
    EXPECT_EQ(rig.screen.warnings, QStringList{QString::fromUtf8("警告：成品检测没有启用！")});
    EXPECT_EQ(rig.cameras[0]->Evaluations(), 0);

    rig.cameras[0]->simulated = true;
    rig.cycle->SlotManualTrig(1);
    rig.Tick();
    EXPECT_EQ(rig.cameras[0]->simulatedSteps, 1);
    EXPECT_EQ(Evaluations(rig, 1), 1);
}

TEST(DetectionCycle, StopReleasesAlarmAndStartStopRecords) {
    CycleRig rig(1, Standard(0, 0));
    rig.cameras[0]->verdicts = {true, false};
    rig.Pulse(1);
    ASSERT_EQ(rig.io.Out(3), 1);
    rig.cycle->StopDetect();
    EXPECT_EQ(rig.io.Out(3), 0);
    EXPECT_EQ(rig.cycle->runState(), RunState::Stopped);

    rig.cycle->start();
    EXPECT_EQ(rig.cycle->runState(), RunState::Detecting);
    EXPECT_EQ(rig.services.records.last(), QString::fromUtf8("手动开始检测"));
    rig.cycle->start();  // already running: nothing more recorded
    EXPECT_EQ(rig.services.records.count(QString::fromUtf8("手动开始检测")), 1);
    rig.cycle->stop();
    EXPECT_EQ(rig.cycle->runState(), RunState::Stopped);
    EXPECT_EQ(rig.services.records.last(), QString::fromUtf8("手动停止检测"));
}

TEST(DetectionCycle, ProductNgWithoutNgRecordsLeavesNoImage) {
    CycleSettings s = Standard(0, 10);
    s.ngRecords = 0;
    CycleRig rig(1, s);
    rig.cameras[0]->verdicts = {false};
    rig.Pulse(1);
    EXPECT_EQ(rig.cameras[0]->calls.filter("render").size(), 0);
    EXPECT_EQ(rig.services.countWrites, 0);
    EXPECT_EQ(rig.cycle->archiveState(0, 0), ArchiveState::Idle);
}

// The hourly counts follow the judgements, whether or not their pictures are archived: product
// OK, mould NG with its alarm, then the door's re-check OK count the same with "OK-Rec" and
// "NG-Rec" 0 as with 5.
TEST(DetectionCycle, JudgementsAreCountedWhetherOrNotArchived) {
    for (const int records : {5, 0}) {
        CycleSettings s = Standard(0, 0);
        s.resultStatistics = true;
        s.okRecords = records;
        s.ngRecords = records;
        CycleRig rig(1, s);
        rig.cameras[0]->verdicts = {true, false, true};
        rig.Pulse(1);
        ASSERT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm) << records;
        rig.Pulse(2);
        EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::ResultShown) << records;
        EXPECT_EQ(rig.services.counted, (QStringList{"0/0 OK", "0/1 NG", "0/1 OK"})) << records;
    }
}

TEST(DetectionCycle, NoInputWatchdogBlocksClampUntilNextCycle) {
    CycleSettings s = Standard(0, 0);
    s.noInput_seconds = 30;
    CycleRig rig(1, s);
    rig.cycle->InCheck();
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_TRUE(rig.screen.warningShown);
    EXPECT_EQ(rig.services.records.last(), rig.screen.warnings.last());
    rig.Pulse(1);
    EXPECT_FALSE(rig.screen.warningShown);
}

TEST(DetectionCycle, ResamplingTakesTemplatesThenOpensAreaSettings) {
    CycleRig rig(2, Standard(0, 0));
    ASSERT_TRUE(rig.cycle->beginResampling());
    EXPECT_EQ(rig.cycle->runState(), RunState::Resampling);
    EXPECT_TRUE(rig.services.records.contains("<delete templates>"));
    rig.Pulse(1);
    for (auto& camera : rig.cameras) {
        EXPECT_TRUE(camera->calls.contains("retrain 0"));
        EXPECT_TRUE(camera->calls.contains("retrain 1"));
        EXPECT_EQ(camera->Evaluations(), 0);
    }
    EXPECT_EQ(rig.screen.areaOpened, 1);
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::AreaSettings);
    rig.cycle->LeaveAreaSettings();
    EXPECT_EQ(rig.cycle->runState(), RunState::Detecting);
    EXPECT_EQ(rig.cycle->screenMode(),
              ScreenMode::ResultShown);  // verdicts combined again
    rig.cycle->TimerShow();
    EXPECT_EQ(rig.cycle->screenMode(), ScreenMode::Normal);
    EXPECT_TRUE(rig.cameras[0]->calls.contains("train 0"));
    EXPECT_TRUE(rig.cameras[0]->calls.contains("train 1"));
}

TEST(CycleSettings, TakenFromTheParameterRecord) {
    SystemParams p;
    p.running_machine_type = kMachineTwoColour;
    p.mould_selection = 1;
    p.trigger_delay_tenths[0] = 7;
    p.trigger_delay_tenths[1] = 12;
    p.ok_ng_output_pulses = 1;
    p.debounce_tenths = 3;
    p.detection_enabled[2] = 1;
    const CycleSettings s = CycleSettingsFrom(p, g_restart);
    EXPECT_EQ(s.machineType, kMachineTwoColour);
    EXPECT_EQ(s.stageDelay_tenths[0], 7);
    EXPECT_EQ(s.stageDelay_tenths[1], 12);
    EXPECT_TRUE(s.pulseMode);
    EXPECT_EQ(s.debounce_tenths, 3);
    EXPECT_TRUE(s.detectionEnabled[2]);
    EXPECT_EQ(s.stageTriggerInputs[1], 8u);  // right mould: input 4
}

namespace {
QStringList g_summaries;
void CaptureSummary(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("cycle summary:"))) {
        g_summaries << text;
    }
}
}  // namespace

// Each cycle start logs the previous cycle: its verdicts, cleared alarms and output words.
TEST(DetectionCycle, CycleSummaryLine) {
    g_summaries.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureSummary);
    CycleRig rig(1, Standard(0, 0));
    rig.cameras[0]->verdicts = {false, true};
    rig.Pulse(1);  // product NG: alarm
    rig.Pulse(2);  // door: re-check OK
    rig.Pulse(1);  // next cycle
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_summaries.size(), 1);
    EXPECT_TRUE(
        g_summaries[0].startsWith("cycle summary: n=1 verdicts=D1:NG,D1:OK alarms_cleared=1"))
        << g_summaries[0].toStdString();
}

// An NG alarm cleared with "Add As Temp": the held image gets its caption at the re-check that
// lifts the alarm and is queued as NG alone.
TEST(DetectionCycle, AlarmClearedByAddAsTempQueuesCaptionedNgImage) {
    CycleRig rig(1, Standard(0, 0));
    rig.cameras[0]->verdicts = {true, false};
    rig.Pulse(1);
    ASSERT_EQ(rig.cycle->screenMode(), ScreenMode::NgAlarm);
    ASSERT_EQ(rig.cycle->archiveState(0, 1), ArchiveState::NgHeld);

    rig.cycle->noteAlarmCleared(0, 1, ArchiveEvent::ClearedByAddAsTemp);
    rig.cycle->setSkip(0, 1, true);
    rig.cycle->AreaReCheck();
    EXPECT_TRUE(rig.cameras[0]->calls.contains("caption 1 NG 5"));
    EXPECT_TRUE(rig.services.archived.contains("0/1 NG"));
    EXPECT_EQ(rig.cycle->archiveState(0, 1), ArchiveState::Idle);
    EXPECT_EQ(rig.io.Out(1), 0);
}

// Record limits and statistics come from the restart copies the creator passes, not from the
// process-wide ones.
TEST(CycleSettings, RestartValuesComeFromTheCaller) {
    RestartCopies restart;
    restart.okImageRecords = 7;
    restart.ngImageRecords = 3;
    restart.resultStatisticsEnabled = !g_restart.resultStatisticsEnabled;
    const CycleSettings s = CycleSettingsFrom(SystemParams{}, restart);
    EXPECT_EQ(s.okRecords, 7);
    EXPECT_EQ(s.ngRecords, 3);
    EXPECT_EQ(s.resultStatistics, restart.resultStatisticsEnabled);
}
