#include <gtest/gtest.h>

#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/DeploySettings.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "camera/CameraSetup.h"
#include "camera/FakeCamera.h"
#include "camera/simulate/SimulatedCamera.h"
#include "params/ParamStore.h"
#include "support/TestSupport.h"

namespace {

using Devices = QList<QByteArray>;

// A registry whose families are fakes on the stand-in bus, under the real family identifiers.
class Discovery : public ::testing::Test {
  protected:
    // The bus is reached through a static call, so devices and open failures set by an earlier
    // test would otherwise still be there.
    void SetUp() override { StandInBus::resetAll(); }
    // Runs even when an ASSERT has left the test early, so a test that switched the unattended
    // setting off cannot leave it off for the next one.
    void TearDown() override {
        StandInBus::resetAll();
        SetCameraRecordSink({});
        DeploySettings::Set(QStringLiteral("General/unattended"), true);
    }

    // Families with their devices, in any order; every discovery-order family is registered.
    std::unique_ptr<CameraSetup> MakeSetup(const QMap<QString, Devices>& devices) {
        // The loop walks the discovery order, not the map, so the order of the map's keys has no
        // influence. A family identifier in the map that is not in the discovery order would be
        // dropped without a message.
        auto registry = std::make_unique<CameraRegistry>();
        for (const QString& id : CameraRegistry::DiscoveryOrder()) {
            // A family missing from the map yields an empty list here: it gets no device but is
            // still registered below.
            for (const QByteArray& serial : devices.value(id)) {
                StandInBus::Device d;
                d.serial = serial;
                d.width = 64;
                d.height = 48;
                StandInBus::forFamily(id).addDevice(d);
            }
            // The factory keeps its own copy of the identifier, because the loop reference is gone
            // by the time a camera is made. It also holds the fixture pointer to reach m_log, so
            // the setup must not create cameras after the fixture is destroyed.
            registry->registerFamily(
                id, [id, this] { return std::make_unique<FakeCamera>(id, kCameraVisible, m_log); });
        }
        // The fallback case further down expects two cameras of this family when no real one
        // opens, so it is registered whatever devices were asked for.
        registry->registerFamily(QString::fromLatin1(kSimulatedCameraId),
                                 [] { return std::make_unique<SimulatedCamera>(); });
        // The setup takes over the registry; from here on the tests reach it through
        // setup->registry().
        return std::make_unique<CameraSetup>(std::move(registry));
    }

    // Fills up to eight positions with "0", the text of an unbound slot. One serial therefore
    // gives that serial followed by seven "0" entries; a list longer than eight would pass through
    // uncut.
    static QStringList Slots(std::initializer_list<const char*> bound) {
        QStringList texts;
        for (const char* s : bound) {
            texts << QString::fromLatin1(s);
        }
        while (texts.size() < 8) {
            texts << QStringLiteral("0");
        }
        return texts;
    }

    // Copies each serial up to its terminating zero, so the bytes behind it in the device record
    // play no part in the comparisons.
    static QList<QByteArray> Serials(const QList<CameraDeviceInfo>& devices) {
        QList<QByteArray> serials;
        for (const auto& d : devices) {
            serials << QByteArray(d.serial);
        }
        return serials;
    }

    std::shared_ptr<QStringList> m_log = std::make_shared<QStringList>();
};

// These constants are declared in the order in which discovery is expected to list the families,
// as the second ordering case below shows.
const QString kHikIR = QString::fromLatin1(kHikIRCameraId);
const QString kFotric = QString::fromLatin1(kFotricCameraId);
const QString kHik = QString::fromLatin1(kHikCameraId);
const QString kMind = QString::fromLatin1(kMindCameraId);
const QString kDvp = QString::fromLatin1(kDo3thinkCameraId);

// Gives a fixed answer and keeps the text of each question, so a test can tell "not asked" from
// "asked and answered no".
class RecordingPrompt : public CameraPromptUi {
  public:
    explicit RecordingPrompt(bool answer) : m_answer(answer) {}
    bool confirm(const QString& text) override {
        asked << text;
        return m_answer;
    }
    QStringList asked;

  private:
    bool m_answer;
};

}  // namespace

// Serials found in a slot come first, in slot order; the others follow by family and, within a
// family, in bus order. In the first case SN-POS1-0001 leads although its family comes after the
// one of SN-POS2-0001, because it sits in slot 0, and SN-FREE-0001 has no slot and goes last.
TEST_F(Discovery, DevicesAreOrderedByFamilyThenBySerialSlots) {
    struct Case {
        const char* name;
        QMap<QString, Devices> devices;
        QStringList slotTexts;
        Devices expected;
    } cases[] = {
        {"bound to positions 2 and 1 plus one unbound",
         {{kHik, {"SN-POS2-0001"}}, {kMind, {"SN-FREE-0001", "SN-POS1-0001"}}},
         Slots({"SN-POS1-0001", "SN-POS2-0001"}),
         {"SN-POS1-0001", "SN-POS2-0001", "SN-FREE-0001"}},
        {"unbound devices keep family order",
         {{kDvp, {"D1"}},
          {kMind, {"M1", "M2"}},
          {kHik, {"H1"}},
          {kFotric, {"F1"}},
          {kHikIR, {"I1", "I2"}}},
         Slots({}),
         {"I1", "I2", "F1", "H1", "M1", "M2", "D1"}},
        {"binding to a late slot",
         {{kDvp, {"SN-DVP-00001"}}, {kMind, {"M1"}}},
         Slots({"0", "0", "0", "0", "0", "0", "0", "SN-DVP-00001"}),
         {"SN-DVP-00001", "M1"}},
        {"a bound serial that is gone is skipped",
         {{kMind, {"M1"}}},
         Slots({"SN-GONE-0001"}),
         {"M1"}},
    };
    for (const auto& c : cases) {
        // The cases reuse the same families, so without this reset the devices of one case would
        // add to those of the next.
        StandInBus::resetAll();
        auto setup = MakeSetup(c.devices);
        setup->discoverCameras(c.slotTexts);
        EXPECT_EQ(Serials(setup->deviceList()), c.expected) << c.name;
        // Every family is entered, with or without devices.
        for (const QString& id : CameraRegistry::DiscoveryOrder()) {
            EXPECT_NE(setup->registry().prototype(id), nullptr)
                << c.name << " " << id.toStdString();
        }
    }
}

// A stored serial must match neither its own prefix nor a longer text that begins with it;
// otherwise a slot could pick up the wrong device.
TEST_F(Discovery, SerialsMatchByteForByte) {
    CameraDeviceInfo info;
    info.setSerial("SN-123456789");
    EXPECT_TRUE(info.serialEquals("SN-123456789"));
    EXPECT_FALSE(info.serialEquals("SN-12345678"));
    EXPECT_FALSE(info.serialEquals("SN-1234567890"));
    info.setSerial(QByteArray(80, 'x'));  // cut to 63 bytes
    EXPECT_EQ(qstrlen(info.serial), 63u);
    // The stored 63 bytes differ from the 80 that were passed in, so an overlong serial does not
    // match even its own source.
    EXPECT_FALSE(info.serialEquals(QByteArray(80, 'x')));
}

// The two bound serials lead and the rest follow in bus order, so position 7 holds SN-NINE-0008
// and the ninth device gets no camera.
TEST_F(Discovery, NineDevicesGiveEightCamerasAndTheCountQuestion) {
    Devices nine;
    for (int k = 1; k <= 9; ++k) {
        nine << QByteArray("SN-NINE-000") + QByteArray::number(k);
    }
    auto setup = MakeSetup({{kMind, nine}});
    setup->discoverCameras(Slots({"SN-NINE-0001", "SN-NINE-0002"}));
    auto cameras = setup->createCameras(false);
    ASSERT_EQ(cameras.size(), 8u);
    EXPECT_EQ(cameras[7]->serialNumber(), QStringLiteral("SN-NINE-0008"));
    EXPECT_FALSE(setup->simulationMode());

    // Eight bound serials against nine devices found: the question comes, answered in person.
    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    RecordingPrompt yes(true);
    QList<bool> cleared;
    int closed = 0;
    SystemCommands::ClearRecorded();
    // The reboot is expected in the recorded commands as soon as startupPrompts returns, so no
    // delay may be left in between.
    setup->rebootDelayMs = 0;
    // The number of bound serials is passed in rather than taken from the slots: discovery above
    // bound two, this call says eight. A yes clears the binding, closes once and asks for a
    // reboot.
    EXPECT_TRUE(setup->startupPrompts(
        8, &yes, [&](bool clear) { cleared << clear; }, [&] { ++closed; }));
    EXPECT_EQ(yes.asked, QStringList{UiText(360)});
    EXPECT_EQ(cleared, QList<bool>{true});
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(SystemCommands::Recorded(), QStringList{QStringLiteral("reboot")});

    // Nine bound serials: no question.
    RecordingPrompt again(true);
    // Nine bound against nine found is no mismatch. The close callback can be left empty here
    // because no question leads to it.
    EXPECT_FALSE(setup->startupPrompts(9, &again, [](bool) {}, {}));
    EXPECT_TRUE(again.asked.isEmpty());
    // Nothing bound: no question either.
    EXPECT_FALSE(setup->startupPrompts(0, &again, [](bool) {}, {}));
    EXPECT_TRUE(again.asked.isEmpty());
}

TEST_F(Discovery, UnattendedQuestionsAreAnsweredNo) {
    auto setup = MakeSetup({{kMind, {"SN-ONLY-0001"}}});
    setup->discoverCameras(Slots({"SN-ONLY-0001", "SN-GONE-0002"}));
    const auto cameras = setup->createCameras(false);
    ASSERT_EQ(cameras.size(), 2u);
    // A bound device that was not found still takes up an entry, as a null pointer, so code
    // walking the list has to test each camera.
    EXPECT_EQ(cameras[1], nullptr);
    DeploySettings::Set(QStringLiteral("General/unattended"), true);
    // The prompt would say yes on purpose: if the unattended setting did not suppress the
    // question, both the asked text and the saved flag would show it.
    RecordingPrompt yes(true);
    bool saved = false;
    SystemCommands::ClearRecorded();
    EXPECT_FALSE(setup->startupPrompts(2, &yes, [&](bool) { saved = true; }, {}));
    EXPECT_TRUE(yes.asked.isEmpty());
    EXPECT_FALSE(saved);
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());
}

// A bound camera that is missing or fails to open leaves its position empty: every other camera
// keeps the position whose regions and templates were taught on it. Without a binding there is
// no position to keep, and the cameras that open follow one another.
TEST_F(Discovery, CamerasKeepTheirBoundPositions) {
    // In "bound and unbound" the device order is 2, 3, 1: camera 2 fails and leaves position 0
    // empty, 3 stays at position 1, and the unbound 1 follows. In "unbound" the same failure
    // leaves no gap, so 3 moves up behind 1.
    struct Case {
        const char* name;
        QStringList slotTexts;
        Devices expected;  // "" = empty position
    } cases[] = {
        {"bound, the second fails to open",
         Slots({"SN-HIK-00001", "SN-HIK-00002", "SN-HIK-00003"}),
         {"SN-HIK-00001", "", "SN-HIK-00003"}},
        {"bound, the first is not found",
         Slots({"SN-GONE-0001", "SN-HIK-00001", "SN-HIK-00003"}),
         {"", "SN-HIK-00001", "SN-HIK-00003"}},
        {"bound and unbound",
         Slots({"SN-HIK-00002", "SN-HIK-00003"}),
         {"", "SN-HIK-00003", "SN-HIK-00001"}},
        {"unbound", Slots({}), {"SN-HIK-00001", "SN-HIK-00003"}},
    };
    for (const auto& c : cases) {
        StandInBus::resetAll();
        auto setup = MakeSetup({{kHik, {"SN-HIK-00001", "SN-HIK-00002", "SN-HIK-00003"}}});
        // Has to be set before createCameras, where the failure is expected to show as an empty or
        // closed-up position.
        StandInBus::forFamily(kHik).setOpenFails("SN-HIK-00002", true);
        setup->discoverCameras(c.slotTexts);
        const auto cameras = setup->createCameras(true, false);
        Devices got;
        for (const auto& camera : cameras) {
            // A null camera is noted as an empty byte array, which compares equal to the "" that
            // marks an empty position in the table.
            got << (camera ? camera->serialNumber().toLatin1() : QByteArray());
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_FALSE(setup->simulationMode()) << c.name;
        // An empty position keeps its serial for the next binding that is saved.
        for (int k = 0; k < c.expected.size(); ++k) {
            if (c.expected[k].isEmpty()) {
                // In the second case position 0 still reports SN-GONE-0001, so saving the binding
                // again would not lose the absent camera.
                EXPECT_EQ(setup->boundSerial(k), c.slotTexts[k]) << c.name;
            }
        }
    }
    // The created camera keeps its record.
    StandInBus::resetAll();
    auto setup = MakeSetup({{kHik, {"H1", "H2", "H3"}}});
    setup->discoverCameras(Slots({}));
    auto cameras = setup->createCameras(true);
    ASSERT_EQ(cameras.size(), 3u);
    // Indexes count from zero, so the third device carries 2.
    EXPECT_EQ(cameras[2]->deviceInfo().index, 2);
    EXPECT_EQ(cameras[2]->deviceInfo().typeId, kHik);
    // Unknown families give no camera.
    CameraDeviceInfo stranger;
    stranger.typeId = QStringLiteral("nosuchcamera_IID");
    EXPECT_EQ(setup->createCamera(stranger, false), nullptr);
}

// One bound camera that fails to open does not give a list with one empty position: when no camera
// at all opens, two simulated ones take over. They also replace the found device in the device
// list, which then has two entries.
TEST_F(Discovery, NoCameraMeansTwoSimulatedCamerasAndTheBindingQuestion) {
    auto setup = MakeSetup({{kMind, {"SN-BROKEN-01"}}});
    StandInBus::forFamily(kMind).setOpenFails("SN-BROKEN-01", true);
    setup->discoverCameras(Slots({"SN-BROKEN-01"}));
    auto cameras = setup->createCameras(false);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_TRUE(setup->simulationMode());
    EXPECT_EQ(cameras[0]->typeId(), QString::fromLatin1(kSimulatedCameraId));
    EXPECT_EQ(cameras[1]->deviceInfo().index, 1);
    EXPECT_EQ(cameras[0]->cameraType(), kCameraSimulated);
    EXPECT_EQ(setup->deviceList().size(), 2);
    EXPECT_NE(setup->registry().prototype(QString::fromLatin1(kSimulatedCameraId)), nullptr);

    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    RecordingPrompt yes(true);
    QList<bool> cleared;
    SystemCommands::ClearRecorded();
    EXPECT_TRUE(setup->startupPrompts(1, &yes, [&](bool clear) { cleared << clear; }, {}));
    // In simulation mode a different question is put than for a count mismatch: text 134 here,
    // text 360 there.
    EXPECT_EQ(yes.asked, QStringList{UiText(134)});
    EXPECT_EQ(cleared, QList<bool>{true});
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());  // no reboot in simulation mode
    RecordingPrompt no(false);
    // The yes answer above left an entry, which would hide whether the no answer calls back.
    cleared.clear();
    EXPECT_FALSE(setup->startupPrompts(1, &no, [&](bool clear) { cleared << clear; }, {}));
    EXPECT_TRUE(cleared.isEmpty());
}

// SHORT123 lies in slot 0 and is first on the bus, yet the longer serial from slot 1 comes out
// ahead, because the eight-character text counts as unbound while the twelve-character one is
// bound.
TEST_F(Discovery, ShortStoredSerialsAreNotBound) {
    TempWorkDir dir;
    {
        // The handle and the query live in their own block: Qt requires both to be gone before
        // removeDatabase, or it warns that the connection is still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sn-seed"));
        db.setDatabaseName(dir.filePath(QStringLiteral("SN.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table sysparam(name text, value text)")));
        const char* values[] = {"SHORT123", "SN-LONG-0001", "0", "0", "0", "0", "0", "0"};
        for (int n = 0; n < 8; ++n) {
            q.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
            // Stored names count from serialNB0 to serialNB7, while the record texts number the
            // cameras from 1.
            q.addBindValue(QStringLiteral("serialNB%1").arg(n));
            q.addBindValue(QString::fromLatin1(values[n]));
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sn-seed"));
    ASSERT_TRUE(OpenSerialDatabase());
    const SerialNumbers serials = LoadSerialNumbers();
    CloseSerialDatabase();
    EXPECT_EQ(CountBoundSerials(serials), 1);

    auto setup = MakeSetup({{kMind, {"SHORT123", "SN-LONG-0001"}}});
    setup->discoverCameras(serials);
    EXPECT_EQ(Serials(setup->deviceList()), (Devices{"SN-LONG-0001", "SHORT123"}));
}

// The order list gives, for each camera, the slot it goes to. With {5, 0} the first serial lands
// in slot 5 and the second in slot 0. The records cover only as many leading slots as there are
// serials, so camera 2 is recorded as 0 and slot 5 is not mentioned. An empty order keeps camera k
// in slot k, and clearing writes "0" everywhere whatever serials are passed.
TEST(SerialBinding, SlotsFollowTheCameraOrderAndAreRecorded) {
    struct Case {
        bool clear;
        QVector<int> order;
        QStringList expectedSlots;
        QStringList expectedRecords;
    } cases[] = {
        {false,
         {},
         {"SN-AAAA-0001", "SN-BBBB-0002", "0", "0", "0", "0", "0", "0"},
         {"保存相机1的序列号：SN-AAAA-0001", "保存相机2的序列号：SN-BBBB-0002"}},
        {false,
         {1, 0},
         {"SN-BBBB-0002", "SN-AAAA-0001", "0", "0", "0", "0", "0", "0"},
         {"保存相机1的序列号：SN-BBBB-0002", "保存相机2的序列号：SN-AAAA-0001"}},
        {false,
         {5, 0},
         {"SN-BBBB-0002", "0", "0", "0", "0", "SN-AAAA-0001", "0", "0"},
         {"保存相机1的序列号：SN-BBBB-0002", "保存相机2的序列号：0"}},
        {true,
         {},
         {"0", "0", "0", "0", "0", "0", "0", "0"},
         {"保存相机1的序列号：0", "保存相机2的序列号：0"}},
    };
    for (const auto& c : cases) {
        QStringList written;
        // Starts each slot as a null string, which differs from "0", so a slot that is never
        // written fails the comparison: unbound slots must be written too.
        for (int n = 0; n < 8; ++n) {
            written << QString();
        }
        QStringList records;
        SetCameraRecordSink([&records](const QString& text) { records << text; });
        // The writer passed here keeps the slots in memory, so no database is needed; the next
        // test leaves it out and goes through SN.db.
        saveSerialBinding(c.clear, {"SN-AAAA-0001", "SN-BBBB-0002"}, c.order,
                          [&written](int n, const QString& text) {
                              written[n] = text;
                              return true;
                          });
        EXPECT_EQ(written, c.expectedSlots);
        EXPECT_EQ(records, c.expectedRecords);
    }
    // The last sink refers to a list that ended with the loop body, so it has to go before
    // anything else records.
    SetCameraRecordSink({});
    // Minus one means that no choice repeats; in {2, 1, 2, 1} the first repeat is the second 2, at
    // index 2.
    EXPECT_EQ(FirstRepeatedChoice({0, 1, 2}), -1);
    EXPECT_EQ(FirstRepeatedChoice({2, 1, 2, 1}), 2);
}

TEST(SerialBinding, WritesSnDatabaseWithBoundValues) {
    TempWorkDir dir;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sn-seed"));
        db.setDatabaseName(dir.filePath(QStringLiteral("SN.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table sysparam(name text, value text)")));
        for (int n = 0; n < 8; ++n) {
            ASSERT_TRUE(
                q.exec(QStringLiteral("insert into sysparam values('serialNB%1', '0')").arg(n)));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sn-seed"));
    ASSERT_TRUE(OpenSerialDatabase());
    // The apostrophe would end a string literal if the serial were pasted into the SQL text, so it
    // comes back whole only when passed as a value.
    const QString quoted = QStringLiteral("SN-QUOTE'S-01");
    saveSerialBinding(false, {quoted}, {});
    const SerialNumbers serials = LoadSerialNumbers();
    CloseSerialDatabase();
    EXPECT_EQ(serials[0], quoted);
    EXPECT_EQ(serials[1], QStringLiteral("0"));
}

TEST(CameraTypes, MetaTypeAndKinds) {
    RegisterCameraMetaTypes();
    // Looking a type up by name works at run time only once it has been registered, hence the call
    // above.
    EXPECT_NE(QMetaType::type("CAMERA_TYPE"), static_cast<int>(QMetaType::UnknownType));
    const QVariant v = QVariant::fromValue(kCameraThermal);
    EXPECT_EQ(v.value<CAMERA_TYPE>(), kCameraThermal);
    EXPECT_TRUE(IsThermalCamera(kCameraThermal));
    EXPECT_FALSE(IsThermalCamera(kCameraVisible));
    EXPECT_TRUE(IsSimulatedCamera(kCameraSimulated));
    // Colour takes four bytes per pixel and grey one: 8294400 against 2073600 bytes for this size.
    EXPECT_EQ(FrameLength(1920, 1080, true), 1920 * 1080 * 4);
    EXPECT_EQ(FrameLength(1920, 1080, false), 1920 * 1080);
    // A camera built directly, not through discovery, has no identity yet: its numbers are -1 and
    // its type is empty.
    SimulatedCamera bare;
    EXPECT_EQ(bare.deviceInfo().index, -1);
    EXPECT_EQ(bare.deviceInfo().sequence, -1);
    EXPECT_TRUE(bare.deviceInfo().typeId.isEmpty());
}
