/*
 * Checks how stored parameter rows turn into a SystemParams record: the table of keys and
 * positions, the parse and format pair, the range table, and the fields derived after loading.
 * Tests that go through Loaded() see the joint result of parsing, range checks, fallbacks and
 * derivation, while those that call ParseParamValue directly see the raw values. Positions count
 * from 1 as in the stored text, but the accessor arrays count from 0, hence the recurring
 * "position - 1". The defaults and name-table tests change process-wide state and declare a
 * SavedProcessState first.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <climits>
#include <functional>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"

namespace {

// Loads the given rows into a default record the way the store does after reading them.
SystemParams Loaded(const QList<QPair<QString, QString>>& rows) {
    // A key that is absent from rows keeps its default values, and those still pass through the
    // checks at the end. A result can therefore come from a default as well as from a row.
    SystemParams record;
    for (const auto& row : rows) {
        const SystemParamKey* key = FindSystemParamKey(row.first);
        EXPECT_NE(key, nullptr) << row.first.toStdString();
        // An unknown key fails the test above without ending it, so this guard is what keeps the
        // null pointer from being dereferenced. The remaining rows are still loaded.
        if (key) {
            ParseParamValue(*key, row.second, record);
        }
    }
    // Runs once, after the last row, because some results need several rows: the enabled
    // detections combine the machine type and mould selection from "numFailDetect" with the
    // product switch from "system1". Inside the loop it would derive from rows not yet read.
    ApplyLoadChecks(record);
    return record;
}

// Reads a field by its stored position, counted from 1. Neither the key nor the accessor is tested
// for null, so the caller must pass a known key and a position that is not spare.
int StoredField(SystemParams& record, const char* key, int position) {
    const SystemParamKey* k = FindSystemParamKey(QLatin1String(key));
    return k->fields[position - 1](record);
}

// Shared by the handler and the test that installs it. A plain function pointer cannot carry a
// capture, so the list has to live outside the test, which clears it before use.
QStringList g_messages;
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages << text;
}

}  // namespace

// Each stored position must name its own field: a copy-paste slip in the table would make two
// positions overwrite each other.
TEST(SystemParamKeys, EveryPositionHasItsOwnField) {
    SystemParams record;
    const char* base = reinterpret_cast<const char*>(&record);
    // Holds field addresses inside the one record above. Two accessors that return the same
    // address share a field, which comparing values could not show, since different fields may
    // hold equal numbers.
    QSet<const int*> seen;
    QSet<QString> names;
    int positions = 0;
    for (const SystemParamKey* key : SystemParamKeys()) {
        EXPECT_FALSE(names.contains(QLatin1String(key->name))) << key->name;
        names.insert(QLatin1String(key->name));
        ASSERT_GE(key->fieldCount, 1);
        ASSERT_LE(key->fieldCount, 20);
        for (int i = 0; i < key->fieldCount; ++i) {
            // A null accessor marks a spare position: it occupies a place in the stored text but
            // has no field, so it is left out of the count of 223.
            if (!key->fields[i]) {
                continue;
            }
            const int* field = &key->fields[i](record);
            const char* at = reinterpret_cast<const char*>(field);
            // The address must lie within the record that was passed in. An accessor returning a
            // reference to anything else would make all records share that value.
            EXPECT_TRUE(at >= base && at < base + sizeof(record)) << key->name << " " << i + 1;
            EXPECT_FALSE(seen.contains(field)) << key->name << " position " << i + 1;
            seen.insert(field);
            ++positions;
        }
        if (key->insertWhenMissing) {
            // The text for a missing row needs one value per position, spare ones included. The
            // split is on single spaces, so a doubled space would add an empty part and fail the
            // count.
            EXPECT_EQ(QString::fromLatin1(key->insertWhenMissing).split(QLatin1Char(' ')).size(),
                      key->fieldCount)
                << key->name;
        }
    }
    EXPECT_EQ(SystemParamKeys().size(), 21);  // every key but the text key "password"
    EXPECT_EQ(positions, 223);                // 243 stored positions, 20 of them spare
}

TEST(SystemParamKeys, FormatAndParseRoundTripEveryPosition) {
    for (const SystemParamKey* key : SystemParamKeys()) {
        SystemParams source;
        QStringList fields;
        for (int i = 0; i < key->fieldCount; ++i) {
            // Each position with a field gets its own number, 1000, 1001 and so on, so swapped
            // positions show up in the final text. Spare positions get 7 and must come back as 7,
            // which means their stored value has to survive the trip as well.
            fields << QString::number(key->fields[i] ? 1000 + i : 7);
        }
        // ApplyLoadChecks is deliberately not run in this test: 1000 lies outside many page
        // ranges, for example that of an exposure, and would be replaced before it could be
        // compared.
        ParseParamValue(*key, fields.join(QLatin1Char(' ')), source);
        SystemParams target;
        ParseParamValue(*key, FormatParamValue(*key, source), target);
        EXPECT_EQ(FormatParamValue(*key, target), fields.join(QLatin1Char(' '))) << key->name;
    }
}

TEST(SystemParamKeys, ShortValuesReadZeroAndExtraFieldsAreIgnored) {
    SystemParams record;
    // Two values for a longer key: the positions left over read as 0. Without the load checks -5
    // and 0 stay as they are, whereas Loaded() would turn an alarm_area of 0 into 100.
    ParseParamValue(*FindSystemParamKey(QStringLiteral("system4")), QStringLiteral("1 -5"), record);
    EXPECT_EQ(record.template_auto_update, 1);
    EXPECT_EQ(record.filter_size, -5);
    EXPECT_EQ(record.alarm_area, 0);
    ParseParamValue(*FindSystemParamKey(QStringLiteral("exposeTime")),
                    QStringLiteral("1 2 3 4 5 6"), record);
    EXPECT_EQ(record.exposure[3], 4);
    // "exposeTime" has four positions, so the 5 and 6 are dropped. exposure[4] is filled from
    // "system5" and must not be reached by a row that runs too long.
    EXPECT_EQ(record.exposure[4], 0);
}

TEST(SystemParams, Defaults) {
    SavedProcessState saved;
    ResetSystemParams();
    for (int level : g_params->output_inactive_level) {
        EXPECT_EQ(level, 1);
    }
    EXPECT_EQ(g_params->multi_detection_count, 2);
    EXPECT_EQ(g_params->detection_enabled[1], 1);
    // The default is 0 although a stored 0 loads as 30: defaults are set without passing through
    // the load checks.
    EXPECT_EQ(g_params->exposure[0], 0);
    EXPECT_TRUE(g_params->password.isEmpty());
    // The two pointers must name different records, otherwise a change made through one would show
    // at once through the other.
    EXPECT_NE(g_params, g_editParams);
}

// One stored row and one field to look at afterwards. The accessor is a function because several
// cases read derived fields, which the position table does not reach.
struct CheckCase {
    const char* key;
    const char* value;
    std::function<int(const SystemParams&)> field;
    int expected;
};

TEST(SystemParams, LoadChecksApplyFallbacks) {
    // Values written short leave the later positions at 0, and those are checked too. The leading
    // "0 1 1" of many "system2" rows puts max_templates and min_spot_size at 1, inside their
    // ranges. Limits show up as pairs: max_templates keeps 100 but turns 101 into 10, and
    // screen_off_seconds keeps 0 and 30 but turns 20 and 10000 into 600. The first value of
    // "numFailDetect" fills both machine_type and running_machine_type, so each has its own case.
    const CheckCase cases[] = {
        {"exposeTime", "20000 5", [](auto& p) { return p.exposure[0]; }, 30},
        {"exposeTime", "20000 5", [](auto& p) { return p.exposure[1]; }, 5},
        {"exposeTime", "10000", [](auto& p) { return p.exposure[0]; }, 30},
        {"exposeTime", "100", [](auto& p) { return p.exposure[0]; }, 100},
        {"adjustPlus", "10001", [](auto& p) { return p.gain[0]; }, 32},
        {"sharp", "0 0 0 20000", [](auto& p) { return p.clarity[3]; }, 0},
        {"contrast", "20000", [](auto& p) { return p.truth[0]; }, 50},
        {"system5", "20000 1 20000 0 20000 0 20000", [](auto& p) { return p.exposure[4]; }, 30},
        {"system5", "20000 1 20000 0 20000 0 20000", [](auto& p) { return p.gain[4]; }, 32},
        {"system5", "20000 1 20000 0 20000 0 20000", [](auto& p) { return p.truth[4]; }, 50},
        {"system6", "0 20000", [](auto& p) { return p.exposure[7]; }, 30},
        {"numAllDetect", "10001 250", [](auto& p) { return p.gamma[0]; }, 70},
        {"numAllDetect", "10001 250", [](auto& p) { return p.gamma[1]; }, 250},
        {"numFailDetect", "4", [](auto& p) { return p.running_machine_type; }, 0},
        {"numFailDetect", "4", [](auto& p) { return p.machine_type; }, 0},
        {"numFailDetect", "2", [](auto& p) { return p.running_machine_type; }, 2},
        {"numFailDetect", "-1", [](auto& p) { return p.machine_type; }, 0},
        {"numFailDetect", "1 4", [](auto& p) { return p.mould_selection; }, 0},
        {"numFailDetect", "1 3", [](auto& p) { return p.mould_selection; }, 3},
        {"system1", "0 0 0 5", [](auto& p) { return p.motion_correction; }, -1},
        {"system1", "0 0 0 0", [](auto& p) { return p.motion_correction; }, 0},
        {"system1", "0 0 0 0 0 10001 10001 10001", [](auto& p) { return p.pre_cut_tenths; }, 0},
        {"system1", "0 0 0 0 0 10001 10001 10001", [](auto& p) { return p.ok_image_records; }, 0},
        {"system1", "0 0 0 0 0 10001 10001 10001", [](auto& p) { return p.ng_redetect_times; }, 0},
        {"system2", "0 0", [](auto& p) { return p.max_templates; }, 10},
        {"system2", "0 101", [](auto& p) { return p.max_templates; }, 10},
        {"system2", "0 100", [](auto& p) { return p.max_templates; }, 100},
        {"system2", "0 1 0", [](auto& p) { return p.min_spot_size; }, 3},
        {"system2", "0 1 1 10001", [](auto& p) { return p.ng_image_records; }, 0},
        {"system2", "0 1 1 0 10001 10001", [](auto& p) { return p.clamp_pulse_tenths; }, 0},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 9", [](auto& p) { return p.language_index; }, 0},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 3", [](auto& p) { return p.language_index; }, 3},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 0", [](auto& p) { return p.max_position_offset; },
         8000},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 0", [](auto& p) { return p.screen_off_seconds; },
         0},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 20",
         [](auto& p) { return p.screen_off_seconds; }, 600},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 30",
         [](auto& p) { return p.screen_off_seconds; }, 30},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 10000",
         [](auto& p) { return p.screen_off_seconds; }, 600},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 0 101",
         [](auto& p) { return p.acquisition_speed; }, 12},
        {"system2", "0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 0 0 100000001",
         [](auto& p) { return p.input_timeout_seconds; }, 60},
        {"system3", "0 0 5", [](auto& p) { return p.difference_multiplier; }, 0},
        {"system3", "0 0 0 0 0 0 0 0 10001", [](auto& p) { return p.auto_logout_seconds; }, 0},
        {"system3", "0 0 0 0 0 0 0 0 120", [](auto& p) { return p.auto_logout_seconds; }, 120},
        {"system4", "0 0 0", [](auto& p) { return p.filter_size; }, 3},
        {"system4", "0 0 0", [](auto& p) { return p.alarm_area; }, 100},
        {"system4", "0 10 100000", [](auto& p) { return p.alarm_area; }, 100},
        {"system4", "0 10 1000", [](auto& p) { return p.alarm_area; }, 1000},
        {"system5", "0 0 0 0 0 0 0 0 0 181", [](auto& p) { return p.rotation_angle; }, 0},
        {"system7", "101", [](auto& p) { return p.io_port_number; }, 0},
        {"system7", "7", [](auto& p) { return p.io_port_number; }, 7},
        {"system8", "9", [](auto& p) { return p.multi_detection_count; }, 2},
        {"system8", "8", [](auto& p) { return p.multi_detection_count; }, 8},
        {"system10", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3 2",
         [](auto& p) { return p.temperature_range[0]; }, 1},
        {"system10", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3 2",
         [](auto& p) { return p.temperature_range[1]; }, 2},
        {"system11", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5",
         [](auto& p) { return p.temperature_range[7]; }, 1},
        {"system12", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 100000001",
         [](auto& p) { return p.spare; }, 0},
        {"system7", "0 0 0 0 1 1 1 0 1 0 0 0 0 0 0",
         [](auto& p) { return p.output_inactive_level[9]; }, 0},
        {"system7", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 1",
         [](auto& p) { return p.output_inactive_level[5]; }, 1},
    };
    for (const CheckCase& c : cases) {
        // Each case gets a fresh record with only its own row, so no case can hide or cause the
        // failure of another.
        const SystemParams record =
            Loaded({{QString::fromLatin1(c.key), QString::fromLatin1(c.value)}});
        EXPECT_EQ(c.field(record), c.expected) << c.key << " '" << c.value << "'";
    }
}

// With every detection algorithm off the load switches defect detection on, so that a cycle still
// tests something. A single other algorithm is enough to leave it off, even when its switch is
// stored under a different key.
TEST(SystemParams, AllAlgorithmsOffSwitchesDefectDetectionOn) {
    EXPECT_EQ(
        Loaded({{QStringLiteral("system3"), QStringLiteral("0 0 0 0 0")}}).defect_detection_enabled,
        1);
    const SystemParams spotOnly =
        Loaded({{QStringLiteral("system3"), QStringLiteral("0 0 0 0 1")}});
    EXPECT_EQ(spotOnly.defect_detection_enabled, 0);
    // No "system3" row is loaded here, so its switches stay at their defaults. The last value of
    // "system7" alone has to count as an active algorithm, which means the rule looks across both
    // keys.
    const SystemParams whiteCountOnly = Loaded(
        {{QStringLiteral("system7"), QStringLiteral("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1")}});
    EXPECT_EQ(whiteCountOnly.defect_detection_enabled, 0);
}

// Type 0 has two detections per cycle, ignores the selection and stays on the left. Types 1 and 2
// have four: selection 0 enables the first pair, 1 the second pair, and 2 and 3 both pairs. Within
// a pair the first detection also needs the product switch, so type 1, selection 3, product 0
// gives 0 1 0 1. The side is right only for selection 1 on the four-detection types.
TEST(SystemParams, DerivedDetectionFields) {
    struct Case {
        int type, selection, product;
        int perCycle;
        int enabled[4];
        int side;
    };
    const Case cases[] = {
        {0, 0, 1, 2, {1, 1, 0, 0}, kMouldLeft},  {0, 1, 0, 2, {0, 1, 0, 0}, kMouldLeft},
        {1, 0, 1, 4, {1, 1, 0, 0}, kMouldLeft},  {1, 1, 1, 4, {0, 0, 1, 1}, kMouldRight},
        {2, 1, 0, 4, {0, 0, 0, 1}, kMouldRight}, {2, 2, 1, 4, {1, 1, 1, 1}, kMouldLeft},
        {1, 3, 0, 4, {0, 1, 0, 1}, kMouldLeft},
    };
    for (const Case& c : cases) {
        // Both rows have to go into one load, since the product switch arrives as the second value
        // of "system1" and the other two inputs come from "numFailDetect".
        const SystemParams p =
            Loaded({{QStringLiteral("numFailDetect"),
                     QStringLiteral("%1 %2").arg(c.type).arg(c.selection)},
                    {QStringLiteral("system1"), QStringLiteral("0 %1").arg(c.product)}});
        const QString label = QStringLiteral("type %1 selection %2 product %3")
                                  .arg(c.type)
                                  .arg(c.selection)
                                  .arg(c.product);
        EXPECT_EQ(p.detections_per_cycle, c.perCycle) << label.toStdString();
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(p.detection_enabled[d], c.enabled[d]) << label.toStdString() << " d" << d;
        }
        EXPECT_EQ(p.mould_side, c.side) << label.toStdString();
    }
}

TEST(SystemParams, AcceptDerivesFromSelectedTypeAndSetsOutputs6To8) {
    SystemParams p;
    // With this switch on, accepting drives indices 5 and 7, outputs 6 and 8, to level 0. Index 8
    // is output 9, outside the group, and must keep the 1 set below. Loading works differently:
    // there outputs 6 to 10 follow output 5.
    p.ejector_pulse_on_product_ng = 1;
    p.output_inactive_level[8] = 1;
    DeriveOnAccept(p);
    EXPECT_EQ(p.output_inactive_level[5], 0);
    EXPECT_EQ(p.output_inactive_level[7], 0);
    EXPECT_EQ(p.output_inactive_level[8], 1);

    // Only machine_type changes, and running_machine_type stays at its default. The results show
    // which one the derivation reads: 4 detections per cycle belong to the two-colour type, where
    // the standard type would give 2.
    p.machine_type = kMachineTwoColour;
    p.mould_selection = 1;
    p.product_detection_enabled = 1;
    DeriveOnAccept(p);
    EXPECT_EQ(p.detections_per_cycle, 4);
    EXPECT_EQ(p.detection_enabled[2], 1);
    // Accepting must leave the running type alone, so the two fields may differ after it.
    EXPECT_EQ(p.running_machine_type, kMachineStandard);
}

TEST(SystemParams, NameTablesFollowMachineTypeAndLanguage) {
    SavedProcessState saved;
    // The names come in the stored language, not the one the process ran in before.
    g_languageIndex = 0;
    // The thirteenth value is the language index, 1 here against the 0 set above. English names
    // can therefore only come from the stored row.
    const QPair<QString, QString> english{
        QStringLiteral("system2"), QStringLiteral("0 10 3 50 5 5 0 0 0 0 0 0 1 0 100 0 12 60")};
    const SystemParams standard = Loaded({english});
    EXPECT_EQ(standard.input_names[0], QStringLiteral("Open"));
    EXPECT_EQ(standard.input_names[4], QStringLiteral("RSV"));
    EXPECT_EQ(standard.output_names[1], QStringLiteral("Thim"));
    // The name lists are longer than the names in use, and the places behind them must be empty
    // rather than carry leftovers.
    EXPECT_TRUE(standard.input_names[5].isEmpty());
    const SystemParams turntable =
        Loaded({english, {QStringLiteral("numFailDetect"), QStringLiteral("2")}});
    EXPECT_EQ(turntable.input_names[0], QStringLiteral("Shift left"));
    EXPECT_EQ(turntable.output_names[0], QStringLiteral("Transfer mold"));
    const SystemParams twoColour =
        Loaded({english, {QStringLiteral("numFailDetect"), QStringLiteral("1")}});
    EXPECT_EQ(twoColour.input_names[3], QStringLiteral("Right mold"));
    // Puts the process language back to 0 so that the last check starts from a known state. With
    // no rows the record keeps its default language, and the name must equal catalogue text 307 in
    // language 0.
    g_languageIndex = 0;
    EXPECT_EQ(Loaded({}).output_names[2], CatalogueText(307, 0));
}

// Every range names a position that exists and has a field, once, and its fallback lies inside.
TEST(SystemParamRanges, EveryRangeNamesAFieldOnceWithAFallbackInside) {
    // Keyed by "key position", for example "system6 9". A second range for the same position would
    // make the result depend on which of the two is found.
    QSet<QString> seen;
    for (const ParamRange& range : SystemParamRanges()) {
        const QString label =
            QStringLiteral("%1 %2").arg(QLatin1String(range.key)).arg(range.position);
        const SystemParamKey* key = FindSystemParamKey(QLatin1String(range.key));
        ASSERT_NE(key, nullptr) << label.toStdString();
        // These two limits have to be ASSERTs: the next check indexes the accessor array with
        // position - 1, and a position of 0 or beyond fieldCount would read outside it.
        ASSERT_GE(range.position, 1) << label.toStdString();
        ASSERT_LE(range.position, key->fieldCount) << label.toStdString();
        EXPECT_NE(key->fields[range.position - 1], nullptr) << label.toStdString();
        EXPECT_FALSE(seen.contains(label)) << label.toStdString();
        seen.insert(label);
        EXPECT_LE(range.min, range.max) << label.toStdString();
        // kNearestBound is a marker and not a value to load, so it need not lie inside the range.
        // Any other fallback outside its own range would replace one bad value with another.
        if (range.fallback != kNearestBound) {
            EXPECT_GE(range.fallback, range.min) << label.toStdString();
            EXPECT_LE(range.fallback, range.max) << label.toStdString();
        }
    }
    // Camera settings of cameras 5-8 and the watched timers are in the table.
    EXPECT_NE(FindParamRange(QStringLiteral("system6"), 2), nullptr);
    EXPECT_NE(FindParamRange(QStringLiteral("system6"), 9), nullptr);
    EXPECT_NE(FindParamRange(QStringLiteral("system2"), 18), nullptr);
    EXPECT_NE(FindParamRange(QStringLiteral("system7"), 1), nullptr);
}

// A stored value outside its page range, below as well as above, loads as the described fallback
// or the nearest bound; values inside load unchanged.
TEST(SystemParamRanges, StoredValuesLoadInsideThePageRange) {
    // A fallback gives the same result on both sides, while the nearest bound depends on the side.
    // "system2" 18 loads -1 and 3000000 both as 60, but "system6" 9 loads -5 as 0 and 30000000 as
    // 100. Values exactly on a limit, such as 8 for "system7" 1, must load unchanged.
    const struct {
        const char* key;
        int position;
        qint64 stored;
        int loaded;
    } cases[] = {
        {"system6", 9, -5, 0},  // "Shake erase time"
        {"system6", 9, 30000000, 100}, {"system6", 9, 100, 100},
        {"system2", 18, 3000000, 60},  // no-input timeout
        {"system2", 18, -1, 60},       {"system2", 18, 10000, 10000},
        {"system7", 1, -1, 0},  // IO port
        {"system7", 1, 8, 8},          {"system7", 1, 9, 0},
        {"system1", 7, 11, 0},  // "NG Redetect Times"
        {"system1", 7, -2, 0},         {"system1", 7, 10, 10},
        {"trigInDelay", 1, -5, 0},     {"trigInDelay", 2, INT_MAX, 10000},
        {"system12", 2, -1, 0},        {"system12", 3, 20000, 10000},
        {"system2", 5, -3, 0},    // ejector pulse
        {"system2", 6, 1001, 0},  // clamp pulse
        {"system1", 6, 101, 0},   // pre-cut
        {"exposeTime", 1, 0, 30},      {"exposeTime", 1, -7, 30},
        {"system6", 2, 101, 30},  // exposure of camera 8
        {"adjustPlus", 4, -1, 32},     {"system5", 10, -1, 0},
        {"system2", 16, 0, 0},                                 // screen off: 0 = never
        {"system2", 16, -30, 600},     {"system2", 3, 50, 3},  // "Min Spot"
        {"system2", 2, -1, 10},        {"system3", 9, -1, 0},
        {"system9", 11, 301, 300},     {"numFailDetect", 1, -1, 0},
        {"numFailDetect", 7, 5, 1},    {"mirror", 3, -4, 0},
        {"system10", 17, -1, 1},       {"system8", 1, INT_MIN, 2},
    };
    for (const auto& c : cases) {
        const SystemParamKey* key = FindSystemParamKey(QLatin1String(c.key));
        ASSERT_NE(key, nullptr) << c.key;
        QStringList fields;
        for (int i = 1; i <= key->fieldCount; ++i) {
            // The tested value goes to its position and all others get 1. Some of those ones may
            // themselves be replaced, which does not matter as only the tested position is read
            // back.
            fields << (i == c.position ? QString::number(c.stored) : QStringLiteral("1"));
        }
        SystemParams record = Loaded({{QLatin1String(c.key), fields.join(QLatin1Char(' '))}});
        EXPECT_EQ(StoredField(record, c.key, c.position), c.loaded)
            << c.key << " position " << c.position << " stored " << c.stored;
    }
}

// A record as a plant sets it up, every position at a typical value inside its page range,
// loads unchanged: no range is narrower than the page lets the operator enter.
TEST(SystemParamRanges, TypicalValuesLoadUnchanged) {
    // One row for each of the 21 keys, with every position written out, spare ones too. A key that
    // gains a position needs a value added here, or the size check below ends the test.
    const QList<QPair<QString, QString>> rows = {
        {"trigInDelay", "1500 2500 30 40 50 60 70 80"},
        {"exposeTime", "60 45 80 20"},
        {"adjustPlus", "40 10 64 33"},
        {"sharp", "70 5 50 90"},
        {"contrast", "150 60 120 180"},
        {"numFailDetect", "1 2 1 1 0 1 1 1"},
        {"numAllDetect", "120 200 30 90 160 240 10 70"},
        {"isPswUsed", "1"},
        {"system1", "1 1 1 0 1 40 6 200 0"},
        {"system2", "1 40 12 200 300 400 1 1 1 1 1 0 2 2 3000 1200 20 5000"},
        {"system3", "2 1 3 1 1 1 1 1 600 7 1"},
        {"system4", "1 7 600"},
        {"system5", "60 45 40 10 70 5 150 60 1 90 1 1 1"},
        {"system6", "60 45 40 10 70 5 150 60 40 1 3 1"},
        {"system7", "5 1 1 1 1 1 0 1 1 1 1 4 1 0 1 0 0 0 0 1"},
        {"system8", "6 1 2 3 4 5 6 7 8 1 0 1 0 1 0 1 0 1 1 1"},
        {"system9", "1 2 3 4 5 6 7 8 0 1 150 200 250 100 50 120 130 140 0 1"},
        {"system10", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 2 0 2 0"},
        {"system11", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 2 2 0 0"},
        {"system12", "1 2500 7000 1 2 3 4 5 6 1 0 0 0 0 0 0 0 0 0 0"},
        {"mirror", "1 0 1 0 1 0 1 0 0 1 0 1 0 1 0 1"},
    };
    // All rows share one record, so this also shows that no check or derivation for one key
    // changes a stored value of another.
    SystemParams record = Loaded(rows);
    for (const auto& row : rows) {
        const SystemParamKey* key = FindSystemParamKey(row.first);
        ASSERT_NE(key, nullptr);
        const QStringList values = row.second.split(QLatin1Char(' '));
        // Has to end the test on a mismatch, because the loop below indexes values up to
        // fieldCount.
        ASSERT_EQ(values.size(), key->fieldCount) << row.first.toStdString();
        for (int position = 1; position <= key->fieldCount; ++position) {
            if (key->fields[position - 1] == nullptr) {
                continue;  // a spare position
            }
            EXPECT_EQ(key->fields[position - 1](record), values[position - 1].toInt())
                << row.first.toStdString() << " position " << position;
        }
    }
}

TEST(SystemParamRanges, AReplacedValueIsLoggedOnce) {
    g_messages.clear();
    // The handler applies to the whole process, so it is installed only around the load and its
    // predecessor is kept for putting back.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    const SystemParams record =
        Loaded({{QStringLiteral("system6"), QStringLiteral("30 30 32 32 0 0 50 50 30000000")}});
    // Restored before the checks, so that messages from here on, and from later tests, go to their
    // usual place and not into the list.
    qInstallMessageHandler(previous);
    EXPECT_EQ(record.debounce_tenths, 100);
    EXPECT_EQ(g_messages.filter(QStringLiteral("system6 position 9")).size(), 1)
        << g_messages.join(QLatin1Char('\n')).toStdString();
    // The colon matters: "position 1" alone would also match positions 10 to 12 of this key. The
    // stored 30 is in range and must not be reported.
    EXPECT_EQ(g_messages.filter(QStringLiteral("system6 position 1:")).size(), 0);
}

// Output 5's level is range-tested before outputs 6-10 take it.
TEST(SystemParamRanges, Outputs6To10TakeTheTestedLevelOfOutput5) {
    // The fifteenth value is output 5's level, 7 here, which the range test brings to 1. If the
    // copy were made first, index 9 would hold the untested 7.
    const SystemParams record =
        Loaded({{QStringLiteral("system7"), QStringLiteral("0 0 0 0 1 1 1 0 1 0 0 0 0 0 7")}});
    EXPECT_EQ(record.output_inactive_level[4], 1);
    EXPECT_EQ(record.output_inactive_level[9], 1);
}
