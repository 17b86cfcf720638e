#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What one run of the simulator does: which machine (or the bare board), how long, its timing,
// how it reacts to a held interlock, and which faults it injects. Read from a small JSON file;
// every key is optional.
struct Scenario {
    enum class Machine { Board, Standard, TwoColour, Turntable };
    enum class OnStall { Stop, Door };

    struct Fault {
        enum class Kind { Corrupt, Stray, Split, Drop, Silence, Corrupt2 };
        Kind kind = Kind::Corrupt;
        double atMs = 0;        // after the first command from the monitor
        int count = 1;          // replies affected (all but silence)
        double durationMs = 0;  // silence only
        double gapMs = 3;       // split only: pause between the two halves
        // corrupt2 only: status replies, one in every `every`; data byte (0..3) and bit (0..7)
        // of the first error, -1 = random.
        int every = 1;
        int byte = -1;
        int bit = -1;
        int seen = 0;  // status replies seen since at_ms (corrupt2)
    };

    struct ScriptStep {
        double atMs = 0;  // after the first command from the monitor
        uint32_t inputs = 0;
    };

    Machine machine = Machine::Board;
    bool semiauto = false;
    int cycles = 10;
    double maxSeconds = 120;
    double warmupMs = 1000;  // from the first command to the first machine step
    // Physical level of each output when inactive (bit n-1 = output n); must match the monitor's
    // inactive levels so the machine reads "active" the way the monitor means it.
    uint32_t inactiveLevels = 0x004;    // factory setting: only the alarm closed when inactive
    std::vector<int> expectHold{1, 2};  // outputs the monitor must have held before a motion
    // A refused motion counts as a stall when the monitor holds it with this output (its NG
    // alarm) active: the operator reacts to the alarm, not to a clock, so a slow judgement on a
    // loaded PC is never taken for an NG. 0: only stallMs makes a stall.
    int alarmOutput = 0;
    // Without the alarm: how long the machine waits for a held interlock before it gives up.
    double stallMs = 10000;
    OnStall onStall = OnStall::Stop;
    int maxStalls = 3;
    double answerWindowMs = 1000;
    // The operator's clearing went unseen (a door opened and closed while the monitor was busy):
    // with no output change this long after it, the operator clears again, at most three times.
    // 0: never.
    double clearRetryMs = 10000;

    struct Timing {
        double closedMs = 1500;  // closed mould: injection, cooling and opening travel
        double ejectAfterMs =
            300;               // from the cycle-start edge to the ejector (or transfer) request
        double ejectMs = 300;  // ejector stroke, mould transfer
        double closeAfterMs = 300;  // to the clamp (turntable: rotation) request
        double closingMs = 300;     // mould closing travel, table rotation
        double doorOpenMs = 800;    // operator with the safety door open
    } timing;

    uint32_t initialInputs = 0;  // board only; machines set their own
    bool initialInputsGiven = false;
    std::vector<ScriptStep> script;  // board only: timed input words
    std::vector<Fault> faults;
    // Pictures in front of the simulated cameras: before the mould opens (turntable: before the
    // station arrives) the product of the cycle, after ejection (two-colour: after the transfer,
    // the other mould's cavity) the cavity; when the operator clears a held
    // interlock, the good picture of that stage. plan[k] names what goes wrong in cycle k + 1:
    // "ok", "short-shot" (product) or "part-left" (cavity); cycles beyond the plan are "ok".
    struct Pictures {
        QString from;  // demo-data folder: camera<n>/{product,short-shot,empty,part-left}.bmp
        QString to;    // the monitor's working directory: cammer<n>5/template0.bmp
        int cameras = 2;
        QStringList plan;
    } pictures;
    unsigned seed = 1;
    // Each machine edge comes up to this much later than its step (uniform, from seed), so the
    // edges fall at any phase of the monitor's own timers. 0: on time.
    double edgePhaseMs = 0;
};

// Reads a scenario file. On failure returns false and explains in *error.
bool LoadScenario(const QString& path, Scenario* scenario, QString* error);
bool ParseMachine(const QString& name, Scenario::Machine* machine);
QString MachineName(Scenario::Machine machine);
// Decimal or 0x-prefixed hexadecimal.
bool ParseWord(const QString& text, uint32_t* word);
