/*
 * Runs loading, checking and saving of the parameters and serial numbers against real SQLite files
 * in a temporary working directory. The fixture lays down only the factory group; a test calls
 * Install() for working copies or leaves them out to force a restore. It then opens the databases,
 * changes rows directly with Exec() and compares what a load makes of them. PARAM.db and SN.db
 * each have a named connection, which must be open before Exec() or Raw() uses it. Loading also
 * sets process globals such as g_languageIndex and g_currentGroupIndex, so the order of setting,
 * loading and comparing matters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "params/ParamStore.h"
#include "support/MonitorTest.h"
#include "support/TestSupport.h"

namespace {

// A file of the working directory the test runs on.
QString InWorkDir(const QString& relative) {
    // Resolved at each call, so the same relative name leads into whichever TempWorkDir is in
    // force.
    return WorkDirLayout::current().path(relative);
}

const QString kZeros20 = QStringLiteral("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");

class ParamStore : public MonitorTest {
  protected:
    void SetUp() override {
        // Comes first because both Install() and the restore of a missing file take their copies
        // from this group.
        PlaceFactoryGroup();
        SetParamFileWarning([this](const QString& text) { warnings << text; });
    }
    void TearDown() override {
        // Both connections are closed here because the directory, a member, is destroyed only
        // after TearDown().
        CloseParamDatabase();
        CloseSerialDatabase();
        // The handler refers to this fixture, so it must not stay set once the fixture is gone.
        SetParamFileWarning(nullptr);
    }
    // The factory files of the default group in the current directory, nothing installed.
    static void PlaceFactoryGroup() {
        // QFile::copy does not create directories, so the path has to exist first.
        QDir().mkpath(InWorkDir(QStringLiteral("paraGroup/default")));
        for (const char* file : {"PARAM.db", "SN.db"}) {
            const QString relative = QStringLiteral("paraGroup/default/") + QLatin1String(file);
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), InWorkDir(relative))) << file;
        }
    }
    // A delivered installation: working copies of the factory files.
    void Install() {
        // QFile::copy refuses to overwrite, so Install() needs a directory without working copies;
        // a test that installs repeatedly must remove them or change the directory in between.
        for (const char* file : {"PARAM.db", "SN.db"}) {
            ASSERT_TRUE(
                QFile::copy(InWorkDir(QStringLiteral("paraGroup/default/") + QLatin1String(file)),
                            InWorkDir(QLatin1String(file))));
        }
    }
    // Runs one statement with its values bound by position. A failed ASSERT leaves only this
    // helper: the test is marked as failed but goes on after the call.
    static void Exec(const QString& sql, const QVariantList& values = {},
                     const char* connection = kParamConnection) {
        QSqlQuery query(QSqlDatabase::database(QLatin1String(connection)));
        ASSERT_TRUE(query.prepare(sql)) << sql.toStdString();
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        ASSERT_TRUE(query.exec()) << sql.toStdString();
    }
    // Reads a row as it is stored, past all checks of the load. A missing row or a failed query
    // gives a null string.
    static QString Raw(const QString& name, const char* connection = kParamConnection) {
        QSqlQuery query(QSqlDatabase::database(QLatin1String(connection)));
        query.prepare(QStringLiteral("select value from sysparam where name=?"));
        query.addBindValue(name);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    }
    // LoadSystemParams() fills a record it is given and may leave a field as it was, so each load
    // here starts from a default record and not from the result of an earlier one.
    static SystemParams Load() {
        SystemParams record;
        LoadSystemParams(record);
        return record;
    }

    TempWorkDir dir;
    QStringList warnings;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(ParamStore, MissingFilesAreRestoredFromFactoryWithChineseWarning) {
    // Starts with the opposite of the expected value, so the check below shows that the call
    // really sets it.
    bool replaced = false;
    ASSERT_TRUE(OpenParamDatabase(&replaced));
    EXPECT_TRUE(replaced);
    ASSERT_TRUE(OpenSerialDatabase());
    // One warning for each of the two restored files, both in language 0.
    EXPECT_EQ(warnings, QStringList({CatalogueText(160, 0), CatalogueText(160, 0)}));
    EXPECT_EQ(ReadAll(InWorkDir(QStringLiteral("PARAM.db"))),
              ReadAll(InWorkDir(QStringLiteral("paraGroup/default/PARAM.db"))));

    const SystemParams p = Load();
    EXPECT_EQ(p.running_machine_type, kMachineStandard);
    EXPECT_EQ(p.trigger_delay_tenths[0], 5);
    EXPECT_EQ(p.trigger_delay_tenths[1], 10);
    EXPECT_EQ(p.product_detection_enabled, 1);
    EXPECT_EQ(p.defect_detection_enabled, 1);
    EXPECT_EQ(p.password_enabled, 0);
    EXPECT_FALSE(p.password.isEmpty());
    EXPECT_EQ(p.output_inactive_level[2], 1);
    EXPECT_EQ(p.output_inactive_level[0], 0);
    EXPECT_EQ(p.bound_camera_count, 0);
}

TEST_F(ParamStore, InstalledFilesOpenWithoutWarning) {
    Install();
    // Starts as true, so a call that leaves the flag alone would fail the check.
    bool replaced = true;
    ASSERT_TRUE(OpenParamDatabase(&replaced));
    EXPECT_FALSE(replaced);
    ASSERT_TRUE(OpenSerialDatabase());
    EXPECT_TRUE(warnings.isEmpty());
}

// A damaged parameter file is kept aside, never deleted, and the monitor runs on the factory
// values.
TEST_F(ParamStore, DamagedFileIsMovedAsideAndReplaced) {
    // Three kinds of damage that show at different depths: a file that is no database, a file
    // without content, and a sound database that lacks the parameter table.
    const std::function<void()> damages[] = {
        [] {
            QByteArray noise(4096, 0);
            for (char& c : noise) {
                c = static_cast<char>(QRandomGenerator::global()->bounded(256));
            }
            QFile file(InWorkDir(QStringLiteral("PARAM.db")));
            file.open(QIODevice::WriteOnly);
            file.write(noise);
        },
        [] {
            // Opening for writing creates the file with no bytes. SQLite takes such a file for a
            // new, empty database, so a successful open alone does not prove that the parameters
            // are there.
            QFile(InWorkDir(QStringLiteral("PARAM.db"))).open(QIODevice::WriteOnly);
        },  // empty file
        [] {
            QFile::copy(InWorkDir(QStringLiteral("paraGroup/default/PARAM.db")),
                        InWorkDir(QStringLiteral("PARAM.db")));
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "damage");
            db.setDatabaseName(InWorkDir(QStringLiteral("PARAM.db")));
            db.open();
            // The file remains a valid database; only a look for the table can tell that it is
            // unusable.
            QSqlQuery(db).exec(QStringLiteral("drop table sysparam"));
            db.close();
        },
    };
    int n = 0;
    for (const auto& damage : damages) {
        SCOPED_TRACE(n++);
        // A directory for each pass, so the search below finds only the file set aside in this
        // pass.
        TempWorkDir inner;
        PlaceFactoryGroup();
        damage();
        // The connection can be removed only here, after the handle inside the lambda has gone. In
        // the passes that never added it the call does nothing.
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        // Read before the open, which moves the file, so that the bytes set aside can be compared
        // with the original ones.
        const QByteArray damaged = ReadAll(InWorkDir(QStringLiteral("PARAM.db")));

        bool replaced = false;
        ASSERT_TRUE(OpenParamDatabase(&replaced));
        EXPECT_TRUE(replaced);
        EXPECT_EQ(warnings.size(), 1);
        // The name goes on after "damaged-", so the file is found by a pattern.
        const QStringList aside =
            QDir(inner.path()).entryList({QStringLiteral("PARAM.db.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ReadAll(inner.filePath(aside[0])), damaged);
        // 10 is the factory value; a default record without a stored row would give 0, so this
        // shows that the factory file was really loaded.
        EXPECT_EQ(Load().trigger_delay_tenths[1], 10);
        CloseParamDatabase();
        // The next pass again expects exactly one warning.
        warnings.clear();
    }
}

// One stored row and what a single field must hold after the load.
struct StoredCase {
    const char* key;
    const char* value;  // nullptr: the row is deleted
    // Picks the value to compare. The language cases ignore the record and read the global that
    // the load sets.
    std::function<int(const SystemParams&)> field;
    int expected;
};

TEST_F(ParamStore, StoredValuesLoadWithTheirChecks) {
    // The cases cover values that are refused, converted or missing. An exposure of 20000 is
    // refused and gives 30; language 9, the thirteenth value of system2, gives 0, while 3 is kept.
    // The sixteenth value 20 becomes 600 seconds. The fifth value of system3 is stored inverted: 0
    // switches the defect detection on. A deleted row leaves defaults, and "mirror" with a single
    // number still sets the first field.
    const StoredCase cases[] = {
        {"exposeTime", "20000 40 40 40", [](auto& p) { return p.exposure[0]; }, 30},
        {"system2", "0 10 3 50 5 5 0 0 0 0 0 0 9 0 100 0 12 60",
         [](auto&) { return g_languageIndex; }, 0},
        {"system2", "0 10 3 50 5 5 0 0 0 0 0 0 3 0 100 0 12 60",
         [](auto&) { return g_languageIndex; }, 3},
        {"system2", "0 10 3 50 5 5 0 0 0 0 0 0 0 0 100 0 12 60",
         [](auto& p) { return p.screen_off_seconds; }, 0},
        {"system2", "0 10 3 50 5 5 0 0 0 0 0 0 0 0 100 20 12 60",
         [](auto& p) { return p.screen_off_seconds; }, 600},
        {"numFailDetect", "4 0 0 0 0 0 0 0", [](auto& p) { return p.running_machine_type; },
         kMachineStandard},
        {"numFailDetect", "4 0 0 0 0 0 0 0", [](auto& p) { return p.detections_per_cycle; }, 2},
        {"system3", "0 0 1 0 0 1 0 0 300 0 0", [](auto& p) { return p.defect_detection_enabled; },
         1},
        {"system3", "0 0 1 0 1 1 0 0 300 0 0", [](auto& p) { return p.defect_detection_enabled; },
         0},
        {"system7", nullptr, [](auto& p) { return p.output_inactive_level[0]; }, 1},
        {"system8", nullptr, [](auto& p) { return p.multi_detection_count; }, 2},
        {"trigInDelay", nullptr, [](auto& p) { return p.trigger_delay_tenths[1]; }, 0},
        {"mirror", "1", [](auto& p) { return p.mirror_horizontal[0]; }, 1},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " '" << (c.value ? c.value : "-") << "'");
        SavedProcessState saved;
        TempWorkDir inner;
        PlaceFactoryGroup();
        Install();
        ASSERT_TRUE(OpenParamDatabase());
        ASSERT_TRUE(OpenSerialDatabase());
        if (c.value) {
            Exec(QStringLiteral("update sysparam set value=? where name=?"),
                 {QLatin1String(c.value), QLatin1String(c.key)});
        } else {
            Exec(QStringLiteral("delete from sysparam where name=?"), {QLatin1String(c.key)});
        }
        // Load() runs before the body of field, as its argument, so the cases that read the global
        // see the language just loaded.
        EXPECT_EQ(c.field(Load()), c.expected) << c.key << " '" << (c.value ? c.value : "-") << "'";
        CloseParamDatabase();
        CloseSerialDatabase();
    }
}

TEST_F(ParamStore, MissingSystem7RowIsInsertedAndTakesEffectAtNextStart) {
    Install();
    ASSERT_TRUE(OpenParamDatabase());
    ASSERT_TRUE(OpenSerialDatabase());
    Exec(QStringLiteral("delete from sysparam where name='system7'"));
    Exec(QStringLiteral("delete from sysparam where name='mirror'"));
    Exec(QStringLiteral("delete from sysparam where name='exposeTime'"));

    // The first load finds no row, works with level 1 for all outputs and at the same time inserts
    // the row checked below.
    const SystemParams first = Load();
    for (int level : first.output_inactive_level) {
        EXPECT_EQ(level, 1);
    }
    EXPECT_EQ(Raw(QStringLiteral("system7")),
              QStringLiteral("0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_EQ(Raw(QStringLiteral("mirror")), QStringLiteral("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_TRUE(Raw(QStringLiteral("exposeTime")).isNull());  // only system7..12 and mirror

    // The second load reads the inserted row. Its seventh value belongs to output 3, so only that
    // output keeps level 1.
    const SystemParams second = Load();
    const int expected[kOutputCount] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < kOutputCount; ++i) {
        EXPECT_EQ(second.output_inactive_level[i], expected[i]) << "output " << i + 1;
    }
}

// The lamp names come in the stored language, whatever language the process ran before.
TEST_F(ParamStore, IoNamesFollowTheStoredLanguage) {
    Install();
    ASSERT_TRUE(OpenParamDatabase());
    QStringList firstInputs;
    for (int language = 0; language < kCatalogueLanguages; ++language) {
        // The language is the thirteenth value of system2; the rest of the row stays the same in
        // each pass.
        Exec(QStringLiteral("update sysparam set value=? where name='system2'"),
             {QStringLiteral("0 10 3 50 5 5 0 0 0 0 0 0 %1 0 100 0 12 60").arg(language)});
        // Sets a language other than the stored one, so names taken from the old language would
        // fail.
        g_languageIndex = language == 0 ? 1 : 0;
        const SystemParams loaded = Load();
        EXPECT_EQ(g_languageIndex, language);
        EXPECT_EQ(loaded.input_names[0], CatalogueText(301, language)) << language;
        EXPECT_EQ(loaded.input_names[1], CatalogueText(302, language)) << language;
        EXPECT_EQ(loaded.output_names[0], CatalogueText(305, language)) << language;
        EXPECT_EQ(loaded.output_names[2], CatalogueText(307, language)) << language;
        firstInputs << loaded.input_names[0];
    }
    // Also fixes what a stored index means: 0 simplified Chinese, 1 English, 2 traditional
    // Chinese, 3 Japanese. Reordering the catalogue would change the language of existing
    // installations.
    EXPECT_EQ(firstInputs, QStringList({QStringLiteral("开模"), QStringLiteral("Open"),
                                        QStringLiteral("開模"), QStringLiteral("型開")}));
}

// Every key written by a save reads back into the same fields.
TEST_F(ParamStore, SaveLoadRoundTripOfEveryKey) {
    Install();
    ASSERT_TRUE(OpenParamDatabase());
    ASSERT_TRUE(OpenSerialDatabase());
    SystemParams saved = Load();
    int k = 0;
    for (const SystemParamKey* key : SystemParamKeys()) {
        for (int i = 0; i < key->fieldCount; ++i) {
            // A position without an accessor has no field of its own; the test of the spare value
            // below covers those.
            if (key->fields[i]) {
                // 1 or 2, inside the position's range: values every load check accepts
                int value = 1 + (k + i) % 2;
                // Ranges count positions from 1, hence i + 1; a null result means that the
                // position has no range. Since k + i alternates between 1 and 2 along a row and
                // from key to key, swapping two neighbouring values would show.
                if (const ParamRange* range = FindParamRange(QLatin1String(key->name), i + 1)) {
                    value = qBound(range->min, value, range->max);
                }
                // The accessor gives a reference into the record, so this sets the field itself.
                key->fields[i](saved) = value;
            }
        }
        ++k;
    }
    // These come after the loop because they replace its pattern values with chosen ones.
    saved.machine_type = kMachineTwoColour;
    saved.motion_correction = kMotionCorrectionOn;
    saved.screen_off_seconds = 45;
    saved.multi_detection_count = 3;
    saved.spare = 7;
    saved.password = QStringLiteral("it's 1");
    // The save takes the current language from the global, so global and record must agree for the
    // rows to match the record.
    g_languageIndex = saved.language_index;
    ASSERT_TRUE(SaveSystemParams(saved));

    // Reset so that the later check shows the load setting it again.
    g_languageIndex = 0;
    SystemParams loaded = Load();
    for (const SystemParamKey* key : SystemParamKeys()) {
        // Compares the records through their stored form, which shows that the load gives back
        // every field; the second comparison holds the raw row against the same text and so tests
        // the save by itself.
        EXPECT_EQ(FormatParamValue(*key, loaded).toStdString(),
                  FormatParamValue(*key, saved).toStdString())
            << key->name;
        EXPECT_EQ(Raw(QLatin1String(key->name)).toStdString(),
                  FormatParamValue(*key, saved).toStdString())
            << key->name;
    }
    EXPECT_EQ(loaded.password, saved.password);
    EXPECT_EQ(g_languageIndex, saved.language_index);
    // Only machine_type was set above; the running type comes from the load.
    EXPECT_EQ(loaded.running_machine_type, kMachineTwoColour);
}

TEST_F(ParamStore, SaveWritesOneSpareValueAndTheCurrentLanguage) {
    Install();
    ASSERT_TRUE(OpenParamDatabase());
    // Puts various numbers into positions that have no field. None of them may survive the save.
    Exec(QStringLiteral("update sysparam set value=? where name='system7'"),
         {QStringLiteral("0 0 0 0 0 0 1 0 0 0 0 0 0 4 0 5 6 7 8 0")});
    // The stored language 7 does not exist, so the load turns it into 0.
    Exec(QStringLiteral("update sysparam set value=? where name='system2'"),
         {QStringLiteral("0 10 3 50 5 5 0 0 0 0 0 3 7 0 100 0 12 60")});
    // The last number of this row, 11, is the one spare value that the record keeps.
    Exec(QStringLiteral("update sysparam set value=? where name='system12'"),
         {QStringLiteral("0 0 0 0 0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 11")});
    const SystemParams loaded = Load();
    EXPECT_EQ(g_languageIndex, 0);
    ASSERT_TRUE(SaveSystemParams(loaded));

    int spares = 0;
    for (const SystemParamKey* key : SystemParamKeys()) {
        const QStringList fields = Raw(QLatin1String(key->name)).split(QLatin1Char(' '));
        // A save writes every position of a row, so the number of values must equal fieldCount
        // exactly.
        ASSERT_EQ(fields.size(), key->fieldCount) << key->name;
        for (int i = 0; i < key->fieldCount; ++i) {
            if (!key->fields[i]) {
                // Every position without a field gets the same spare value: the 4 and the 5 6 7 8
                // stored in system7 are not kept one by one.
                EXPECT_EQ(fields[i], QStringLiteral("11")) << key->name << " " << i + 1;
                ++spares;
            }
        }
    }
    // Counts the positions without a field over all keys. Giving one of them a field changes this
    // number, and the test must follow.
    EXPECT_EQ(spares, 20);
    // The save writes the corrected language 0 and not the 7 that was stored.
    EXPECT_EQ(Raw(QStringLiteral("system2")).split(QLatin1Char(' '))[12], QStringLiteral("0"));
}

TEST_F(ParamStore, OverlongPasswordIsIgnored) {
    Install();
    ASSERT_TRUE(OpenParamDatabase());
    // The two sides of the limit: 99 characters are taken, 100 are not.
    for (const int length : {99, 100}) {
        const QString text(length, QLatin1Char('x'));
        Exec(QStringLiteral("update sysparam set value=? where name='password'"), {text});
        SystemParams record;
        // Filled beforehand, so it can be seen that a refused password leaves the field untouched
        // instead of emptying it.
        record.password = QStringLiteral("kept");
        LoadSystemParams(record);
        EXPECT_EQ(record.password, length == 99 ? text : QStringLiteral("kept")) << length;
    }
}

TEST_F(ParamStore, GroupIndexFile) {
    Install();
    ASSERT_TRUE(OpenParamDatabase());
    // Without sysadd.txt the load takes group 0 and writes the file itself.
    Load();
    EXPECT_EQ(g_currentGroupIndex, 0);
    EXPECT_EQ(ReadAll(InWorkDir(QStringLiteral("sysadd.txt"))), QByteArray("0\n"));
    QFile file(InWorkDir(QStringLiteral("sysadd.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3\n");
    file.close();
    // The file is read again at every load, not just at the first one.
    Load();
    EXPECT_EQ(g_currentGroupIndex, 3);
    // The save takes the index from the global and has to replace the old content: "3" becomes
    // "12", followed by a line break.
    g_currentGroupIndex = 12;
    ASSERT_TRUE(SaveCurrentGroupIndex());
    EXPECT_EQ(ReadAll(InWorkDir(QStringLiteral("sysadd.txt"))), QByteArray("12\n"));
}

TEST_F(ParamStore, RestartCopies) {
    SystemParams p;
    p.io_port_number = 3;
    p.colour_camera = 1;
    p.gray_channel = 0;
    p.no_lens_optimisation = 1;
    p.max_templates = 17;
    p.ng_image_records = 40;
    p.ok_image_records = 30;
    p.result_statistics_enabled = 0;
    // Numbers are copied as they are and flags become bool. The lens flag is turned round:
    // no_lens_optimisation 1 gives lensOptimisation false.
    TakeRestartCopies(p);
    EXPECT_EQ(g_restart.ioPortNumber, 3);
    EXPECT_TRUE(g_restart.colourCamera);
    EXPECT_FALSE(g_restart.grayChannel);
    EXPECT_FALSE(g_restart.lensOptimisation);
    EXPECT_EQ(g_restart.maxTemplates, 17);
    EXPECT_EQ(g_restart.ngImageRecords, 40);
    EXPECT_EQ(g_restart.okImageRecords, 30);
    EXPECT_FALSE(g_restart.resultStatisticsEnabled);
}

TEST_F(ParamStore, SerialNumbersTakeOnlyPlausibleValues) {
    Install();
    ASSERT_TRUE(OpenSerialDatabase());
    // Both ends of the accepted length: 9 and 99 characters are taken, while 8 and 100 below are
    // refused and load as "0".
    const QString nine(9, QLatin1Char('A'));
    const QString ninetyNine(99, QLatin1Char('B'));
    Exec(QStringLiteral("update sysparam set value=? where name='serialNB0'"), {nine},
         kSerialConnection);
    Exec(QStringLiteral("update sysparam set value=? where name='serialNB1'"),
         {QStringLiteral("12345678")}, kSerialConnection);
    Exec(QStringLiteral("update sysparam set value=? where name='serialNB2'"), {ninetyNine},
         kSerialConnection);
    Exec(QStringLiteral("update sysparam set value=? where name='serialNB3'"),
         {QString(100, QLatin1Char('C'))}, kSerialConnection);
    // The load must put the deleted row back with "0", which the raw read below confirms.
    Exec(QStringLiteral("delete from sysparam where name='serialNB7'"), {}, kSerialConnection);

    const SerialNumbers serials = LoadSerialNumbers();
    EXPECT_EQ(serials[0], nine);
    EXPECT_EQ(serials[1], QStringLiteral("0"));
    EXPECT_EQ(serials[2], ninetyNine);
    EXPECT_EQ(serials[3], QStringLiteral("0"));
    // "0" stands for a slot without a camera, so only the serials of 9 and 99 characters count.
    EXPECT_EQ(CountBoundSerials(serials), 2);
    EXPECT_EQ(Raw(QStringLiteral("serialNB7"), kSerialConnection), QStringLiteral("0"));

    // The slots run from 0 to 7, so 7 is the last one accepted and 8 is refused. The apostrophe
    // must be stored as data.
    ASSERT_TRUE(SaveSerialNumber(7, QStringLiteral("SN'0000042")));
    EXPECT_FALSE(SaveSerialNumber(8, QStringLiteral("x")));
    EXPECT_EQ(LoadSerialNumbers()[7], QStringLiteral("SN'0000042"));
}

// A stored password that is missing, NULL, empty or unreadable never lets an empty entry in; the
// factory password applies until a new one is saved.
TEST_F(ParamStore, UnusableStoredPasswordFallsBackToTheFactoryPassword) {
    const QString factory = QLatin1String(kFactoryPassword);
    const struct {
        const char* name;
        std::function<void()> store;
        // The only entry that may be accepted while this row is stored.
        QString matching;
    } stored[] = {
        {"missing", [] { Exec(QStringLiteral("delete from sysparam where name='password'")); },
         factory},
        {"NULL",
         [] { Exec(QStringLiteral("update sysparam set value=NULL where name='password'")); },
         factory},
        {"empty",
         [] { Exec(QStringLiteral("update sysparam set value='' where name='password'")); },
         factory},
        {"blanks",
         [] { Exec(QStringLiteral("update sysparam set value='   ' where name='password'")); },
         factory},
        {"control characters",
         [] {
             // A text that is not empty but has no printable character, so a check for emptiness
             // alone would let it through.
             Exec(QStringLiteral("update sysparam set value=? where name='password'"),
                  {QStringLiteral("\x01\x02")});
         },
         factory},
        {"invalid bytes",
         [] {
             // Bound as a byte array, so the row holds raw bytes that are not valid UTF-8.
             Exec(QStringLiteral("update sysparam set value=? where name='password'"),
                  {QByteArray("\xff\xfe\x80", 3)});
         },
         factory},
        {"too long",
         [] {
             // Longer than the 99 characters a load accepts. The same 120 characters are also
             // among the entries tried below and must not match.
             Exec(QStringLiteral("update sysparam set value=? where name='password'"),
                  {QString(120, QLatin1Char('7'))});
         },
         factory},
        {"saved",
         [] { Exec(QStringLiteral("update sysparam set value='4711' where name='password'")); },
         QStringLiteral("4711")},
    };
    for (const auto& s : stored) {
        Install();
        ASSERT_TRUE(OpenParamDatabase());
        ASSERT_TRUE(OpenSerialDatabase());
        s.store();
        const SystemParams p = Load();
        for (const QString& entered :
             {QString(), QString(QLatin1String("")), factory, QStringLiteral("4711"),
              QStringLiteral("other"), QString(120, QLatin1Char('7'))}) {
            // Checks both directions at once: the matching entry must be accepted and every other
            // one refused. With "4711" saved even the factory password no longer works. left(10)
            // only keeps the message short.
            EXPECT_EQ(PasswordMatches(p.password, entered), entered == s.matching)
                << s.name << " entered '" << entered.left(10).toStdString() << "'";
        }
        CloseParamDatabase();
        CloseSerialDatabase();
        // Install() does not overwrite, so a file left here would carry this case's row into the
        // next one.
        QFile::remove(InWorkDir(QStringLiteral("PARAM.db")));
        QFile::remove(InWorkDir(QStringLiteral("SN.db")));
    }
}

TEST(Password, AnEmptyEntryNeverMatches) {
    // Stored and entered text are equal in the first two cases, and the entry must still be
    // refused: a plain comparison of strings would not do.
    for (const QString& stored : {QString(), QStringLiteral(""), QStringLiteral("314159")}) {
        EXPECT_FALSE(PasswordMatches(stored, QString()));
        EXPECT_FALSE(PasswordMatches(stored, QStringLiteral("")));
    }
}
