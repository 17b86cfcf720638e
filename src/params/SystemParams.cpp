#include "params/SystemParams.h"

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"

namespace {

SystemParams g_currentRecord;
SystemParams g_editRecord;

// References to one field (F) or one array element (E) of the record, usable as plain function
// pointers in the key table below.
template <auto Member>
int& F(SystemParams& p) {
    return p.*Member;
}
template <auto Member, int Index>
int& E(SystemParams& p) {
    return (p.*Member)[Index];
}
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
const SystemParamKey kExposeTime{
    "exposeTime",
    4,
    {E<&P::exposure, 0>, E<&P::exposure, 1>, E<&P::exposure, 2>, E<&P::exposure, 3>},
    nullptr};
const SystemParamKey kAdjustPlus{
    "adjustPlus", 4, {E<&P::gain, 0>, E<&P::gain, 1>, E<&P::gain, 2>, E<&P::gain, 3>}, nullptr};
const SystemParamKey kNumFailDetect{
    "numFailDetect",
    8,
    {F<&P::machine_type>, F<&P::mould_selection>, F<&P::auto_exposure>, F<&P::auto_shading>, kSpare,
     F<&P::black_area_enabled>, F<&P::white_area_enabled>, F<&P::similarity_enabled>},
    nullptr};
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

int& FieldAt(const SystemParamKey& key, int index, SystemParams& record) {
    return key.fields[index] ? key.fields[index](record) : record.spare;
}

// Load checks.
void Above(int& value, int max, int fallback) {
    if (value > max) {
        value = fallback;
    }
}
void Outside(int& value, int min, int max, int fallback) {
    if (value < min || value > max) {
        value = fallback;
    }
}

void CheckCamera(SystemParams& p, int camera) {
    Above(p.exposure[camera], 10000, 30);
    Above(p.gain[camera], 10000, 32);
    Above(p.clarity[camera], 10000, 0);
    Above(p.truth[camera], 10000, 50);
}

}  // namespace

SystemParams* g_params = &g_currentRecord;
SystemParams* g_editParams = &g_editRecord;

void ResetSystemParams() {
    g_currentRecord = SystemParams();
    g_editRecord = SystemParams();
}

const QList<const SystemParamKey*>& SystemParamKeys() {
    static const QList<const SystemParamKey*> keys = {
        &kTrigInDelay, &kExposeTime, &kAdjustPlus, &kNumFailDetect, &kNumAllDetect, &kIsPswUsed,
        &kSystem1,     &kSystem2,    &kSystem3,    &kSystem4,       &kSharp,        &kContrast,
        &kSystem5,     &kSystem6,    &kSystem7,    &kSystem8,       &kSystem9,      &kSystem10,
        &kSystem11,    &kSystem12,   &kMirror};
    return keys;
}

const SystemParamKey* FindSystemParamKey(const QString& name) {
    for (const SystemParamKey* key : SystemParamKeys()) {
        if (name == QLatin1String(key->name)) {
            return key;
        }
    }
    return nullptr;
}

QString FormatParamValue(const SystemParamKey& key, SystemParams& record) {
    QStringList fields;
    for (int i = 0; i < key.fieldCount; ++i) {
        fields << QString::number(FieldAt(key, i, record));
    }
    return fields.join(QLatin1Char(' '));
}

void ParseParamValue(const SystemParamKey& key, const QString& value, SystemParams& record) {
    const QStringList fields = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < key.fieldCount; ++i) {
        FieldAt(key, i, record) = i < fields.size() ? fields[i].toInt() : 0;
    }
}

void ApplyLoadChecks(SystemParams& p) {
    p.running_machine_type = p.machine_type;
    for (int output = 5; output < kOutputCount; ++output) {
        p.output_inactive_level[output] = p.output_inactive_level[4];
    }

    for (int camera = 0; camera < 4; ++camera) {
        CheckCamera(p, camera);
    }
    Outside(p.running_machine_type, kMachineStandard, kMachineTurntable, kMachineStandard);
    p.machine_type = p.running_machine_type;
    Outside(p.mould_selection, 0, 3, 0);
    for (int& gamma : p.gamma) {
        Above(gamma, 10000, 70);
    }
    if (p.motion_correction != kMotionCorrectionOn) {
        p.motion_correction = kMotionCorrectionOff;
    }
    Above(p.pre_cut_tenths, 10000, 0);
    Above(p.ng_redetect_times, 10000, 0);
    Above(p.ok_image_records, 10000, 0);
    Outside(p.max_templates, 1, 100, 10);
    Outside(p.min_spot_size, 1, 100, 3);
    Above(p.ng_image_records, 10000, 0);
    Above(p.ejector_pulse_tenths, 10000, 0);
    Above(p.clamp_pulse_tenths, 10000, 0);
    Outside(p.language_index, 0, 3, 0);
    Outside(p.max_position_offset, 1, 8000, 8000);
    if (p.screen_off_seconds != 0) {
        Outside(p.screen_off_seconds, 30, 9999, 600);
    }
    Above(p.acquisition_speed, 100, 12);
    Above(p.input_timeout_seconds, 100000000, 60);
    Above(p.difference_multiplier, 4, 0);
    Above(p.auto_logout_seconds, 10000, 0);
    Outside(p.filter_size, 1, 100, 3);
    Outside(p.alarm_area, 1, 100000, 100);
    for (int camera = 4; camera < kMaxCameras; ++camera) {
        CheckCamera(p, camera);
    }
    Above(p.rotation_angle, 180, 0);
    Above(p.io_port_number, 100, 0);
    Outside(p.multi_detection_count, 2, 8, 2);
    for (int& range : p.temperature_range) {
        Above(range, 2, 1);
    }
    Above(p.spare, 100000000, 0);

    // A system with no algorithm enabled is not allowed.
    if (!p.defect_detection_enabled && !p.spot_detection_enabled && !p.black_area_enabled &&
        !p.white_area_enabled && !p.similarity_enabled && !p.white_count_enabled) {
        p.defect_detection_enabled = 1;
    }

    DeriveDetectionFields(p, true);
    FillIoNameTables(p);
}

void DeriveDetectionFields(SystemParams& p, bool rangeTestSelection) {
    const int product = p.product_detection_enabled;
    if (p.running_machine_type == kMachineStandard) {
        p.detections_per_cycle = 2;
        p.detection_enabled[0] = product;
        p.detection_enabled[1] = 1;
        return;
    }
    p.detections_per_cycle = 4;
    if (rangeTestSelection) {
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

void DeriveOnAccept(SystemParams& p) {
    const int running = p.running_machine_type;
    p.running_machine_type = p.machine_type;
    DeriveDetectionFields(p, false);
    if (p.machine_type == kMachineStandard) {
        const int level = p.ejector_pulse_on_product_ng ? 0 : 1;
        for (int output = 5; output <= 7; ++output) {
            p.output_inactive_level[output] = level;
        }
    }
    // The machine type chosen on a page takes effect at the next start.
    p.running_machine_type = running;
}

void FillIoNameTables(SystemParams& p) {
    static const int kInputs[3][5] = {
        {301, 302, 303, 304, 304}, {301, 302, 376, 377, 304}, {379, 380, 381, 382, 304}};
    static const int kOutputs[3][5] = {
        {305, 306, 307, 304, 304}, {305, 378, 307, 304, 304}, {378, 306, 307, 304, 304}};
    const int type = (p.running_machine_type >= 0 && p.running_machine_type <= 2)
                         ? p.running_machine_type
                         : kMachineStandard;
    for (int i = 0; i < kOutputCount; ++i) {
        p.input_names[i] = i < 5 ? UiText(kInputs[type][i]) : QString();
        p.output_names[i] = i < 5 ? UiText(kOutputs[type][i]) : QString();
    }
}
