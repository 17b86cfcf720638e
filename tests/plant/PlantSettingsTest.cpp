// The [plant] settings: what is refused, and that the refusal names the key, never the secret.
#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "app/DeploySettings.h"
#include "plant/PlantSettings.h"

namespace {

// One case: a change applied to usable settings and the key that the refusal must name.
struct SettingsCase {
    const char* name;
    std::function<void(PlantSettings&)> change;
    const char* problemKey;  // nullptr: usable
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

// Starting point of the cases, accepted as it stands, so a refusal can be put down to the one
// change made. The machine name also shows that digits, underscore and hyphen are allowed.
PlantSettings Usable() {
    PlantSettings s;
    s.host = QStringLiteral("broker.plant.example");
    s.machine = QStringLiteral("Press_07-B");
    return s;
}

class PlantSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

}  // namespace

TEST_P(PlantSettingsTest, RefusesWhatCannotBeATopicOrAConnection) {
    PlantSettings s = Usable();
    GetParam().change(s);
    const QString problem = s.problem();
    if (!GetParam().problemKey) {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        EXPECT_TRUE(problem.contains(QLatin1String(GetParam().problemKey)))
            << problem.toStdString();
    }
    // Checked for the description too, and in both branches, since a password may appear in usable
    // settings as well as in refused ones.
    EXPECT_FALSE(problem.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(s.describe().contains(QStringLiteral("s3cret")));
}

// The machine name becomes one level of an MQTT topic, where a slash separates levels and # and +
// are wildcards; the prefix may span several levels but none may be empty. Ports 0 and 70000 lie
// on either side of the usable range 1 to 65535. The login case and the one with a password but no
// user carry the secret that the test looks for.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantSettingsTest,
    ::testing::Values(
        SettingsCase{"usable", [](PlantSettings&) {}, nullptr},
        SettingsCase{"login",
                     [](PlantSettings& s) {
                         s.user = QStringLiteral("mm");
                         s.password = QStringLiteral("s3cret");
                     },
                     nullptr},
        SettingsCase{"address and nested prefix",
                     [](PlantSettings& s) {
                         // A numeric address is accepted as host, and a slash, refused in the
                         // machine name, is allowed in the prefix.
                         s.host = QStringLiteral("127.0.0.1");
                         s.prefix = QStringLiteral("site-2/moulding");
                     },
                     nullptr},
        SettingsCase{"machine with slash",
                     [](PlantSettings& s) { s.machine = QStringLiteral("hall/7"); },
                     "plant/machine"},
        SettingsCase{"machine with hash",
                     [](PlantSettings& s) { s.machine = QStringLiteral("M#1"); }, "plant/machine"},
        SettingsCase{"machine with plus",
                     [](PlantSettings& s) { s.machine = QStringLiteral("M+1"); }, "plant/machine"},
        SettingsCase{"machine with blank",
                     [](PlantSettings& s) { s.machine = QStringLiteral("M 1"); }, "plant/machine"},
        SettingsCase{"machine empty", [](PlantSettings& s) { s.machine.clear(); }, "plant/machine"},
        SettingsCase{"machine too long",
                     [](PlantSettings& s) { s.machine = QString(65, QLatin1Char('m')); },
                     "plant/machine"},
        SettingsCase{"prefix with wildcard",
                     [](PlantSettings& s) { s.prefix = QStringLiteral("mm/#"); }, "plant/prefix"},
        SettingsCase{"prefix with empty level",
                     [](PlantSettings& s) { s.prefix = QStringLiteral("mm//x"); }, "plant/prefix"},
        SettingsCase{"missing CA file",
                     [](PlantSettings& s) { s.ca = QStringLiteral("/nonexistent/ca.crt"); },
                     "plant/ca"},
        SettingsCase{"port zero", [](PlantSettings& s) { s.port = 0; }, "plant/port"},
        SettingsCase{"port too high", [](PlantSettings& s) { s.port = 70000; }, "plant/port"},
        SettingsCase{"host with blank",
                     [](PlantSettings& s) { s.host = QStringLiteral("broker plant"); },
                     "plant/host"},
        SettingsCase{"host that never resolves",
                     [](PlantSettings& s) { s.host = QStringLiteral("broker.invalid"); },
                     "plant/host"},
        SettingsCase{"password without user",
                     [](PlantSettings& s) { s.password = QStringLiteral("s3cret"); },
                     "plant/password"},
        SettingsCase{"outbox limit zero", [](PlantSettings& s) { s.outboxLimit = 0; },
                     "plant/outbox_limit"}));

TEST(PlantSettingsFile, ReadsTheKeysAndTheirDefaults) {
    QTemporaryFile ini;
    ASSERT_TRUE(ini.open());
    // Port, prefix and outbox limit are left out on purpose, so the values checked for them are
    // the defaults.
    ini.write("[plant]\nhost=10.1.2.3\nmachine=P7\nuser=mm\npassword=s3cret\n");
    // Closing flushes the text to disk before it is loaded by name; the temporary file itself
    // stays until the object is destroyed.
    ini.close();
    DeploySettings::Load(ini.fileName());
    const PlantSettings s = PlantSettings::fromDeploySettings();
    EXPECT_TRUE(s.enabled());
    EXPECT_EQ(s.host, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(s.port, 1883);
    EXPECT_EQ(s.prefix, QStringLiteral("mouldmonitor"));
    EXPECT_EQ(s.outboxLimit, 100000);
    EXPECT_EQ(s.password, QStringLiteral("s3cret"));
    EXPECT_EQ(s.topic(QStringLiteral("status")), QStringLiteral("mouldmonitor/P7/status"));
    EXPECT_TRUE(s.problem().isEmpty());

    ASSERT_TRUE(ini.open());
    // Empties the file first, otherwise the tail of the longer first text would remain behind the
    // new one.
    ini.resize(0);
    ini.write("[plant]\nhost=\nport=abc\n");
    ini.close();
    DeploySettings::Load(ini.fileName());
    const PlantSettings off = PlantSettings::fromDeploySettings();
    // An empty host switches the link off, as opposed to a host that is refused.
    EXPECT_FALSE(off.enabled());
    EXPECT_EQ(off.port, -1);  // not a number: refused, not taken as the default
    // The loaded settings are shared by the whole process, so they are moved off this temporary
    // file before another test runs.
    DeploySettings::Load(QStringLiteral("/nonexistent/deploy.ini"));
}
