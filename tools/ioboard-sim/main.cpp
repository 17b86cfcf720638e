// ioboard-sim: the monitor's IO board on a pseudo-terminal, optionally with a virtual moulding
// machine behind it. See --help and README.md.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <random>

#include "Scenario.h"
#include "VirtualMachine.h"
#include "io/BoardProtocol.h"

namespace {

// Printed to standard output by --help, which exits with status 0. The defaults quoted here are
// plain text; the values in force come from Scenario and the options main parses, so a change
// there has to be repeated here by hand.
const char kHelp[] =
    "Usage: ioboard-sim [options]\n"
    "\n"
    "Opens a pseudo-terminal, prints its device path as the first line of standard output and\n"
    "behaves as the monitor's IO board on it: it answers status polls with its input word and the\n"
    "outputs it has applied, applies command 1 (set outputs) and answers the auxiliary queries.\n"
    "With a machine it also plays a moulding machine that raises and drops the inputs of real\n"
    "cycles and obeys the interlocks (outputs 1 and 2). It always stops by itself and ends with\n"
    "the line\n"
    "  ioboard-sim: cycles=<n> stalls=<s> interlock_violations=<v> latency_ms_median=<m> "
    "latency_ms_p99=<p>\n"
    "\n"
    "Options (they override the scenario file):\n"
    "  --scenario FILE     JSON scenario (examples in tools/ioboard-sim/*.json)\n"
    "  --machine TYPE      board | standard | two-colour | turntable (default: board)\n"
    "  --semiauto          semi-automatic machine (the operator works the door or start key)\n"
    "  --cycles N          machine cycles to run, then stop (default 10)\n"
    "  --seconds S         stop after S seconds at the latest (default 120)\n"
    "  --inactive-levels W physical output levels when inactive, bit n-1 = output n, as set in\n"
    "                      the monitor (system7); default 0x004 (factory: alarm closed)\n"
    "  --stall-ms MS       give up waiting for an interlock after MS (default 10000)\n"
    "  --pictures-from DIR demo-data folder; with --pictures-to the machine puts the product\n"
    "                      and cavity pictures of every cycle in front of the simulated\n"
    "                      cameras (scenario key pictures.plan says which cycles go wrong)\n"
    "  --pictures-to DIR   the monitor's working directory (cammer15, cammer25)\n"
    "  --link PATH         also make PATH a symbolic link to the device (for deploy.ini "
    "io/device)\n"
    "  --log FILE          CSV log: time_ms,event,inputs,outputs,detail\n"
    "  --control           commands on standard input, one per line: 'inputs W', 'input N 0|1',\n"
    "                      'silence on|off' (no replies in between), 'quit'; end of input also\n"
    "                      quits. With a machine an input set here stays until the machine\n"
    "                      moves it. Output changes are reported on standard output as\n"
    "                      'outputs 0x...', injected faults as 'fault ...'\n"
    "  --start-when FILE   the machine's warm-up starts when FILE exists (instead of at the\n"
    "                      monitor's first command)\n"
    "  --edge-phase MS     every machine edge comes a random 0..MS ms later than its step, so\n"
    "                      edges fall at any phase of the monitor's timers (scenario key\n"
    "                      edge_phase_ms); the summary then ends with edge_phase_ms=<MS>\n"
    "  --seed N            seed of the random phases and injected faults (scenario key seed)\n"
    "  -h, --help          this text\n"
    "\n"
    "With the scenario key alarm_output N a held motion counts as a stall as soon as output N\n"
    "(the monitor's NG alarm) is active, and the operator clears the fault; --stall-ms then\n"
    "only bounds a monitor that holds without an alarm.\n"
    "\n"
    "The machine starts warmup_ms (default 1000) after the first command from the monitor; fault\n"
    "and script times count from that first command as well.\n"
    "Exit status: 0 done (all cycles without stall or violation; board: time or quit),\n"
    "3 the machine stalled, saw a violation or ran out of time, 2 bad usage, 1 no "
    "pseudo-terminal.\n";

// Written by the signal handler and read by the loop in Run. A volatile sig_atomic_t is the kind
// of object a handler may portably set, so the handler does nothing else and all cleanup happens
// after Run returns.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

using Clock = std::chrono::steady_clock;

// Plays the board from a single thread: Run polls the pseudo-terminal and standard input, passes
// commands to HandleCommand and sends replies back through Send (faults), Queue (due times) and
// FlushDue (the write). m_inputs and m_outputs are the words a status reply reports; SetInputs and
// ApplyOutputs keep them within the signal mask and log only real changes. OpenTerminal must
// succeed before Run, and OpenLog and SetStartWhen belong before it too. Times are milliseconds
// since construction, and -1 stands for "not yet".
class Simulator {
  public:
    void SetStartWhen(const QString& path) { m_startWhen = path; }
    // The faults are copied because Send counts them down and CorruptKeepingSum draws from the
    // same generator; the scenario itself stays as loaded. The same seed gives the same sequence
    // of draws, but which reply meets which draw still depends on timing.
    Simulator(const Scenario& s, bool control) : m_scenario(s), m_control(control), m_rng(s.seed) {
        m_faults.assign(s.faults.begin(), s.faults.end());
    }

    bool OpenLog(const QString& path) {
        m_log.setFileName(path);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            return false;
        }
        m_log.write("time_ms,event,inputs,outputs,detail\n");
        return true;
    }

    // On success path names the slave device the monitor opens. On failure error holds the
    // system's message, and the caller must not go on to Run.
    bool OpenTerminal(QString* path, QString* error) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave can be opened only after grantpt and unlockpt, so all three calls come before
        // ptsname is used. O_NOCTTY keeps the terminal from becoming this process's controlling
        // terminal.
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        *path = QString::fromLocal8Bit(ptsname(m_master));
        // Keep one slave descriptor so the master never reads EIO between clients, and make the
        // line raw so nothing is echoed back before the monitor configures it.
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
        if (m_slave < 0) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        termios tio;
        tcgetattr(m_slave, &tio);
        cfmakeraw(&tio);
        cfsetspeed(&tio, B115200);
        tcsetattr(m_slave, TCSANOW, &tio);
        // Non-blocking, so that neither a read nor a write to a client that does not drain its
        // side can hold up the loop, which also has the machine's timing to keep.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    int Run();

  private:
    double Now() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    }
    // Milliseconds since the first handled command, or -1 before it. Fault times are compared with
    // this clock, so a fault at 0 ms or later cannot strike before the monitor has spoken.
    double SessionMs() const { return m_firstCommandMs < 0 ? -1 : Now() - m_firstCommandMs; }
    // The machine's warm-up counts from the monitor's first command, or, with --start-when,
    // from the moment that file appears (a monitor that is still starting up has not yet
    // judged anything, however early its first command came).
    double MachineSessionMs() {
        // Without a start file this is the same clock as SessionMs. With one, Run's warm-up and
        // script times count from the start file, while fault times go on counting from the first
        // command.
        if (m_startWhen.isEmpty()) {
            return SessionMs();
        }
        // Once set, the start time stays: removing the file or a later pause in polling does not
        // stop the machine.
        if (m_machineStartMs < 0) {
            const double now = Now();
            // Run may pass here far more often than the file system needs asking, so the file is
            // looked up at most every 50 ms. The calls in between report "not started".
            if (now - m_startWhenCheckedMs < 50) {
                return -1;
            }
            m_startWhenCheckedMs = now;
            // ... and the monitor polls right now: not while its IO thread is held up.
            if (!QFileInfo::exists(m_startWhen) || m_firstCommandMs < 0 ||
                now - m_lastCommandMs > 200) {
                return -1;
            }
            m_machineStartMs = now;
            Log(QStringLiteral("start"), QStringLiteral("start file seen"));
        }
        return Now() - m_machineStartMs;
    }

    // A fault is reported on standard output under --control even when no log file is open, hence
    // the test of m_log comes second. The line shows the input and output words at the moment of
    // the call, so callers update those before logging. The detail is not quoted, so it must be
    // free of commas to stay one CSV column.
    void Log(const QString& event, const QString& detail = QString()) {
        if (m_control && event == QLatin1String("fault")) {
            std::printf("fault %s\n", qPrintable(detail));
            std::fflush(stdout);
        }
        if (!m_log.isOpen()) {
            return;
        }
        const QString line = QStringLiteral("%1,%2,0x%3,0x%4,%5\n")
                                 .arg(Now(), 0, 'f', 1)
                                 .arg(event)
                                 .arg(m_inputs, 3, 16, QLatin1Char('0'))
                                 .arg(m_outputs, 3, 16, QLatin1Char('0'))
                                 .arg(detail);
        m_log.write(line.toUtf8());
    }

    // Each path that changes the inputs (machine, script, control line, start values) ends here.
    // The log names only the signals that moved: from 0x005 to 0x006 the changed bits are 0x003,
    // which gives "in1=0 in2=1". The cause is appended as it is and brings its own leading space.
    void SetInputs(uint32_t word, const QString& cause) {
        word &= BoardProtocol::kSignalMask;
        if (word == m_inputs) {
            return;
        }
        const uint32_t changed = word ^ m_inputs;
        m_inputs = word;
        QStringList parts;
        for (int n = 1; n <= 10; ++n) {
            if (changed & (1u << (n - 1))) {
                parts << QStringLiteral("in%1=%2").arg(n).arg((word >> (n - 1)) & 1);
            }
        }
        Log(QStringLiteral("input"), parts.join(QLatin1Char(' ')) + cause);
    }

    // An unchanged word returns early, so a monitor that repeats its outputs causes no log line,
    // no call to the machine and no message.
    void ApplyOutputs(uint32_t word) {
        word &= BoardProtocol::kSignalMask;
        if (word == m_outputs) {
            return;
        }
        const uint32_t changed = word ^ m_outputs;
        // Stored before the log and the machine see it: the machine's event sink calls Log, which
        // prints m_outputs.
        m_outputs = word;
        QStringList parts;
        for (int n = 1; n <= 10; ++n) {
            if (changed & (1u << (n - 1))) {
                parts << QStringLiteral("out%1=%2").arg(n).arg((word >> (n - 1)) & 1);
            }
        }
        Log(QStringLiteral("output"), parts.join(QLatin1Char(' ')));
        if (m_machine) {
            m_machine->OnOutputs(Now(), word);
        }
        if (m_control) {
            std::printf("outputs 0x%03x\n", word);
            std::fflush(stdout);
        }
    }

    // Asked once per batch of bytes read from the monitor, so a silence window in which nothing
    // arrives is not logged. Window ends are exclusive: 2000 ms at 5000 covers 5000 up to, but not
    // including, 7000.
    bool Silenced() {
        if (m_controlSilence) {
            return true;
        }
        const double t = SessionMs();
        for (const auto& f : m_faults) {
            if (f.kind == Scenario::Fault::Kind::Silence && t >= f.atMs &&
                t < f.atMs + f.durationMs) {
                // One log line per window instead of one per read; the flag is cleared by the
                // first read outside the windows.
                if (!m_silenceLogged) {
                    m_silenceLogged = true;
                    Log(QStringLiteral("fault"),
                        QStringLiteral("silence %1 ms").arg(f.durationMs, 0, 'f', 0));
                }
                return true;
            }
        }
        m_silenceLogged = false;
        return false;
    }

    // Passes one reply frame to Queue, altered by at most one fault. The list is searched in order
    // and the first fault that is due and has count left takes the frame, so two due faults hit
    // successive replies, not the same one. A drop with count 2 swallows the next two replies.
    void Send(const QByteArray& frame) {
        const double t = SessionMs();
        using K = Scenario::Fault::Kind;
        for (auto& f : m_faults) {
            if (f.kind == K::Silence || f.count <= 0 || t < f.atMs) {
                continue;
            }
            // Only status replies count for this kind, and f.seen moves only when one gets this
            // far. With every = 3 the replies numbered 0, 3 and 6 are hit and those between go on
            // to the next fault in the list.
            if (f.kind == K::Corrupt2 &&
                (uint8_t(frame[1]) != BoardProtocol::kStatusReply || f.seen++ % f.every != 0)) {
                continue;
            }
            --f.count;
            QByteArray bytes = frame;
            switch (f.kind) {
                case K::Drop:
                    Log(QStringLiteral("fault"), QStringLiteral("drop reply"));
                    return;
                case K::Corrupt: {
                    // The byte is XORed with 1 to 255, never 0, so the chosen byte is certain to
                    // differ from the original.
                    const int at = int(m_rng() % unsigned(bytes.size()));
                    bytes[at] = char(bytes[at] ^ char(1 + m_rng() % 255));
                    Log(QStringLiteral("fault"), QStringLiteral("corrupt byte %1").arg(at));
                    Queue(bytes, 0);
                    return;
                }
                case K::Corrupt2:
                    Log(QStringLiteral("fault"), CorruptKeepingSum(&bytes, f));
                    Queue(bytes, 0);
                    return;
                case K::Stray: {
                    // One to three random bytes go in front of an intact frame, in the same chunk,
                    // so the receiver has to find the frame's start again.
                    const int n = 1 + int(m_rng() % 3);
                    QByteArray stray;
                    for (int i = 0; i < n; ++i) {
                        stray.append(char(m_rng() % 256));
                    }
                    Log(QStringLiteral("fault"), QStringLiteral("%1 stray bytes").arg(n));
                    Queue(stray + bytes, 0);
                    return;
                }
                case K::Split: {
                    // The cut lies between 1 and size - 1, so neither piece is empty. The second
                    // piece becomes due gapMs later, and Queue holds back later replies so that
                    // none lands between the two.
                    const int cut = 1 + int(m_rng() % unsigned(bytes.size() - 1));
                    Log(QStringLiteral("fault"), QStringLiteral("split at %1").arg(cut));
                    Queue(bytes.left(cut), 0);
                    Queue(bytes.mid(cut), f.gapMs);
                    return;
                }
                default:
                    break;
            }
        }
        Queue(frame, 0);
    }

    // Two errors in the data bytes of a reply that keep its 8-bit sum: the chosen bit goes one
    // way in one byte and the other way in another data byte whose bit differs. When no other
    // byte differs there, the two bytes move by +2^bit and -2^bit (modulo 256) instead.
    QString CorruptKeepingSum(QByteArray* bytes, const Scenario::Fault& f) {
        // A negative byte or bit in the scenario means a random pick. The data bytes are numbered
        // 0 to 3 and sit at frame positions 2 to 5, which is where the offset of 2 comes from.
        const int first = f.byte >= 0 ? f.byte : int(m_rng() % 4);
        const int bit = f.bit >= 0 ? f.bit : int(m_rng() % 8);
        const uint8_t mask = uint8_t(1u << bit);
        auto at = [&](int dataByte) { return uint8_t((*bytes)[2 + dataByte]); };
        const uint8_t firstBit = at(first) & mask;
        int second = -1;
        // Tries the other three data bytes in turn, wrapping round. With bit 3, 0x08 in the first
        // byte and 0x00 in the next, the pair becomes 0x00 and 0x08: one loses 8, the other gains
        // 8, and the sum stays.
        for (int k = 1; k < 4 && second < 0; ++k) {
            const int candidate = (first + k) % 4;
            if ((at(candidate) & mask) != firstBit) {
                second = candidate;
            }
        }
        if (second >= 0) {
            (*bytes)[2 + first] = char(at(first) ^ mask);
            (*bytes)[2 + second] = char(at(second) ^ mask);
            return QStringLiteral("corrupt2 bit %1 of data bytes %2,%3")
                .arg(bit)
                .arg(first)
                .arg(second);
        }
        // Reached when all four bytes have the same value in that bit, where two flips would move
        // the sum. With bit 3 and 0x08 in both, the bytes become 0x10 and 0x00, which still add up
        // to 0x10. Wrapping modulo 256 does no harm, as the sum has 8 bits as well.
        second = (first + 1) % 4;
        (*bytes)[2 + first] = char(uint8_t(at(first) + mask));
        (*bytes)[2 + second] = char(uint8_t(at(second) - mask));
        return QStringLiteral("corrupt2 +%1/-%1 on data bytes %2,%3")
            .arg(mask)
            .arg(first)
            .arg(second);
    }

    // Nothing is written here; FlushDue sends the bytes once they are due, even when delayMs is 0.
    void Queue(const QByteArray& bytes, double delayMs) {
        const double due = Now() + delayMs;
        // Keep the byte order: a later write never overtakes an earlier one.
        const double last = m_pending.empty() ? 0 : m_pending.back().first;
        // Due times in the queue therefore never decrease. If the rest of a split frame is due at
        // 150, a reply queued at 110 with no delay also waits until 150.
        m_pending.emplace_back(std::max(due, last), bytes);
    }

    // Looking at the front alone is enough because Queue keeps the due times in order.
    void FlushDue() {
        const double now = Now();
        while (!m_pending.empty() && m_pending.front().first <= now) {
            const QByteArray& bytes = m_pending.front().second;
            const ssize_t written = ::write(m_master, bytes.constData(), size_t(bytes.size()));
            // A failed write returns -1 and is logged as such. The chunk leaves the queue either
            // way; nothing is retried.
            if (written < bytes.size()) {
                Log(QStringLiteral("write_short"), QString::number(written));
            }
            m_pending.pop_front();
        }
    }

    // Handles one parsed command. Run does not call it during a silence, so a silenced command
    // neither starts the session clock nor changes outputs, and the silence itself shows up
    // afterwards as a poll_gap when it lasted over a second.
    void HandleCommand(const BoardProtocol::CommandFrame& c) {
        const double now = Now();
        if (m_firstCommandMs < 0) {
            m_firstCommandMs = now;
            Log(QStringLiteral("connected"));
        } else if (now - m_lastCommandMs > 1000) {
            Log(QStringLiteral("poll_gap"),
                QStringLiteral("ms=%1").arg(now - m_lastCommandMs, 0, 'f', 0));
        }
        // Updated only after the gap has been measured against the old value. MachineSessionMs
        // reads it too, to tell whether the monitor is polling right now.
        m_lastCommandMs = now;
        ++m_commands;
        switch (c.command) {
            case BoardProtocol::kSetOutputs:
                ApplyOutputs(c.data);
                break;
            case BoardProtocol::kStatusPoll:
                Send(BoardProtocol::BuildStatusReply(m_inputs, m_outputs));
                break;
            case BoardProtocol::kAuxQuery3:
            case BoardProtocol::kAuxQuery4:
                // One query is answered by four frames, whose data counts up from the number of
                // commands so far. Each goes through Send by itself, so a fault may hit one of the
                // four and leave the others intact.
                for (uint32_t i = 0; i < 4; ++i) {
                    Send(BoardProtocol::BuildAuxReply(c.command, m_commands + i));
                }
                break;
            default:
                Log(QStringLiteral("unknown_command"), QString::number(c.command));
                break;
        }
    }

    // Returns false only for quit. Unknown or malformed commands are reported on standard error
    // and the run goes on.
    bool HandleControlLine(const QString& line) {
        const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        uint32_t word = 0;
        if (w.isEmpty()) {
            return true;
        }
        if (w[0] == QLatin1String("quit")) {
            return false;
        }
        // ParseWord is part of the condition, so a word it rejects falls through to the "unknown
        // command" message and leaves the inputs alone.
        if (w[0] == QLatin1String("inputs") && w.size() == 2 && ParseWord(w[1], &word)) {
            SetInputs(word, QStringLiteral(" (control)"));
        } else if (w[0] == QLatin1String("input") && w.size() == 3) {
            const int n = w[1].toInt();
            // Text that is no number converts to 0 and is ignored here together with signal
            // numbers outside 1 to 10.
            if (n >= 1 && n <= 10) {
                const uint32_t bit = 1u << (n - 1);
                SetInputs(w[2].toInt() ? (m_inputs | bit) : (m_inputs & ~bit),
                          QStringLiteral(" (control)"));
            }
        } else if (w[0] == QLatin1String("silence") && w.size() == 2 &&
                   (w[1] == QLatin1String("on") || w[1] == QLatin1String("off"))) {
            m_controlSilence = w[1] == QLatin1String("on");
            Log(QStringLiteral("fault"), QStringLiteral("silence %1 (control)").arg(w[1]));
        } else {
            std::fprintf(stderr, "ioboard-sim: unknown command: %s\n", qPrintable(line));
        }
        return true;
    }

    QString Summary() const {
        int cycles = 0, stalls = 0, violations = 0;
        std::vector<double> lat;
        if (m_machine) {
            cycles = m_machine->cycles();
            stalls = m_machine->stalls();
            violations = m_machine->violations();
            lat = m_machine->latenciesMs();
        }
        // Stays "na" when no latency was measured, as in board mode, so the summary line has the
        // same fields in every case.
        QString median = QStringLiteral("na"), p99 = QStringLiteral("na");
        if (!lat.empty()) {
            std::sort(lat.begin(), lat.end());
            const size_t n = lat.size();
            // An even count averages the two middle values: 10, 20, 30, 40 gives 25.
            const double med = n % 2 ? lat[n / 2] : (lat[n / 2 - 1] + lat[n / 2]) / 2;
            // Nearest-rank percentile.
            const size_t rank = size_t(std::ceil(0.99 * double(n)));
            median = QString::number(med, 'f', 1);
            p99 = QString::number(lat[std::max<size_t>(rank, 1) - 1], 'f', 1);
        }
        QString line = QStringLiteral(
                           "ioboard-sim: cycles=%1 stalls=%2 interlock_violations=%3 "
                           "latency_ms_median=%4 latency_ms_p99=%5")
                           .arg(cycles)
                           .arg(stalls)
                           .arg(violations)
                           .arg(median, p99);
        if (m_scenario.edgePhaseMs > 0) {
            line += QStringLiteral(" edge_phase_ms=%1").arg(m_scenario.edgePhaseMs, 0, 'f', 0);
        }
        return line;
    }

    Scenario m_scenario;
    bool m_control;
    std::mt19937 m_rng;
    // A working copy: count and seen change as faults are used up.
    std::vector<Scenario::Fault> m_faults;
    QFile m_log;
    int m_master = -1;
    // Held open and not read or written after OpenTerminal; its existence is what matters.
    int m_slave = -1;
    Clock::time_point m_start = Clock::now();
    // -1 until the first command; SessionMs and the start file check depend on that sign.
    double m_firstCommandMs = -1;
    QString m_startWhen;
    double m_machineStartMs = -1;
    // Far enough in the past that the first check of the start file is not put off by the 50 ms
    // limit.
    double m_startWhenCheckedMs = -1000;
    double m_lastCommandMs = 0;
    uint32_t m_commands = 0;
    uint32_t m_inputs = 0;
    uint32_t m_outputs = 0;
    bool m_silenceLogged = false;
    bool m_controlSilence = false;
    // Chunks waiting to be written, each with its due time on the Now() clock, earliest first.
    std::deque<std::pair<double, QByteArray>> m_pending;
    std::unique_ptr<VirtualMachine> m_machine;
};

// Loops until the machine has finished, the time limit is reached, a signal arrives or the control
// input ends. Each pass moves the machine, applies the script, writes what is due and then sleeps
// in poll. Returns the process's exit status for a completed run.
int Simulator::Run() {
    BoardProtocol::CommandParser parser;
    // The board starts with its outputs inactive, so a first command that sets just these levels
    // counts as no change.
    m_outputs = m_scenario.inactiveLevels & BoardProtocol::kSignalMask;
    if (m_scenario.machine != Scenario::Machine::Board) {
        m_machine = std::make_unique<VirtualMachine>(
            m_scenario, [this](const QString& event, const QString& detail) {
                Log(event, detail);
                if (event == QLatin1String("stall") || event == QLatin1String("violation")) {
                    std::fprintf(stderr, "ioboard-sim: %s: %s\n", qPrintable(event),
                                 qPrintable(detail));
                }
            });
        // The resting inputs are set before the first poll can be answered, so the monitor sees a
        // machine at rest and not an all-zero word.
        SetInputs(m_machine->inputs(), QStringLiteral(" (machine at rest)"));
    } else if (m_scenario.initialInputsGiven) {
        SetInputs(m_scenario.initialInputs, QString());
    }
    Log(QStringLiteral("start"), MachineName(m_scenario.machine));

    size_t scriptIndex = 0;
    uint32_t lastMachineInputs = m_machine ? m_machine->inputs() : 0;
    QByteArray stdinBuffer;
    bool stdinOpen = m_control;
    bool quit = false;
    bool timedOut = false;
    char buffer[4096];

    while (!quit && !g_stop) {
        const double now = Now();
        if (now >= m_scenario.maxSeconds * 1000) {
            timedOut = true;
            break;
        }
        const double session = MachineSessionMs();
        // The machine gets the Now() clock, not the session time; the session only decides when it
        // may begin. NextWakeMs is compared with the same clock below.
        if (m_machine && session >= m_scenario.warmupMs) {
            m_machine->Advance(now);
            // Only the machine's own changes: an input set with --control stays until the
            // machine moves that input itself.
            const uint32_t machineInputs = m_machine->inputs();
            // Only the bits the machine itself moved are taken over. With 0x005 on the board, and
            // the machine going from 0x001 to 0x003, the moved bit is 0x002 and the result 0x007:
            // input 3, set by hand, survives.
            if (machineInputs != lastMachineInputs) {
                SetInputs((m_inputs & ~(machineInputs ^ lastMachineInputs)) |
                              (machineInputs & (machineInputs ^ lastMachineInputs)),
                          QString());
                lastMachineInputs = machineInputs;
            }
            if (m_machine->Finished()) {
                break;
            }
        }
        // Entries are taken in list order and the loop stops at the first that is not due, so the
        // script must be sorted by time. Several due at once are each logged, but a poll sees only
        // the last.
        while (session >= 0 && scriptIndex < m_scenario.script.size() &&
               m_scenario.script[scriptIndex].atMs <= session) {
            SetInputs(m_scenario.script[scriptIndex++].inputs, QStringLiteral(" (script)"));
        }
        FlushDue();

        // Sleep until the next thing to do, at most 5 ms.
        double wake = now + 5;
        if (m_machine && session >= 0) {
            wake = std::min(wake, m_machine->NextWakeMs());
        }
        if (!m_pending.empty()) {
            wake = std::min(wake, m_pending.front().first);
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Rounded up, since poll counts whole milliseconds: 0.3 ms left becomes 1 instead of a 0
        // that would spin. A time already past gives 0. The 5 ms cap also bounds how late a signal
        // caught just before poll, the start file or the time limit is noticed.
        const int timeout = std::max(0, int(std::ceil(wake - Now())));
        const int ready = ::poll(fds, stdinOpen ? 2 : 1, timeout);
        if (ready < 0) {
            // Starting the loop again tests g_stop; fds must not be looked at after a failed poll.
            continue;  // interrupted by a signal
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                const bool silenced = Silenced();
                // The parser is fed during a silence too, so it keeps its place in the byte
                // stream; only the commands it yields are thrown away.
                for (const auto& command : parser.Feed(QByteArray(buffer, int(n)))) {
                    if (!silenced) {
                        HandleCommand(command);
                    }
                }
            }
        }
        // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and ends the
        // run.
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                stdinOpen = false;
                quit = true;
            } else {
                stdinBuffer.append(buffer, int(n));
                int nl;
                // A read may end in the middle of a line, so the rest stays in the buffer for the
                // next one. Lines after a quit are not carried out.
                while (!quit && (nl = stdinBuffer.indexOf('\n')) >= 0) {
                    quit = !HandleControlLine(QString::fromUtf8(stdinBuffer.left(nl)));
                    stdinBuffer.remove(0, nl + 1);
                }
            }
        }
    }
    // Sends replies queued in the last pass. A chunk that is not due yet, such as the second half
    // of a split frame, is not waited for.
    FlushDue();
    Log(QStringLiteral("end"), timedOut ? QStringLiteral("time limit") : QString());
    const QString summary = Summary();
    Log(QStringLiteral("summary"), summary);
    m_log.close();
    std::printf("%s\n", qPrintable(summary));
    std::fflush(stdout);

    if (!m_machine) {
        return 0;
    }
    // The cycle count covers the time limit, signals and quit as well: a machine stopped early has
    // fewer cycles than asked for and the status is 3.
    const bool clean = m_machine->cycles() >= m_scenario.cycles && m_machine->stalls() == 0 &&
                       m_machine->violations() == 0;
    return clean ? 0 : 3;
}

// Returns 2, the exit status for bad usage, so that main can report and leave in one statement.
int Usage(const char* message) {
    std::fprintf(stderr, "ioboard-sim: %s\n(see ioboard-sim --help)\n", message);
    return 2;
}

}  // namespace

// Sets things up in a fixed order: options, log, terminal, link, and only then the device path on
// standard output. A script that waits for that first line can therefore use the link at once.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Scenario scenario;
    QString link, logPath, startWhen;
    bool control = false;

    // The scenario file first, so options given with it override it whatever their order.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-h") || args[i] == QLatin1String("--help")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (args[i] == QLatin1String("--scenario")) {
            if (i + 1 >= args.size()) {
                return Usage("--scenario needs a file");
            }
            QString error;
            if (!LoadScenario(args[i + 1], &scenario, &error)) {
                return Usage(qPrintable(error));
            }
        }
    }
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value as an option. Returns false when the option is the last argument.
        auto value = [&](QString* out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            *out = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--scenario")) {
            ++i;
        } else if (a == QLatin1String("--machine")) {
            ok = value(&v) && ParseMachine(v, &scenario.machine);
        } else if (a == QLatin1String("--semiauto")) {
            scenario.semiauto = true;
        } else if (a == QLatin1String("--cycles")) {
            // Text that is no number converts to 0, so the one comparison rejects it along with
            // zero and negative values. The time options below rely on the same.
            ok = value(&v) && (scenario.cycles = v.toInt()) > 0;
        } else if (a == QLatin1String("--seconds")) {
            ok = value(&v) && (scenario.maxSeconds = v.toDouble()) > 0;
        } else if (a == QLatin1String("--inactive-levels")) {
            ok = value(&v) && ParseWord(v, &scenario.inactiveLevels);
        } else if (a == QLatin1String("--stall-ms")) {
            ok = value(&v) && (scenario.stallMs = v.toDouble()) > 0;
        } else if (a == QLatin1String("--pictures-from")) {
            ok = value(&scenario.pictures.from);
        } else if (a == QLatin1String("--pictures-to")) {
            ok = value(&scenario.pictures.to);
        } else if (a == QLatin1String("--link")) {
            ok = value(&link);
        } else if (a == QLatin1String("--log")) {
            ok = value(&logPath);
        } else if (a == QLatin1String("--control")) {
            control = true;
        } else if (a == QLatin1String("--start-when")) {
            ok = value(&startWhen);
        } else if (a == QLatin1String("--edge-phase")) {
            ok = value(&v);
            // Here 0 is a legal value, so the comparison cannot reveal bad text and the
            // conversion's own flag is needed. The seed is read in the same way.
            scenario.edgePhaseMs = ok ? v.toDouble(&ok) : 0;
            ok = ok && scenario.edgePhaseMs >= 0;
        } else if (a == QLatin1String("--seed")) {
            ok = value(&v);
            scenario.seed = ok ? v.toUInt(&ok) : 0;
        } else {
            return Usage(qPrintable(QStringLiteral("unknown option %1").arg(a)));
        }
        if (!ok) {
            return Usage(qPrintable(QStringLiteral("bad value for %1").arg(a)));
        }
    }

    Simulator sim(scenario, control);
    sim.SetStartWhen(startWhen);
    if (!logPath.isEmpty() && !sim.OpenLog(logPath)) {
        std::fprintf(stderr, "ioboard-sim: cannot write %s\n", qPrintable(logPath));
        return 1;
    }
    QString device, error;
    if (!sim.OpenTerminal(&device, &error)) {
        std::fprintf(stderr, "ioboard-sim: no pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    if (!link.isEmpty()) {
        const QByteArray l = QFile::encodeName(link);
        struct stat st;
        // lstat looks at the link itself and not its target, so a link left over from an ended run
        // is found and replaced even when its device is gone. Anything that is not a link is left
        // untouched.
        if (lstat(l.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "ioboard-sim: %s exists and is no link\n", l.constData());
                return 1;
            }
            ::unlink(l.constData());
        }
        if (::symlink(QFile::encodeName(device).constData(), l.constData()) != 0) {
            std::fprintf(stderr, "ioboard-sim: cannot link %s: %s\n", l.constData(),
                         strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(device));
    // Standard output is buffered when it is a pipe; without the flush the reader would wait for
    // the path until the buffer is next emptied.
    std::fflush(stdout);

    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // If the reader of standard output goes away, printing then fails instead of killing the
    // process, so Run still ends normally and the link below is removed.
    signal(SIGPIPE, SIG_IGN);

    const int status = sim.Run();
    if (!link.isEmpty()) {
        ::unlink(QFile::encodeName(link).constData());
    }
    return status;
}
