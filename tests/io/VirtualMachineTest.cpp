// The simulated machine's model on a clock of the test's own: however late the monitor answers
// the cycle start or the operator's clearing, only a wrong release is a violation and only a
// held interlock is a stall.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

#include "VirtualMachine.h"

namespace {

constexpr uint32_t kOut1 = 0x001;  // clamp interlock
constexpr uint32_t kOut2 = 0x002;  // ejector interlock
constexpr uint32_t kOut3 = 0x004;  // NG alarm

// What the monitor has made of the inputs so far; it publishes its word on every tick.
struct MonitorState {
    double edgeMs = -1;  // the last rise of input 1 (mould open end)
    int doorCloses = 0;  // rises of input 2 since that edge
};
using Monitor = std::function<uint32_t(double nowMs, const MonitorState& state)>;

struct Outcome {
    int cycles = 0;
    int stalls = 0;
    int violations = 0;
    QStringList events;
};

// Runs a standard machine (all outputs inactive at level 0) against the monitor in 10 ms
// ticks of simulated time.
Outcome RunMachine(Scenario scenario, const Monitor& monitor) {
    scenario.machine = Scenario::Machine::Standard;
    scenario.inactiveLevels = 0;
    Outcome out;
    VirtualMachine machine(scenario,
                           [&](const QString& event, const QString&) { out.events << event; });
    MonitorState state;
    uint32_t inputs = machine.inputs();
    for (double t = 0; t < 600000 && !machine.Finished(); t += 10) {
        machine.Advance(t);
        const uint32_t rose = machine.inputs() & ~inputs;
        inputs = machine.inputs();
        if (rose & 0x1) {
            state = {t, 0};
        }
        state.doorCloses += (rose & 0x2) ? 1 : 0;
        machine.OnOutputs(t, state.edgeMs < 0 ? 0 : monitor(t - state.edgeMs, state));
    }
    EXPECT_TRUE(machine.Finished());
    out.cycles = machine.cycles();
    out.stalls = machine.stalls();
    out.violations = machine.violations();
    return out;
}

}  // namespace

TEST(VirtualMachine, WaitsForTheAnswerToTheCycleStartAndStillCatchesAWrongRelease) {
    const struct {
        const char* name;
        Monitor monitor;
        int violations;
    } cases[] = {
        // Answers 2 s after the edge, long after the ejector request (300 ms): holds both,
        // then releases them after the OK.
        {"slow but right",
         [](double ms, const MonitorState&) {
             return ms < 2000 ? 0 : ms < 2100 ? kOut1 | kOut2 : ms < 2200 ? kOut1 : 0;
         },
         0},
        // Answers as late, but holds only the clamp: the ejector was never held.
        {"late and wrong",
         [](double ms, const MonitorState&) { return ms >= 2000 && ms < 2200 ? kOut1 : 0; }, 2},
        // Never answers: the machine moves at last, unguarded, on both motions of each cycle.
        {"never answers", [](double, const MonitorState&) { return 0u; }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.cycles = 2;
        const Outcome out = RunMachine(s, c.monitor);
        EXPECT_EQ(out.cycles, 2);
        EXPECT_EQ(out.stalls, 0);
        EXPECT_EQ(out.violations, c.violations);
    }
}

// The door opened and closed while the monitor was busy and went unseen: the operator clears
// again, which is no second stall; a monitor that never answers the clearing still stalls.
TEST(VirtualMachine, AnUnseenClearingIsRepeatedNotCountedAsAStall) {
    // Product NG with the alarm; everything is released only after the given door closing.
    auto clearedAfter = [](int closings) -> Monitor {
        return [closings](double ms, const MonitorState& state) {
            if (ms < 100) {
                return kOut1 | kOut2;
            }
            if (state.doorCloses < closings) {
                return kOut1 | kOut2 | kOut3;
            }
            return 0u;  // judged again: product and mould OK
        };
    };
    const struct {
        const char* name;
        int closings;
        int stalls;
        int retries;
    } cases[] = {
        {"first clearing seen", 1, 1, 0},
        {"second clearing seen", 2, 1, 1},
        {"never seen", 100, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.cycles = 1;
        s.alarmOutput = 3;
        s.onStall = Scenario::OnStall::Door;
        s.maxStalls = 2;
        s.stallMs = 30000;
        s.clearRetryMs = 2000;
        const Outcome out = RunMachine(s, clearedAfter(c.closings));
        EXPECT_EQ(out.stalls, c.stalls);
        EXPECT_EQ(out.violations, 0);
        EXPECT_EQ(out.events.count(QStringLiteral("retry")), c.retries);
        EXPECT_EQ(out.events.contains(QStringLiteral("motion")), c.stalls == 1);
    }
}

// With a random edge phase every machine edge comes up to that much later than its step,
// differently from edge to edge, and the same seed brings the same edges again.
TEST(VirtualMachine, EdgePhaseShiftsEachEdgeReproducibly) {
    auto moldOpenRises = [](double phaseMs, unsigned seed) {
        Scenario scenario;
        scenario.machine = Scenario::Machine::Standard;
        scenario.inactiveLevels = 0;
        scenario.cycles = 6;
        scenario.edgePhaseMs = phaseMs;
        scenario.seed = seed;
        VirtualMachine machine(scenario, [](const QString&, const QString&) {});
        std::vector<double> rises;
        uint32_t inputs = machine.inputs();
        double edge = -1;
        for (double t = 0; t < 120000 && !machine.Finished(); t += 1) {
            machine.Advance(t);
            const uint32_t rose = machine.inputs() & ~inputs;
            inputs = machine.inputs();
            if (rose & 0x1) {
                rises.push_back(t);
                edge = t;
            }
            // An obedient monitor: holds both interlocks from the edge, releases after 50 ms.
            const bool held = edge >= 0 && t - edge < 50;
            machine.OnOutputs(t, held ? (kOut1 | kOut2) : 0);
        }
        return rises;
    };
    const std::vector<double> onTime = moldOpenRises(0, 7);
    const std::vector<double> shifted = moldOpenRises(100, 7);
    ASSERT_EQ(onTime.size(), 6u);
    ASSERT_EQ(shifted.size(), onTime.size());
    EXPECT_EQ(moldOpenRises(100, 7), shifted);
    EXPECT_NE(moldOpenRises(100, 8), shifted);
    // The cycle time grows by the shifts of its edges, each within 0..100 ms.
    std::vector<double> gaps;
    for (size_t i = 1; i < shifted.size(); ++i) {
        const double extra = (shifted[i] - shifted[i - 1]) - (onTime[i] - onTime[i - 1]);
        EXPECT_GE(extra, 0);
        EXPECT_LE(extra, 100.0 * 6 + 6);  // at most six edges per standard cycle
        gaps.push_back(extra);
    }
    EXPECT_NE(*std::min_element(gaps.begin(), gaps.end()),
              *std::max_element(gaps.begin(), gaps.end()));
}
