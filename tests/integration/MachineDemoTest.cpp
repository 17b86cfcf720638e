// End to end: scripts/demo runs the monitor in a temporary working directory against ioboard-sim
// playing a two-sided machine, with a fault planned on each side. The machine must never move
// unjudged, and every NG must hold its interlock until the operator cleared it.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/TestSupport.h"

namespace {

struct CsvRow {
    QString event;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    QString detail;
};

QList<CsvRow> ReadCsv(const QString& path) {
    QList<CsvRow> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return rows;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 5 || f[0] == "time_ms") {
            continue;
        }
        rows.append({QString::fromLatin1(f[1]), f[2].mid(2).toUInt(nullptr, 16),
                     f[3].mid(2).toUInt(nullptr, 16), QString::fromLatin1(f[4])});
    }
    return rows;
}

// Physical output levels when inactive, as the demo's factory parameters set them.
constexpr uint32_t kInactiveLevels = 0x004;

bool Active(uint32_t outputs, int output) {
    return (((outputs ^ kInactiveLevels) >> (output - 1)) & 1) != 0;
}

struct MachineCase {
    const char* machine;
    // Cycle -> the detection (D1, D2 left, D3, D4 right) its planned fault makes NG.
    QMap<int, QString> ngDetection;
};

void PrintTo(const MachineCase& c, std::ostream* os) {
    *os << c.machine;
}

class MachineDemoTest : public ::testing::TestWithParam<MachineCase> {};

}  // namespace

TEST_P(MachineDemoTest, EveryNgOnEitherSideHoldsTheMachineUntilCleared) {
    const MachineCase& c = GetParam();
    const int cycles = 4;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("demo"));
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    demo.setProcessEnvironment(env);
    // --seconds only bounds a hung run; the cycles end it long before.
    demo.start(SourcePath(QStringLiteral("scripts/demo")),
               {QStringLiteral("--machine"), QLatin1String(c.machine), QStringLiteral("--cycles"),
                QString::number(cycles), QStringLiteral("--seconds"), QStringLiteral("400"),
                QStringLiteral("--dir"), dir, QStringLiteral("--build-dir"),
                QStringLiteral(MM_BINARY_DIR)});
    ASSERT_TRUE(demo.waitForStarted(30000));
    if (!demo.waitForFinished(480000)) {
        demo.terminate();
        demo.waitForFinished(30000);
        FAIL() << "demo did not end";
    }
    const QString out = QString::fromLocal8Bit(demo.readAll());
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << out.toStdString();
    // One stall per planned fault (the hold), none elsewhere, nothing let through.
    const QString summary =
        QStringLiteral("ioboard-sim: cycles=%1 stalls=%2 interlock_violations=0 ")
            .arg(cycles)
            .arg(c.ngDetection.size());
    EXPECT_TRUE(out.contains(summary)) << out.toStdString();

    // The monitor's record of each cycle: the planned detection NG, then OK after the
    // clearing; every other pass OK.
    const QRegularExpression line(
        QStringLiteral("demo: cycle n=(\\d+) verdicts=(\\S+) alarms_cleared=(\\d+)"));
    int cyclesSeen = 0;
    for (auto m = line.globalMatch(out); m.hasNext();) {
        const QRegularExpressionMatch match = m.next();
        const int n = match.captured(1).toInt();
        const QStringList verdicts = match.captured(2).split(QLatin1Char(','));
        ++cyclesSeen;
        // Output 1 is released only by a mould OK: every cycle, a cleared product NG included,
        // ends with its mould stage (D2 left, D4 right) judged OK.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^D[24]:OK$")).match(verdicts.last()).hasMatch())
            << "cycle " << n << ": " << match.captured(2).toStdString();
        const QStringList ngs = verdicts.filter(QStringLiteral(":NG"));
        if (!c.ngDetection.contains(n)) {
            EXPECT_TRUE(ngs.isEmpty()) << "cycle " << n << ": " << match.captured(2).toStdString();
            continue;
        }
        const QString d = c.ngDetection.value(n);
        const QString ng = d + QStringLiteral(":NG");
        const QString ok = d + QStringLiteral(":OK");
        EXPECT_EQ(ngs, QStringList{ng}) << "cycle " << n;
        EXPECT_GT(verdicts.indexOf(ok), verdicts.indexOf(ng)) << "cycle " << n;
        EXPECT_EQ(match.captured(3).toInt(), 1) << "cycle " << n;
    }
    EXPECT_GE(cyclesSeen, cycles);

    // The machine's log: at every stall the guarding output is active and stays active
    // until the operator's clearing input (door closed, turntable reset key: input 2
    // rising); the held motion follows only after that.
    const QList<CsvRow> rows = ReadCsv(dir + QStringLiteral("/ioboard-sim.csv"));
    ASSERT_FALSE(rows.isEmpty());
    const QRegularExpression stallText(QStringLiteral("^(\\S+) held by output (\\d+)"));
    int stalls = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QRegularExpressionMatch stall = stallText.match(rows[i].detail);
        if (rows[i].event != QLatin1String("stall") || !stall.hasMatch()) {
            continue;
        }
        ++stalls;
        const QString motion = stall.captured(1);
        const int output = stall.captured(2).toInt();
        EXPECT_TRUE(Active(rows[i].outputs, output)) << "stall " << stalls;
        int k = i + 1;
        bool cleared = false;
        for (; k < rows.size() && rows[k].event != QLatin1String("motion"); ++k) {
            if (!cleared) {
                EXPECT_TRUE(Active(rows[k].outputs, output))
                    << "stall " << stalls << ": output " << output << " released at row " << k
                    << " before the operator cleared the fault";
            }
            const bool input2Rose = rows[k].event == QLatin1String("input") &&
                                    rows[k].detail.contains(QStringLiteral("in2=1"));
            cleared = cleared || input2Rose;
        }
        EXPECT_TRUE(cleared) << "stall " << stalls;
        ASSERT_LT(k, rows.size()) << "stall " << stalls << ": the held motion never came";
        EXPECT_EQ(rows[k].detail, motion) << "stall " << stalls;
    }
    EXPECT_EQ(stalls, c.ngDetection.size());
}

INSTANTIATE_TEST_SUITE_P(
    TwoSided, MachineDemoTest,
    ::testing::Values(
        // Two-colour: the product of the mould in front, after the transfer the other cavity.
        MachineCase{"two-colour", {{2, "D3"}, {3, "D4"}, {4, "D2"}}},
        // Turntable: both detections of the station that arrived, left and right alternately.
        MachineCase{"turntable", {{2, "D3"}, {3, "D2"}, {4, "D4"}}}),
    [](const ::testing::TestParamInfo<MachineCase>& info) {
        return QString::fromLatin1(info.param.machine).remove(QLatin1Char('-')).toStdString();
    });
