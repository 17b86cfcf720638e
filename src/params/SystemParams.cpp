/*
 * Maps the parameter record to and from its stored text and brings loaded values into their
 * ranges. A key table links each position of a key's space-separated value to a record field, and
 * a second table gives ranges by key and 1-based position. Loading runs ParseParamValue for the
 * keys first and ApplyLoadChecks afterwards, which corrects values and then fills the fields that
 * follow from them; saving goes through FormatParamValue. Accepting an edit uses DeriveOnAccept
 * instead, which leaves the running machine type alone. Two records, current and edited, live here
 * behind global pointers.
 */
#include "params/SystemParams.h"

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"

#include <QtDebug>

namespace {

// Reached from outside through g_params and g_editParams, which are set to these two objects
// below.
SystemParams g_currentRecord;
SystemParams g_editRecord;

// References to one field (F) or one array element (E) of the record, usable as plain function
// pointers in the key table below.
template <auto Member>
int& F(SystemParams& p) {
    // The member is a template argument, so every field gets its own function with the same
    // signature, and the table can hold plain pointers without captured state.
    return p.*Member;
}
template <auto Member, int Index>
int& E(SystemParams& p) {
    return (p.*Member)[Index];
}
// Marks a position that has no field of its own. FieldAt sends it to record.spare, which all such
// positions share.
constexpr ParamFieldRef kSpare = nullptr;

using P = SystemParams;

// Keys in load order with the record field of every position.
const SystemParamKey kTrigInDelay{
    "trigInDelay",
    8,
    {E<&P::trigger_delay_tenths, 0>, E<&P::trigger_delay_tenths, 1>, E<&P::trigger_delay_tenths, 2>,
     E<&P::trigger_delay_tenths, 3>, E<&P::trigger_delay_tenths, 4>, E<&P::trigger_delay_tenths, 5>,
     E<&P::trigger_delay_tenths, 6>, E<&P::trigger_delay_tenths, 7>},
    nullptr};
// Covers the first four cameras only; cameras 5 and 6 are stored in system5, cameras 7 and 8 in
// system6. The same split holds for gain, clarity and truth.
const SystemParamKey kExposeTime{
    "exposeTime",
    4,
    {E<&P::exposure, 0>, E<&P::exposure, 1>, E<&P::exposure, 2>, E<&P::exposure, 3>},
    nullptr};
const SystemParamKey kAdjustPlus{
    "adjustPlus", 4, {E<&P::gain, 0>, E<&P::gain, 1>, E<&P::gain, 2>, E<&P::gain, 3>}, nullptr};
// The key name does not describe the content: these positions hold the machine type, the mould
// selection and several switches. The stored name must stay as it is for existing values to be
// found.
const SystemParamKey kNumFailDetect{
    "numFailDetect",
    8,
    {F<&P::machine_type>, F<&P::mould_selection>, F<&P::auto_exposure>, F<&P::auto_shading>, kSpare,
     F<&P::black_area_enabled>, F<&P::white_area_enabled>, F<&P::similarity_enabled>},
    nullptr};
// Holds the gamma of eight cameras, whatever the key name suggests.
const SystemParamKey kNumAllDetect{
    "numAllDetect",
    8,
    {E<&P::gamma, 0>, E<&P::gamma, 1>, E<&P::gamma, 2>, E<&P::gamma, 3>, E<&P::gamma, 4>,
     E<&P::gamma, 5>, E<&P::gamma, 6>, E<&P::gamma, 7>},
    nullptr};
const SystemParamKey kIsPswUsed{"isPswUsed", 1, {F<&P::password_enabled>}, nullptr};
const SystemParamKey kSystem1{
    "system1",
    9,
    {F<&P::semi_auto>, F<&P::product_detection_enabled>, F<&P::mould_follows_product>,
     F<&P::motion_correction>, F<&P::stop_clamping_when_stopped>, F<&P::pre_cut_tenths>,
     F<&P::ng_redetect_times>, F<&P::ok_image_records>, kSpare},
    nullptr};
// Position 12 is a spare between used ones. Inserting or removing an entry would shift the meaning
// of every later stored number, so new fields belong in spare positions.
const SystemParamKey kSystem2{
    "system2",
    18,
    {F<&P::cut_ejector_when_clamping>, F<&P::max_templates>, F<&P::min_spot_size>,
     F<&P::ng_image_records>, F<&P::ejector_pulse_tenths>, F<&P::clamp_pulse_tenths>,
     F<&P::ejector_pulse_on_product_ng>, F<&P::cut_clamp_after_mould_ok>,
     F<&P::no_ejector_control_by_product>, F<&P::password_for_skip_mould>,
     F<&P::password_for_add_template>, kSpare, F<&P::language_index>, F<&P::spare_output_function>,
     F<&P::max_position_offset>, F<&P::screen_off_seconds>, F<&P::acquisition_speed>,
     F<&P::input_timeout_seconds>},
    nullptr};
const SystemParamKey kSystem3{
    "system3",
    11,
    {F<&P::spare_input_function>, F<&P::alarm_cleared_by_safety_door>, F<&P::difference_multiplier>,
     F<&P::defect_detection_enabled>, F<&P::spot_detection_enabled>, F<&P::ignore_area_enabled>,
     F<&P::manual_locate_edit_enabled>, F<&P::show_all_algorithm_parameters>,
     F<&P::auto_logout_seconds>, F<&P::system3_kept10>, F<&P::safety_door_triggers_detection>},
    nullptr};
const SystemParamKey kSystem4{
    "system4", 3, {F<&P::template_auto_update>, F<&P::filter_size>, F<&P::alarm_area>}, nullptr};
const SystemParamKey kSharp{
    "sharp",
    4,
    {E<&P::clarity, 0>, E<&P::clarity, 1>, E<&P::clarity, 2>, E<&P::clarity, 3>},
    nullptr};
const SystemParamKey kContrast{
    "contrast", 4, {E<&P::truth, 0>, E<&P::truth, 1>, E<&P::truth, 2>, E<&P::truth, 3>}, nullptr};
// Positions 1-8 continue the camera settings, two cameras per setting: exposure, gain, clarity,
// truth. system6 has the same layout for the next two cameras, which lets BuildRanges treat both
// keys in one loop.
const SystemParamKey kSystem5{
    "system5",
    13,
    {E<&P::exposure, 4>, E<&P::exposure, 5>, E<&P::gain, 4>, E<&P::gain, 5>, E<&P::clarity, 4>,
     E<&P::clarity, 5>, E<&P::truth, 4>, E<&P::truth, 5>, F<&P::ok_ng_output_pulses>,
     F<&P::rotation_angle>, F<&P::cut_ejector_on_product_alarm>, F<&P::external_trigger>,
     F<&P::cut_clamp_on_mould_alarm>},
    nullptr};
const SystemParamKey kSystem6{
    "system6",
    12,
    {E<&P::exposure, 6>, E<&P::exposure, 7>, E<&P::gain, 6>, E<&P::gain, 7>, E<&P::clarity, 6>,
     E<&P::clarity, 7>, E<&P::truth, 6>, E<&P::truth, 7>, F<&P::debounce_tenths>,
     F<&P::result_statistics_enabled>, F<&P::system6_kept11>, F<&P::password_for_stop_detection>},
    nullptr};
// The output levels are not contiguous: outputs 1-3 are at positions 5-7, output 4 at 9 and output
// 5 at 15. The 1 in the value string is position 7, the level of output 3.
const SystemParamKey kSystem7{"system7",
                              20,
                              {F<&P::io_port_number>,
                               F<&P::colour_camera>,
                               F<&P::gray_channel>,
                               F<&P::display_manual_snapshot>,
                               E<&P::output_inactive_level, 0>,
                               E<&P::output_inactive_level, 1>,
                               E<&P::output_inactive_level, 2>,
                               F<&P::no_lens_optimisation>,
                               E<&P::output_inactive_level, 3>,
                               F<&P::show_factory_parameters>,
                               F<&P::template_is_ng_image>,
                               F<&P::system7_kept12>,
                               F<&P::show_regions_on_live>,
                               kSpare,
                               E<&P::output_inactive_level, 4>,
                               kSpare,
                               kSpare,
                               kSpare,
                               kSpare,
                               F<&P::white_count_enabled>},
                              // Alarm output closed when inactive.
                              "0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"};
// Position 1 is the multi-detection count, positions 2-9 the trigger input slots and 10-17 the cut
// modes. A count of 0, as in the value string, loads as 2 because its range is 2 to 8.
const SystemParamKey kSystem8{"system8",
                              20,
                              {F<&P::multi_detection_count>,
                               E<&P::trigger_input_slot, 0>,
                               E<&P::trigger_input_slot, 1>,
                               E<&P::trigger_input_slot, 2>,
                               E<&P::trigger_input_slot, 3>,
                               E<&P::trigger_input_slot, 4>,
                               E<&P::trigger_input_slot, 5>,
                               E<&P::trigger_input_slot, 6>,
                               E<&P::trigger_input_slot, 7>,
                               E<&P::cut_mode, 0>,
                               E<&P::cut_mode, 1>,
                               E<&P::cut_mode, 2>,
                               E<&P::cut_mode, 3>,
                               E<&P::cut_mode, 4>,
                               E<&P::cut_mode, 5>,
                               E<&P::cut_mode, 6>,
                               E<&P::cut_mode, 7>,
                               F<&P::cut_ejector_after_product_ok>,
                               F<&P::use_log>,
                               F<&P::match_template_brightness>},
                              "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};
// Target distances start at position 11, so index 0 is position 11 and index 7 is position 18.
const SystemParamKey kSystem9{"system9",
                              20,
                              {E<&P::output_column_owner, 0>,
                               E<&P::output_column_owner, 1>,
                               E<&P::output_column_owner, 2>,
                               E<&P::output_column_owner, 3>,
                               E<&P::output_column_owner, 4>,
                               E<&P::output_column_owner, 5>,
                               E<&P::output_column_owner, 6>,
                               E<&P::output_column_owner, 7>,
                               kSpare,
                               F<&P::temperature_alarm_enabled>,
                               E<&P::target_distance, 0>,
                               E<&P::target_distance, 1>,
                               E<&P::target_distance, 2>,
                               E<&P::target_distance, 3>,
                               E<&P::target_distance, 4>,
                               E<&P::target_distance, 5>,
                               E<&P::target_distance, 6>,
                               E<&P::target_distance, 7>,
                               kSpare,
                               F<&P::temperature_waveform_shown>},
                              "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};
// Positions 17-20 hold the temperature range of indexes 0-3; system11 holds indexes 4-7 at the
// same positions.
const SystemParamKey kSystem10{
    "system10",
    20,
    {E<&P::input_function_name, 0>,  E<&P::input_function_name, 1>,  E<&P::input_function_name, 2>,
     E<&P::input_function_name, 3>,  E<&P::input_function_name, 4>,  E<&P::input_function_name, 5>,
     E<&P::input_function_name, 6>,  E<&P::input_function_name, 7>,  E<&P::output_function_name, 0>,
     E<&P::output_function_name, 1>, E<&P::output_function_name, 2>, E<&P::output_function_name, 3>,
     E<&P::output_function_name, 4>, E<&P::output_function_name, 5>, E<&P::output_function_name, 6>,
     E<&P::output_function_name, 7>, E<&P::temperature_range, 0>,    E<&P::temperature_range, 1>,
     E<&P::temperature_range, 2>,    E<&P::temperature_range, 3>},
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};
// The first sixteen positions have no range, so their numbers are read and written back unchanged.
const SystemParamKey kSystem11{
    "system11",
    20,
    {E<&P::system11_kept, 0>,     E<&P::system11_kept, 1>,     E<&P::system11_kept, 2>,
     E<&P::system11_kept, 3>,     E<&P::system11_kept, 4>,     E<&P::system11_kept, 5>,
     E<&P::system11_kept, 6>,     E<&P::system11_kept, 7>,     E<&P::system11_kept, 8>,
     E<&P::system11_kept, 9>,     E<&P::system11_kept, 10>,    E<&P::system11_kept, 11>,
     E<&P::system11_kept, 12>,    E<&P::system11_kept, 13>,    E<&P::system11_kept, 14>,
     E<&P::system11_kept, 15>,    E<&P::temperature_range, 4>, E<&P::temperature_range, 5>,
     E<&P::temperature_range, 6>, E<&P::temperature_range, 7>},
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};
// Positions 4-9 are kept without a range test; 11-20 are spare and all resolve to the one spare
// field.
const SystemParamKey kSystem12{"system12",
                               20,
                               {F<&P::angle_correction>,
                                F<&P::output5_delay_after_input4_tenths>,
                                F<&P::output5_delay_after_input5_tenths>,
                                E<&P::system12_kept, 0>,
                                E<&P::system12_kept, 1>,
                                E<&P::system12_kept, 2>,
                                E<&P::system12_kept, 3>,
                                E<&P::system12_kept, 4>,
                                E<&P::system12_kept, 5>,
                                F<&P::detection_signal_separation>,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare,
                                kSpare},
                               "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};
// Horizontal flags come first, then vertical ones: index 2 is at position 3 for horizontal and at
// position 11 for vertical.
const SystemParamKey kMirror{
    "mirror",
    16,
    {E<&P::mirror_horizontal, 0>, E<&P::mirror_horizontal, 1>, E<&P::mirror_horizontal, 2>,
     E<&P::mirror_horizontal, 3>, E<&P::mirror_horizontal, 4>, E<&P::mirror_horizontal, 5>,
     E<&P::mirror_horizontal, 6>, E<&P::mirror_horizontal, 7>, E<&P::mirror_vertical, 0>,
     E<&P::mirror_vertical, 1>, E<&P::mirror_vertical, 2>, E<&P::mirror_vertical, 3>,
     E<&P::mirror_vertical, 4>, E<&P::mirror_vertical, 5>, E<&P::mirror_vertical, 6>,
     E<&P::mirror_vertical, 7>},
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};

// The index is 0-based, while ranges count positions from 1. There is no bounds check, so it must
// be below key.fieldCount.
int& FieldAt(const SystemParamKey& key, int index, SystemParams& record) {
    return key.fields[index] ? key.fields[index](record) : record.spare;
}

// Replaces an out-of-range value by the fallback, not by the nearest bound.
void Outside(int& value, int min, int max, int fallback) {
    if (value < min || value > max) {
        value = fallback;
    }
}

// Names the last member of a ParamRange where 0 is accepted although it lies below the minimum.
constexpr bool kZeroAllowed = true;
// With kNearestBound a stored 5 loads as 1 and a stored -1 as 0.
ParamRange Switch(const char* key, int position) {
    return {key, position, 0, 1, kNearestBound, false};
}
void AddSwitches(QList<ParamRange>& list, const char* key, std::initializer_list<int> positions) {
    for (int position : positions) {
        list << Switch(key, position);
    }
}
// Exposure, gain, clarity and truth of `count` cameras, each setting over `count` positions
// (exposeTime ... contrast hold one setting of four cameras; system5/6 two of each).
void AddCameraSettings(QList<ParamRange>& list, const char* key, int setting, int first,
                       int count) {
    // Indexed by setting: 0 exposure, 1 gain, 2 clarity, 3 truth. Key and position are
    // placeholders that the loop fills in. Adding a row changes nothing until a caller passes its
    // index.
    static const ParamRange kSettings[] = {{"", 0, 1, 100, 30, false},
                                           {"", 0, 0, 64, 32, false},
                                           {"", 0, 0, 100, 0, false},
                                           {"", 0, 0, 200, 50, false}};
    for (int k = 0; k < count; ++k) {
        ParamRange range = kSettings[setting];
        range.key = key;
        // For system5 the truth call has first = 7 and count = 2, giving positions 7 and 8.
        range.position = first + k;
        list << range;
    }
}

// Positions left out are deliberately untested: LoadedValue is never asked about them, so whatever
// was stored stays. That goes for spare positions and the kept fields. Every key named here must
// be in SystemParamKeys and every position must exist in it, since ApplyLoadChecks verifies
// neither.
QList<ParamRange> BuildRanges() {
    QList<ParamRange> r;
    r << ParamRange{"trigInDelay", 1, 0, 10000, kNearestBound, false}
      << ParamRange{"trigInDelay", 2, 0, 10000, kNearestBound, false};
    AddCameraSettings(r, "exposeTime", 0, 1, 4);
    AddCameraSettings(r, "adjustPlus", 1, 1, 4);
    r << ParamRange{"numFailDetect",  1,    kMachineStandard, kMachineTurntable,
                    kMachineStandard, false}
      << ParamRange{"numFailDetect", 2, 0, 3, 0, false};
    AddSwitches(r, "numFailDetect", {3, 4, 6, 7, 8});
    // One gamma position per camera, so kMaxCameras must not exceed the eight positions of this
    // key.
    for (int camera = 1; camera <= kMaxCameras; ++camera) {
        r << ParamRange{"numAllDetect", camera, 0, 250, 70, false};
    }
    AddSwitches(r, "isPswUsed", {1});
    AddSwitches(r, "system1", {1, 2, 3});
    // Not a switch, as its two values are the motion-correction constants rather than 0 and 1.
    r << ParamRange{"system1", 4, kMotionCorrectionOff, kMotionCorrectionOn, kMotionCorrectionOff,
                    false};
    AddSwitches(r, "system1", {5});
    r << ParamRange{"system1", 6, 0, 100, 0, false} << ParamRange{"system1", 7, 0, 10, 0, false}
      << ParamRange{"system1", 8, 0, 500, 0, false};
    AddSwitches(r, "system2", {1});
    r << ParamRange{"system2", 2, 1, 100, 10, false} << ParamRange{"system2", 3, 1, 20, 3, false}
      << ParamRange{"system2", 4, 0, 500, 0, false} << ParamRange{"system2", 5, 0, 1000, 0, false}
      << ParamRange{"system2", 6, 0, 1000, 0, false};
    AddSwitches(r, "system2", {7, 8, 9, 10, 11});
    // Screen-off time at position 16 accepts 0 besides 30 to 9999: a stored 0 stays 0, while 20 is
    // replaced by 600.
    r << ParamRange{"system2", 13, 0, 3, 0, false} << ParamRange{"system2", 14, 0, 3, 0, false}
      << ParamRange{"system2", 15, 1, 8000, 8000, false}
      << ParamRange{"system2", 16, 30, 9999, 600, kZeroAllowed}
      << ParamRange{"system2", 17, 0, 32, 12, false}
      << ParamRange{"system2", 18, 0, 10000, 60, false};
    r << ParamRange{"system3", 1, 0, 3, 0, false};
    AddSwitches(r, "system3", {2});
    r << ParamRange{"system3", 3, 0, 4, 0, false};
    AddSwitches(r, "system3", {4, 5, 6, 7, 8});
    r << ParamRange{"system3", 9, 0, 1000, 0, false};
    AddSwitches(r, "system3", {11});
    AddSwitches(r, "system4", {1});
    // The page offers 0 for "Area", but a stored 0 has always loaded as 100.
    r << ParamRange{"system4", 2, 1, 10, 3, false} << ParamRange{"system4", 3, 1, 1000, 100, false};
    AddCameraSettings(r, "sharp", 2, 1, 4);
    AddCameraSettings(r, "contrast", 3, 1, 4);
    for (const char* key : {"system5", "system6"}) {
        for (int setting = 0; setting < 4; ++setting) {
            // Each setting takes two positions: setting 2 (clarity) starts at 1 + 2 * 2 = 5 and
            // fills positions 5 and 6.
            AddCameraSettings(r, key, setting, 1 + 2 * setting, 2);
        }
    }
    AddSwitches(r, "system5", {9});
    r << ParamRange{"system5", 10, 0, 180, 0, false};
    AddSwitches(r, "system5", {11, 12, 13});
    r << ParamRange{"system6", 9, 0, 100, kNearestBound, false};
    AddSwitches(r, "system6", {10, 12});
    // Port numbers 0-8 name "COM1" ... "COM9".
    r << ParamRange{"system7", 1, 0, 8, 0, false};
    AddSwitches(r, "system7", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 20});
    r << ParamRange{"system8", 1, 2, 8, 2, false};
    AddSwitches(r, "system8", {18, 19, 20});
    AddSwitches(r, "system9", {10});
    // These eight positions are the target distances. Values outside go to the nearest bound, so
    // 350 loads as 300.
    for (int position = 11; position <= 18; ++position) {
        r << ParamRange{"system9", position, 0, 300, kNearestBound, false};
    }
    AddSwitches(r, "system9", {20});
    // Both keys keep four temperature ranges in their last four positions, with 1 as the
    // replacement for anything outside 0 to 2.
    for (const char* key : {"system10", "system11"}) {
        for (int position = 17; position <= 20; ++position) {
            r << ParamRange{key, position, 0, 2, 1, false};
        }
    }
    AddSwitches(r, "system12", {1});
    r << ParamRange{"system12", 2, 0, 10000, kNearestBound, false}
      << ParamRange{"system12", 3, 0, 10000, kNearestBound, false};
    AddSwitches(r, "system12", {10});
    for (int position = 1; position <= 16; ++position) {
        r << Switch("mirror", position);
    }
    return r;
}

}  // namespace

SystemParams* g_params = &g_currentRecord;
SystemParams* g_editParams = &g_editRecord;

// Assigns into the existing objects, so pointers to the two records stay valid while all their
// fields return to the defaults.
void ResetSystemParams() {
    g_currentRecord = SystemParams();
    g_editRecord = SystemParams();
}

// The order of this list is the load order. A key left out is not found by FindSystemParamKey, and
// a range naming it would make ApplyLoadChecks dereference null.
const QList<const SystemParamKey*>& SystemParamKeys() {
    static const QList<const SystemParamKey*> keys = {
        &kTrigInDelay, &kExposeTime, &kAdjustPlus, &kNumFailDetect, &kNumAllDetect, &kIsPswUsed,
        &kSystem1,     &kSystem2,    &kSystem3,    &kSystem4,       &kSharp,        &kContrast,
        &kSystem5,     &kSystem6,    &kSystem7,    &kSystem8,       &kSystem9,      &kSystem10,
        &kSystem11,    &kSystem12,   &kMirror};
    return keys;
}

// Built on the first call and unchanged afterwards, so the pointers FindParamRange returns stay
// valid.
const QList<ParamRange>& SystemParamRanges() {
    static const QList<ParamRange> ranges = BuildRanges();
    return ranges;
}

// The position is 1-based. Null is a normal answer, for example for system8 position 2, and means
// that the position has no limits.
const ParamRange* FindParamRange(const QString& key, int position) {
    for (const ParamRange& range : SystemParamRanges()) {
        if (range.position == position && key == QLatin1String(range.key)) {
            return &range;
        }
    }
    return nullptr;
}

// Returns a value in range as it is, then tries the fallback, and uses the nearest bound only if
// the range asks for it. Exposure 0 becomes 30, its fallback, whereas a trigger delay of 12000
// becomes 10000, its upper bound.
int LoadedValue(const ParamRange& range, int stored) {
    if ((stored >= range.min && stored <= range.max) || (range.zeroAllowed && stored == 0)) {
        return stored;
    }
    if (range.fallback != kNearestBound) {
        return range.fallback;
    }
    return stored < range.min ? range.min : range.max;
}

// The comparison is case-sensitive; an unknown name gives null.
const SystemParamKey* FindSystemParamKey(const QString& name) {
    for (const SystemParamKey* key : SystemParamKeys()) {
        if (name == QLatin1String(key->name)) {
            return key;
        }
    }
    return nullptr;
}

// The record is not const only because the field functions return writable references; nothing is
// changed. Every spare position is written with the same number, the current content of
// record.spare.
QString FormatParamValue(const SystemParamKey& key, SystemParams& record) {
    QStringList fields;
    for (int i = 0; i < key.fieldCount; ++i) {
        fields << QString::number(FieldAt(key, i, record));
    }
    return fields.join(QLatin1Char(' '));
}

// Always assigns every position of the key. Missing or unreadable numbers become 0 and surplus
// ones are ignored. "30 40" for exposeTime gives 30 40 0 0, which ApplyLoadChecks then turns into
// 30 40 30 30. With several spare positions the last one parsed remains in record.spare.
void ParseParamValue(const SystemParamKey& key, const QString& value, SystemParams& record) {
    // Skipping empty parts keeps a doubled space from shifting the later positions.
    const QStringList fields = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < key.fieldCount; ++i) {
        FieldAt(key, i, record) = i < fields.size() ? fields[i].toInt() : 0;
    }
}

// Usable means not blank, no longer than kPasswordMaxLength, and made only of printable characters
// up to 0xFF. The length is that of the untrimmed text.
bool IsUsablePassword(const QString& stored) {
    if (stored.trimmed().isEmpty() || stored.size() > kPasswordMaxLength) {
        return false;
    }
    for (const QChar c : stored) {
        if (c.unicode() > 0xFF || !c.isPrint()) {
            return false;
        }
    }
    return true;
}

// An empty entry never matches. If the stored text is not usable, the factory password is expected
// in its place; otherwise the comparison is exact, including case and spaces.
bool PasswordMatches(const QString& stored, const QString& entered) {
    if (entered.isEmpty()) {
        return false;
    }
    const QString expected =
        IsUsablePassword(stored) ? stored : QString::fromLatin1(kFactoryPassword);
    return entered == expected;
}

// Runs once the keys are parsed. The order matters: ranges first, then the running machine type,
// then everything derived from it, so the later steps work on corrected values.
void ApplyLoadChecks(SystemParams& p) {
    for (const ParamRange& range : SystemParamRanges()) {
        const SystemParamKey* key = FindSystemParamKey(QLatin1String(range.key));
        // A reference into the record, so the assignment below changes the field itself; the
        // warning is built before that, while the stored number is still there.
        int& value = FieldAt(*key, range.position - 1, p);
        const int loaded = LoadedValue(range, value);
        if (loaded != value) {
            qWarning().noquote() << QStringLiteral(
                                        "parameter %1 position %2: value %3 is outside %4..%5, "
                                        "loaded as %6")
                                        .arg(QLatin1String(range.key))
                                        .arg(range.position)
                                        .arg(value)
                                        .arg(range.min)
                                        .arg(range.max)
                                        .arg(loaded);
            value = loaded;
        }
    }
    // Only a load makes the stored machine type the running one; DeriveOnAccept keeps the previous
    // one.
    p.running_machine_type = p.machine_type;
    // After the range test, so outputs 6-10 never take an out-of-range level.
    for (int output = 5; output < kOutputCount; ++output) {
        // Only indexes 0-4 have a stored position. The others take the level of output 5, index 4.
        p.output_inactive_level[output] = p.output_inactive_level[4];
    }
    // The spare field has no entry in the range table, so this is its only limit.
    if (p.spare > 100000000) {
        p.spare = 0;
    }

    // A system with no algorithm enabled is not allowed.
    if (!p.defect_detection_enabled && !p.spot_detection_enabled && !p.black_area_enabled &&
        !p.white_area_enabled && !p.similarity_enabled && !p.white_count_enabled) {
        p.defect_detection_enabled = 1;
    }

    DeriveDetectionFields(p, true);
    FillIoNameTables(p);
}

// Works from running_machine_type, not machine_type, so callers must set the running type first. A
// standard machine has two detections per cycle, product and mould; the others have four, as two
// such pairs.
void DeriveDetectionFields(SystemParams& p, bool rangeTestSelection) {
    const int product = p.product_detection_enabled;
    if (p.running_machine_type == kMachineStandard) {
        p.detections_per_cycle = 2;
        p.detection_enabled[0] = product;
        // Entries 2 and 3 and the mould side keep their values here, since this machine type uses
        // only the first two.
        p.detection_enabled[1] = 1;
        return;
    }
    p.detections_per_cycle = 4;
    if (rangeTestSelection) {
        // Without this test a selection outside 0 to 3 reaches the default case and leaves the
        // enabled flags as they were.
        Outside(p.mould_selection, 0, 3, 0);
    }
    switch (p.mould_selection) {
        case 0:
            p.detection_enabled[0] = product;
            p.detection_enabled[1] = 1;
            p.detection_enabled[2] = 0;
            p.detection_enabled[3] = 0;
            p.mould_side = kMouldLeft;
            break;
        case 1:
            p.detection_enabled[0] = 0;
            p.detection_enabled[1] = 0;
            p.detection_enabled[2] = product;
            p.detection_enabled[3] = 1;
            p.mould_side = kMouldRight;
            break;
        // Both pairs run, so neither side is chosen and mould_side keeps its value.
        case 2:
        case 3:
            p.detection_enabled[0] = product;
            p.detection_enabled[1] = 1;
            p.detection_enabled[2] = product;
            p.detection_enabled[3] = 1;
            break;
        default:
            break;
    }
}

// Borrows the running type for the chosen one, because DeriveDetectionFields reads only that
// field, and gives it back at the end. An early return in between would make the new type take
// effect at once.
void DeriveOnAccept(SystemParams& p) {
    const int running = p.running_machine_type;
    p.running_machine_type = p.machine_type;
    DeriveDetectionFields(p, false);
    if (p.machine_type == kMachineStandard) {
        // Indexes 5-7 are outputs 6-8. With the ejector pulse on product NG switched on, their
        // inactive level is 0, otherwise 1.
        const int level = p.ejector_pulse_on_product_ng ? 0 : 1;
        for (int output = 5; output <= 7; ++output) {
            p.output_inactive_level[output] = level;
        }
    }
    // The machine type chosen on a page takes effect at the next start.
    p.running_machine_type = running;
}

// Needs the running machine type and the language, so ApplyLoadChecks calls it last. The tables
// have one row per machine type and one message number per signal: input 3 of type 1 shows message
// 376.
void FillIoNameTables(SystemParams& p) {
    static const int kInputs[3][5] = {
        {301, 302, 303, 304, 304}, {301, 302, 376, 377, 304}, {379, 380, 381, 382, 304}};
    static const int kOutputs[3][5] = {
        {305, 306, 307, 304, 304}, {305, 378, 307, 304, 304}, {378, 306, 307, 304, 304}};
    // A type outside the three rows would read past the tables, so the standard row is used for
    // it.
    const int type = (p.running_machine_type >= 0 && p.running_machine_type <= 2)
                         ? p.running_machine_type
                         : kMachineStandard;
    // In the record's language: it is loaded before the process takes it over.
    const int language = EffectiveLanguage(p.language_index);
    // One loop fills both name arrays. Signals from the sixth on have no message and get an empty
    // name.
    for (int i = 0; i < kOutputCount; ++i) {
        p.input_names[i] = i < 5 ? CatalogueText(kInputs[type][i], language) : QString();
        p.output_names[i] = i < 5 ? CatalogueText(kOutputs[type][i], language) : QString();
    }
}
