// The detection cycle over machine types and options, driven step by step on the fakes. Each case
// is a script of actions, each followed by what must hold afterwards.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"

#include "../io/FakeBoardLink.h"
#include "detection/CycleFakes.h"
#include "params/SystemParams.h"
#include "support/WaitFor.h"

namespace {

using CaseSetup = std::function<void(CycleSettings&)>;

constexpr int kMsgCycleStartDuringDelay = 1051;

struct Step {
    const char* action;  // "in N" pulse, "step N" delay steps, "tick N", "latch N" (confirmed by
                         // its debounce timer during a delay), "manual D", "incheck", "accept"
                         // (new delays 0.3 s / 0.4 s), "accept two-colour" (both sides),
                         // "retrain" (resampling confirmed), "recheck" / "area-recheck" (the
                         // operator's re-check buttons), "lose" / "back" (camera 0 goes offline
                         // / online, seen by no tick yet)
    const char* expect;  // tokens, see Check()
};

struct Case {
    const char* name;
    CaseSetup setup;
    std::deque<bool> verdicts;  // camera 0, in evaluation order; then OK
    std::vector<Step> steps;
};

// Two-colour or turntable machine with the detections of the side mode enabled.
void Sides(CycleSettings& s, int type, int side) {
    s.machineType = static_cast<MachineType>(type);
    s.sideMode = side;
    s.detectionEnabled.fill(false);
    for (int d = 0; d < 2; ++d) {
        s.detectionEnabled[d] = side != 1;
        s.detectionEnabled[d + 2] = side != 0;
    }
}

void Delays(CycleSettings& s, int product, int mould) {
    s.stageDelay_tenths = {product, mould};
}

void NoProduct(CycleSettings& s) {
    s.productEnabled = false;
    s.detectionEnabled[0] = false;
}

int g_commits = 0;  // commit steps run by the accepted settings

void Act(CycleRig& rig, const QString& action) {
    const QStringList words = action.split(' ');
    const int n = words.size() > 1 ? words[1].toInt() : 1;
    if (words[0] == "in") {
        rig.Pulse(n);
    } else if (words[0] == "step") {
        for (int i = 0; i < n; ++i) {
            rig.DelayStep();
        }
    } else if (words[0] == "tick") {
        rig.Tick(n);
    } else if (words[0] == "latch") {
        rig.cycle->debounce().SetLatch(n - 1, true);
    } else if (words[0] == "manual") {
        rig.cycle->SlotManualTrig(n);
        rig.Tick();
    } else if (words[0] == "incheck") {
        rig.cycle->InCheck();
    } else if (words[0] == "retrain") {
        rig.cycle->beginResampling();
    } else if (words[0] == "recheck") {
        rig.cycle->ReCheck();
    } else if (words[0] == "area-recheck") {
        rig.cycle->AreaReCheck();
    } else if (words[0] == "lose" || words[0] == "back") {
        rig.cameras[0]->online = words[0] == "back";
    } else if (words[0] == "accept") {
        CycleSettings s = rig.cycle->settings();
        if (words.size() > 1) {
            Sides(s, 1, 2);
        } else {
            Delays(s, 3, 4);
        }
        s.detector.alarmArea = 777;
        rig.cycle->ApplySettings(s, [] { ++g_commits; });
    } else {
        ADD_FAILURE() << "unknown action " << action.toStdString();
    }
}

// Tokens: out=<digits> published outputs from 1 on; ng / !ng NG alarm screen; stopped; pend /
// !pend re-detect pending; rd=N mould re-detections left; eD=N evaluations of detection D on
// camera 0; remK=T remaining delay of stage K in tenths; as=C/D:S archive state; queued=C/DOK
// handed to the archive; left / right mould side; wd no-input watchdog running; warn / !warn;
// applied / waiting: the accepted settings and their commit step are in effect or not yet;
// held: output 1 active in every word published by the step's action; area: area-settings page;
// stand=N: the last warning shown and recorded says a new cycle came on input N during a delay.
void Check(CycleRig& rig, const QString& expect, const std::string& where, size_t stepFrom) {
    DetectionController& cycle = *rig.cycle;
    for (const QString& token : expect.split(' ', Qt::SkipEmptyParts)) {
        const QString key = token.section('=', 0, 0);
        const QString value = token.section('=', 1);
        SCOPED_TRACE(where + " " + token.toStdString());
        if (key == "out") {
            QString actual;
            for (int signal = 1; signal <= value.size(); ++signal) {
                actual += QString::number(rig.io.Out(signal));
            }
            EXPECT_EQ(actual.toStdString(), value.toStdString());
        } else if (token == "ng" || token == "!ng") {
            EXPECT_EQ(cycle.screenMode() == ScreenMode::NgAlarm, token == "ng");
        } else if (token == "stopped") {
            EXPECT_EQ(cycle.runState(), RunState::Stopped);
        } else if (token == "pend" || token == "!pend") {
            EXPECT_EQ(cycle.redetectPending(), token == "pend");
        } else if (key == "rd") {
            EXPECT_EQ(cycle.redetectCounter(1), value.toInt());
        } else if (key.startsWith('e')) {
            const int evaluations =
                rig.cameras[0]
                    ->calls
                    .filter(QRegularExpression(QStringLiteral("^evaluate %1$").arg(key.mid(1))))
                    .size();
            EXPECT_EQ(evaluations, value.toInt());
        } else if (key.startsWith("rem")) {
            EXPECT_NEAR(cycle.remainingDelay(key.mid(3).toInt()) * 10, value.toDouble(), 0.01);
        } else if (key == "as") {
            const int camera = value.section('/', 0, 0).toInt();
            const int detect = value.section('/', 1).section(':', 0, 0).toInt();
            EXPECT_EQ(static_cast<int>(cycle.archiveState(camera, detect)),
                      value.section(':', 1).toInt());
        } else if (key == "queued") {
            QStringList archived = rig.services.archived;
            EXPECT_TRUE(archived.replaceInStrings(" ", "").contains(value));
        } else if (token == "left" || token == "right") {
            EXPECT_EQ(cycle.mouldSideLeft(), token == "left");
        } else if (token == "wd") {
            EXPECT_TRUE(cycle.noInputWatchdogRunning());
        } else if (token == "warn" || token == "!warn") {
            EXPECT_EQ(rig.screen.warningShown, token == "warn");
        } else if (token == "held") {
            EXPECT_EQ(rig.io.Releases(1, stepFrom), 0);
        } else if (key == "stand") {
            const QString why = UiText(kMsgCycleStartDuringDelay).arg(value);
            EXPECT_EQ(rig.screen.warnings.value(rig.screen.warnings.size() - 1).toStdString(),
                      why.toStdString());
            EXPECT_TRUE(rig.services.records.contains(why));
        } else if (token == "area") {
            EXPECT_EQ(cycle.screenMode(), ScreenMode::AreaSettings);
        } else if (token == "applied" || token == "waiting") {
            const bool applied = token == "applied";
            EXPECT_EQ(cycle.settingsWaiting(), !applied);
            EXPECT_EQ(g_commits, applied ? 1 : 0);
            EXPECT_EQ(cycle.settings().stageDelay_tenths[0] == 3, applied);
            // The cameras' detectors switch with the cycle, never before it.
            for (const auto& camera : rig.cameras) {
                EXPECT_EQ(camera->detectorSettings.alarmArea == 777, applied);
            }
        } else {
            ADD_FAILURE() << "unknown token " << token.toStdString();
        }
    }
}

void RunCase(const Case& c) {
    CycleSettings s;
    if (c.setup) {
        c.setup(s);
    }
    CycleRig rig(1, s);
    rig.ReleaseStartUpHold();
    rig.cameras[0]->verdicts = c.verdicts;
    g_commits = 0;
    int index = 0;
    for (const Step& step : c.steps) {
        const std::string where =
            std::string(c.name) + " #" + std::to_string(++index) + " " + step.action;
        const size_t stepFrom = rig.io.history.size();
        Act(rig, QString::fromLatin1(step.action));
        Check(rig, QString::fromLatin1(step.expect), where, stepFrom);
    }
}

const Case kCases[] = {
    // Standard machine, automatic, delays 0.5 s / 1.0 s: mould stage counts both delays.
    {"standard",
     nullptr,
     {},
     {{"in 1", "out=110 rem1=15 as=0/0:1"},
      {"step 5", "out=100 e0=1"},
      {"step 9", "out=100 e1=0"},
      {"step 1", "out=000 e1=1"}}},
    {"product NG holds all three",
     [](auto& s) { Delays(s, 0, 0); },
     {false},
     {{"in 1", "out=111 ng stopped e1=0 as=0/0:3"}, {"tick 3", "out=111 e0=1"}}},
    // Signal separation: input 1 governs the ejector, input 3 the clamp.
    {"separation off, input 1", nullptr, {}, {{"in 1", "out=11"}}},
    {"separation on, input 1",
     [](auto& s) { s.signalSeparation = true; },
     {},
     {{"in 1", "out=01"}}},
    {"separation on, input 3",
     [](auto& s) { s.signalSeparation = true; },
     {},
     {{"in 3", "out=10"}}},
    // Without Semiauto the mould stage still follows ejector-back, so its clamp gets released.
    {"separation, automatic: input 3 runs the mould stage",
     [](auto& s) { s.signalSeparation = true; },
     {},
     {{"in 1", "out=010"},
      {"step 5", "out=000 e0=1"},
      {"step 10", "e1=0"},
      {"in 3", "out=100 rem1=10"},
      {"step 10", "out=000 e1=1"}}},
    // Pre-Cut 0.3 s: the clamp is blocked 3 steps before the mould detection, not earlier.
    {"pre-cut",
     [](auto& s) { s.preCut_tenths = 3; },
     {},
     {{"in 1", "out=010"},
      {"step 5", "out=000 e0=1"},
      {"step 7", "out=000"},
      {"step 1", "out=100 e1=0"},
      {"step 2", "out=000 e1=1"}}},
    // Every NG alarm blocks the clamp, whatever holds it back during the cycle.
    {"pre-cut, product NG",
     [](auto& s) { s.preCut_tenths = 3; },
     {false},
     {{"in 1", "out=010"}, {"step 5", "out=111 ng"}, {"tick 2", "out=111"}}},
    {"pre-cut 15 s, product NG",
     [](auto& s) {
         s.preCut_tenths = 150;
         Delays(s, 0, 10);
     },
     {false},
     {{"in 1", "out=111 ng"}}},
    {"cut clamp on mould alarm, product NG",
     [](auto& s) {
         s.cutClampWhenMouldAlarm = true;
         Delays(s, 0, 10);
     },
     {false},
     {{"in 1", "out=111 ng"},
      {"in 2", "out=100 !ng e0=2"},
      {"tick", "rem1=10"},
      {"step 10", "out=000 e1=1"}}},
    {"product off", NoProduct, {}, {{"in 1", "out=100 rem1=10"}, {"step 10", "out=000 e1=1 e0=0"}}},
    {"cut ejector when clamping",
     [](auto& s) {
         s.cutEjectorWhenClamping = true;
         Delays(s, 0, 0);
     },
     {},
     {{"in 1", "out=010 e0=1 e1=1"}}},
    {"no ejector control by product",
     [](auto& s) {
         s.noEjectorControlInProduct = true;
         Delays(s, 0, 10);
     },
     {false},
     {{"in 1", "out=101 ng"}}},
    {"pulse mode OK then NG",
     [](auto& s) {
         s.pulseMode = true;
         NoProduct(s);
         Delays(s, 0, 0);
     },
     {true, false},
     {{"in 1", "out=010 !ng"}, {"in 1", "out=101 !ng e1=2"}}},
    // The alarm of a product NG does not wait for the mould stage's re-detections.
    {"re-detect 1, product NG sounds the alarm",
     [](auto& s) {
         s.ngRedetectTimes = 1;
         Delays(s, 0, 0);
     },
     {false},
     {{"in 1", "out=111 ng e1=0"}}},
    // Semiauto: the mould stage waits for ejector-back.
    {"semiauto",
     [](auto& s) {
         s.semiauto = true;
         Delays(s, 0, 0);
     },
     {},
     {{"in 1", "out=100 e0=1 e1=0"}, {"in 3", "out=000 e1=1"}}},
    // One input-3 edge gives one re-check of a Semiauto alarm.
    {"semiauto alarm, input 3 re-checks once",
     [](auto& s) {
         s.semiauto = true;
         Delays(s, 0, 0);
     },
     {true, false, false},
     {{"in 1", "out=100"},
      {"in 3", "out=101 ng e1=1"},
      {"in 3", "ng e1=2"},
      {"tick 3", "ng out=101 e1=2"}}},
    {"door trigger runs the mould stage",
     [](auto& s) {
         s.doorTrigger = true;
         Delays(s, 0, 0);
     },
     {},
     {{"in 2", "out=000 e1=1 e0=0"}}},
    // The door edge that raised an alarm does not re-check it.
    {"door-triggered alarm",
     [](auto& s) {
         s.doorTrigger = true;
         Delays(s, 0, 0);
     },
     {false},
     {{"in 2", "out=101 ng e1=1"}, {"tick 2", "ng out=101 e1=1"}, {"in 2", "!ng e1=2"}}},
    // A door latch confirmed during a delay counts once, not every tick.
    {"door latch during the mould delay",
     [](auto& s) { s.doorTrigger = true; },
     {},
     {{"in 1", "rem1=15"}, {"latch 2", ""}, {"tick", "rem1=14"}, {"tick 2", "rem1=14 e1=0"}}},
    // After a product re-check clears the alarm, a new cycle's mould stage counts both delays.
    {"forced mould stage overtaken by a new cycle",
     nullptr,
     {false, true},
     {{"in 1", ""}, {"step 5", "out=111 ng"}, {"in 2", "out=100 !ng"}, {"in 1", "rem1=15"}}},
    {"forced mould stage taken by the door",
     [](auto& s) { s.doorTrigger = true; },
     {false, true},
     {{"in 1", ""},
      {"step 5", "out=111 ng"},
      {"in 2", "out=100 !ng"},
      {"tick", "out=000 e1=1"},
      {"in 1", "rem1=15"}}},
    // A re-detect pending from a door trigger survives the product detection that follows.
    {"two-colour: door NG during the product delay",
     [](auto& s) {
         Sides(s, 1, 0);
         Delays(s, 5, 0);
         s.doorTrigger = true;
         s.ngRedetectTimes = 1;
     },
     {false, true, false},
     {{"in 1", "out=110"},
      {"latch 2", ""},
      {"tick", "pend rd=1 out=110 e1=1"},
      {"step 5", "pend e0=1 out=100"},
      {"tick", "out=101 ng e1=2 rd=0"}}},
    {"two-colour left: re-detections",
     [](auto& s) {
         Sides(s, 1, 0);
         Delays(s, 0, 0);
         s.ngRedetectTimes = 2;
     },
     {true, false, false, true},
     {{"in 1", "out=100 e0=1"},
      {"in 3", "pend rd=2 out=100 left"},
      {"tick", "pend rd=1 out=100"},
      {"tick", "!pend rd=0 out=000 e1=3 !ng"}}},
    // Right side only: the right product judges the ejector, the right mould the clamp.
    {"two-colour right",
     [](auto& s) {
         Sides(s, 1, 1);
         Delays(s, 0, 0);
     },
     {},
     {{"in 1", "out=100 e2=1 e0=0 right"}, {"in 4", "out=000 e3=1"}}},
    {"two-colour both, right mould",
     [](auto& s) {
         Sides(s, 1, 2);
         Delays(s, 0, 0);
     },
     {},
     {{"in 1", "out=100 e0=1"}, {"in 4", "out=000 e3=1 right"}}},
    {"two-colour right: manual mould is archived",
     [](auto& s) {
         Sides(s, 1, 1);
         Delays(s, 0, 0);
     },
     {},
     {{"manual 1", "e3=1 queued=0/3OK"}}},
    // Turntable: the start input chooses the side; the stage delays do not add up.
    {"turntable both",
     [](auto& s) { Sides(s, 2, 2); },
     {},
     {{"in 4", "out=110 right rem1=10"},
      {"step 5", "out=100 e2=1"},
      {"step 5", "out=000 e3=1"},
      {"in 1", "out=110 left"},
      {"step 10", "out=000 e0=1 e1=1"}}},
    {"turntable semiauto",
     [](auto& s) {
         Sides(s, 2, 0);
         Delays(s, 0, 0);
         s.semiauto = true;
     },
     {},
     {{"in 1", "out=100 e0=1 e1=0"}, {"in 3", "out=000 e1=1"}}},
    // A product NG cleared on a two-sided machine leaves output 1 (clamp, table rotation) held:
    // the mould stage of the cycle, stopped by the alarm, runs on the side in front and only its
    // OK releases it.
    {"turntable left: product NG cleared, mould stage follows",
     [](auto& s) {
         Sides(s, 2, 0);
         Delays(s, 5, 20);
     },
     {false},
     {{"in 1", "out=110 rem1=20"},
      {"step 5", "out=111 ng stopped e0=1"},
      {"in 2", "out=100 held !ng e0=2 e1=0"},
      {"tick", "out=100 held rem1=20"},
      {"step 19", "out=100 held e1=0"},
      {"step 1", "out=000 e1=1"}}},
    {"turntable both, right: product NG cleared, mould stage follows",
     [](auto& s) {
         Sides(s, 2, 2);
         Delays(s, 5, 20);
     },
     {false},
     {{"in 4", "out=110 right"},
      {"step 5", "out=111 ng e2=1"},
      {"in 2", "out=100 held !ng e2=2"},
      {"tick", "held rem1=20"},
      {"step 20", "out=000 e3=1 e1=0 right"}}},
    // Semiauto: the start key (input 3) starts the mould stage, as in a cycle without the alarm.
    {"turntable semiauto: product NG cleared, start key runs the mould stage",
     [](auto& s) {
         Sides(s, 2, 0);
         Delays(s, 5, 0);
         s.semiauto = true;
     },
     {false},
     {{"in 1", "out=110"},
      {"step 5", "out=111 ng"},
      {"in 2", "out=100 held !ng"},
      {"tick 3", "out=100 held e1=0"},
      {"in 3", "out=000 e1=1"}}},
    // Two-colour: the mould stage follows the transfer input, which the cleared product allows.
    {"two-colour both: product NG cleared, the transfer runs the mould stage",
     [](auto& s) {
         Sides(s, 1, 2);
         Delays(s, 5, 10);
     },
     {false},
     {{"in 1", "out=110 left"},
      {"step 5", "out=111 ng e0=1"},
      {"in 2", "out=100 held !ng e0=2"},
      {"tick 3", "out=100 held e1=0 e3=0"},
      {"in 4", "out=100 held right rem1=10"},
      {"step 10", "out=000 e3=1"}}},
    // The mould stage's trigger can come while the product delay runs when the product stage
    // does not hold the ejector or the transfer: it is kept for the scan after the delay.
    {"semiauto: ejector back during the product delay",
     [](auto& s) {
         s.semiauto = true;
         s.noEjectorControlInProduct = true;
         Delays(s, 5, 0);
     },
     {},
     {{"in 1", "out=100 rem0=5"},
      {"in 3", "out=100 e1=0"},
      {"step 5", "out=100 e0=1 e1=0"},
      {"tick", "out=000 e1=1 !warn"}}},
    {"two-colour: transfer during the product delay",
     [](auto& s) {
         Sides(s, 1, 2);
         s.ejectorPulseMode = true;
         Delays(s, 5, 0);
     },
     {},
     {{"in 1", "out=100 left"},
      {"in 4", "out=100 e3=0"},
      {"step 5", "out=100 e0=1 e3=0"},
      {"tick", "out=000 e3=1 right !warn"}}},
    // A new cycle confirmed while this one still counts (the clamp not held by Pre-Cut yet)
    // can be judged neither at its time nor later: the machine stands and the screen says why.
    {"new cycle during the mould delay",
     [](auto& s) { s.preCut_tenths = 3; },
     {},
     {{"in 1", "out=010"},
      {"step 5", "out=000 e0=1"},
      {"in 1", "out=100 stopped warn stand=1 e1=0"},
      {"step 10", "out=100 e1=0"},
      {"tick 3", "out=100 stopped warn e0=1 e1=0"}}},
    // The end of resampling publishes no word with the clamp released.
    {"resampling ends with the clamp held",
     [](auto& s) { Delays(s, 0, 0); },
     {},
     {{"retrain", ""}, {"in 1", "held area out=1 e0=0 e1=0"}}},
    // A re-check with a camera lost judges nothing: its frame is stale.
    {"re-check with a lost camera",
     [](auto& s) { Delays(s, 0, 0); },
     {true, false},
     {{"in 1", "out=101 ng e1=1"},
      {"lose", ""},
      {"recheck", "out=101 held ng warn e1=1"},
      {"back", ""},
      {"tick", "!warn ng"},
      {"recheck", "out=000 !ng e1=2"}}},
    {"area re-check with a lost camera",
     [](auto& s) { Delays(s, 0, 0); },
     {true, false},
     {{"in 1", "out=101 ng e1=1"},
      {"lose", ""},
      {"area-recheck", "out=101 held ng warn e1=1"},
      {"back", ""},
      {"tick", "!warn ng"},
      {"area-recheck", "out=000 !ng e1=2"}}},
    // Ending the last cycle's pulses does not free the clamp of the cycle just started.
    {"ejector-pulse mode holds the clamp until the mould OK",
     [](auto& s) { s.ejectorPulseMode = true; },
     {},
     {{"in 1", "out=100"}, {"step 5", "out=100 e0=1"}, {"step 10", "out=000 e1=1"}}},
    // Accepted settings take effect between cycles, together with their commit step.
    {"accept while idle", nullptr, {}, {{"accept", "applied"}, {"in 1", "rem0=3 rem1=7"}}},
    {"accept during the delays",
     nullptr,
     {},
     {{"in 1", ""},
      {"accept", "waiting"},
      {"step 5", "waiting"},
      {"step 10", "waiting e1=1"},
      {"tick", "applied"},
      {"in 1", "rem0=3 rem1=7"}}},
    {"accept during an NG alarm",
     [](auto& s) { Delays(s, 0, 0); },
     {true, false},
     {{"in 1", "ng"},
      {"accept", "waiting"},
      {"tick 2", "waiting"},
      {"in 2", "!ng waiting"},
      {"tick", "applied"}}},
    {"accept while the semiauto mould stage is open",
     [](auto& s) {
         s.semiauto = true;
         Delays(s, 0, 0);
     },
     {},
     {{"in 1", "e0=1"},
      {"accept", "waiting"},
      {"tick 3", "waiting"},
      {"in 1", "applied rem0=3 e0=1"}}},
    // A new machine type brings a new detection count; no detection runs unasked.
    {"accept another machine type",
     nullptr,
     {},
     {{"accept two-colour", ""}, {"tick 2", "e0=0 e1=0 e2=0 e3=0 out=000"}}},
    // The cycle start that hides the no-input warning also restarts the watchdog.
    {"no-input watchdog",
     [](auto& s) { s.noInput_seconds = 30; },
     {},
     {{"incheck", "out=100"}, {"in 1", "!warn wd"}}},
};

}  // namespace

TEST(CycleTable, EveryMachineTypeAndOption) {
    for (const Case& c : kCases) {
        RunCase(c);
    }
}

// With the factory record the product stage holds the ejector: the option is read as stored.
TEST(CycleTable, FactoryRecordHoldsClampAndEjectorAtCycleStart) {
    SystemParams p;
    EXPECT_FALSE(CycleSettingsFrom(p, g_restart).noEjectorControlInProduct);
    p.no_ejector_control_by_product = 1;
    EXPECT_TRUE(CycleSettingsFrom(p, g_restart).noEjectorControlInProduct);

    p.no_ejector_control_by_product = 0;
    p.detection_enabled[0] = p.detection_enabled[1] = 1;
    p.product_detection_enabled = 1;
    p.trigger_delay_tenths[0] = 5;
    p.trigger_delay_tenths[1] = 10;
    CycleRig rig(1, CycleSettingsFrom(p, g_restart));
    rig.Pulse(1);
    EXPECT_EQ(rig.io.Out(1), 1);
    EXPECT_EQ(rig.io.Out(2), 1);
}

// Outputs timed by the cycle's own timers, run by the event loop.
TEST(CycleTable, TimedOutputsStartedByTheCycle) {
    struct Timed {
        const char* name;
        CaseSetup setup;
        std::deque<bool> verdicts;
        const char* afterPulse;  // published outputs 1..4 right after the input-1 pulse
        const char* afterTimer;  // once the timer has run out
    } cases[] = {
        // Clamp permission after a mould OK lasts "Clamp P" (2 s).
        {"cut clamp at fixed time after mould OK",
         [](auto& s) {
             s.cutClampFixedAfterMouldOk = true;
             s.clampPulse_tenths = 20;
             Delays(s, 0, 0);
         },
         {},
         "0000",
         "1000"},
        {"cut ejector at fixed time after product OK",
         [](auto& s) {
             s.cutEjectorFixedAfterProductOk = true;
             s.ejectorPulse_tenths = 1;
             Delays(s, 0, 100);  // the mould stage stays out of the way
         },
         {},
         "1000",
         "1100"},
        {"pulse mode",
         [](auto& s) {
             s.pulseMode = true;
             s.clampPulse_tenths = 1;
             NoProduct(s);
             Delays(s, 0, 0);
         },
         {false},
         "1010",
         "0000"},
        {"ejector pulse on product NG",
         [](auto& s) {
             s.ejectorPulseMode = true;
             s.ejectorPulse_tenths = 1;
             Delays(s, 0, 100);
         },
         {false},
         "1101",
         "1000"},
        // The stage delays themselves, counted by the delay timers.
        {"delay timers", [](auto& s) { Delays(s, 1, 2); }, {}, "1100", "0000"},
    };
    for (const Timed& t : cases) {
        SCOPED_TRACE(t.name);
        CycleSettings s;
        t.setup(s);
        CycleRig rig(1, s);
        rig.cameras[0]->verdicts = t.verdicts;
        rig.cameras[0]->ngGroups = {2};  // group N4
        rig.Pulse(1);
        auto word = [&] {
            QString w;
            for (int signal = 1; signal <= 4; ++signal) {
                w += QString::number(rig.io.Out(signal));
            }
            return w;
        };
        EXPECT_EQ(word().toStdString(), t.afterPulse);
        EXPECT_TRUE(WaitFor([&] { return word() == QLatin1String(t.afterTimer); }, 15000))
            << word().toStdString();
    }
}

// A debounced edge is scanned as soon as its debounce timer confirms it, not on the next tick
// (the test's rig runs no tick timer of its own).
TEST(CycleTable, ConfirmedLatchRunsATickAtOnce) {
    CycleSettings s;
    s.debounce_tenths = 1;
    CycleRig rig(1, s);
    rig.ReleaseStartUpHold();
    rig.io.in[0] = 1;
    rig.Tick();  // the edge starts the debounce timer
    ASSERT_FALSE(rig.cycle->runTimer().isActive());
    EXPECT_EQ(rig.io.Out(1), 0);
    EXPECT_TRUE(WaitFor([&] { return rig.io.Out(1) == 1 && rig.cycle->delayRunning(0); }, 10000));
    EXPECT_EQ(rig.io.Out(2), 1);
}

// Output 5 follows input 4 and input 5 each with its own delay (the other one a minute).
TEST(CycleTable, AuxiliaryOutputTakesTheDelayOfItsInput) {
    const struct {
        int input;
        std::array<int, 2> delays_tenths;
    } cases[] = {{4, {1, 600}}, {5, {600, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CycleSettings s;
        s.auxDelay_tenths = c.delays_tenths;
        CycleRig rig(1, s);
        rig.Pulse(c.input);
        EXPECT_EQ(rig.io.Out(5), 0);
        EXPECT_TRUE(WaitFor([&] { return rig.io.Out(5) == 1; }, 10000));
    }
}
