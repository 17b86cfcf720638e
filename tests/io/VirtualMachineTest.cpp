// The simulated machine's model on a clock of the test's own: however late the monitor answers
// the cycle start or the operator's clearing, only a wrong release is a violation and only a
// held interlock is a stall.
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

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
