#pragma once

#include <QString>
#include <QStringList>
#include <climits>

#include "app/Limits.h"

// The in-memory record of every system parameter (table `sysparam` of "PARAM.db").
//
// Process-wide instances (both always valid, never null; read and written on the GUI thread):
//   g_params      the current record, read by every room; replaced only as a whole when a
//                 parameter page is accepted (*g_params = *g_editParams)
//   g_editParams  the edit copy the parameter pages work on
// ResetSystemParams() puts both back to the record defaults (start-up and tests).
//
// Field names say what a value means; a unit suffix names its unit: _tenths (tenths of a second),
// _seconds. Arrays indexed by camera are 0-based (index 0 = camera 1); output and input arrays
// are 0-based too (index 0 = output 1). The stored key and position of every field is listed in
// one table in SystemParams.cpp (SystemParamKeys()).

constexpr int kOutputCount = 10;
constexpr int kPasswordMaxLength = 99;  // a stored password of 100 characters or more is ignored
// Stands in for a stored password that is missing, empty or unreadable, until one is saved.
constexpr const char* kFactoryPassword = "314159";

enum MachineType { kMachineStandard = 0, kMachineTwoColour = 1, kMachineTurntable = 2 };
enum MouldSide { kMouldLeft = 0, kMouldRight = 1 };
enum MotionCorrection { kMotionCorrectionOff = -1, kMotionCorrectionOn = 0 };

struct SystemParams {
    // trigInDelay: delay from a detection's trigger to its image grab. [0] product detection
    // ("Proc DLY"), [1] mould detection ("Mold DLY"); [2..7] kept and written back unchanged.
    int trigger_delay_tenths[8] = {};

    // Camera settings of cameras 1-8 (exposeTime/adjustPlus/sharp/contrast hold cameras 1-4,
    // system5 cameras 5-6, system6 cameras 7-8).
    int exposure[kMaxCameras] = {};  // "Exposure" 1-100
    int gain[kMaxCameras] = {};      // "Gain" 0-64
    int clarity[kMaxCameras] = {};   // "Clarity" 0-100
    int truth[kMaxCameras] = {};     // "Truth" 0-200
    int gamma[kMaxCameras] = {};     // numAllDetect, "Gamma" 0-250

    // numFailDetect
    int machine_type = kMachineStandard;  // pending type: shown and saved by the pages
    int mould_selection = 0;              // two-colour: 0 left, 1 right, 2 both ("All molds")
    int auto_exposure = 0;
    int auto_shading = 0;
    int black_area_enabled = 0;
    int white_area_enabled = 0;
    int similarity_enabled = 0;

    // isPswUsed, password
    int password_enabled = 0;
    QString password;  // Latin-1, at most kPasswordMaxLength characters

    // system1
    int semi_auto = 0;
    int product_detection_enabled = 0;
    int mould_follows_product = 0;  // "Two same parameters"
    int motion_correction = kMotionCorrectionOff;
    int stop_clamping_when_stopped = 0;
    int pre_cut_tenths = 0;
    int ng_redetect_times = 0;
    int ok_image_records = 0;  // per detection; restart

    // system2
    int cut_ejector_when_clamping = 0;
    int max_templates = 0;  // per detection; restart
    int min_spot_size = 0;
    int ng_image_records = 0;  // per detection; restart
    int ejector_pulse_tenths = 0;
    int clamp_pulse_tenths = 0;
    int ejector_pulse_on_product_ng = 0;  // ejector pulse instead of alarm
    int cut_clamp_after_mould_ok = 0;
    int no_ejector_control_by_product = 0;
    int password_for_skip_mould = 0;
    int password_for_add_template = 0;
    int language_index = 0;         // loaded copy; g_languageIndex is what is used and saved
    int spare_output_function = 0;  // 0 none, 1..3: output 4 mirrors output 1..3
    int max_position_offset = 0;
    int screen_off_seconds = 0;  // 0 = never
    int acquisition_speed = 0;
    int input_timeout_seconds = 0;

    // system3
    int spare_input_function = 0;  // 0 none, 1..3: input 4 stands in for input 1..3
    int alarm_cleared_by_safety_door = 0;
    int difference_multiplier = 0;  // "Amplify"
    int defect_detection_enabled = 0;
    int spot_detection_enabled = 0;
    int ignore_area_enabled = 0;
    int manual_locate_edit_enabled = 0;
    int show_all_algorithm_parameters = 0;
    int auto_logout_seconds = 0;  // 0 = never
    int system3_kept10 = 0;       // kept and written back unchanged
    int safety_door_triggers_detection = 0;

    // system4
    int template_auto_update = 0;
    int filter_size = 0;
    int alarm_area = 0;

    // system5 (positions 9-13)
    int ok_ng_output_pulses = 0;
    int rotation_angle = 0;
    int cut_ejector_on_product_alarm = 0;
    int external_trigger = 0;
    int cut_clamp_on_mould_alarm = 0;

    // system6 (positions 9-12)
    int debounce_tenths = 0;            // "Shake erase time"
    int result_statistics_enabled = 0;  // restart
    int system6_kept11 = 0;
    int password_for_stop_detection = 0;

    // system7
    int io_port_number = 0;  // 0-based; restart
    int colour_camera = 0;   // restart
    int gray_channel = 0;    // restart
    int display_manual_snapshot = 0;
    // Inactive level of outputs 1-10: 0 open ("Break"), 1 closed ("Close"). Stored are outputs
    // 1-4 and 5 (shared by 5-10); 6-10 are derived.
    int output_inactive_level[kOutputCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int no_lens_optimisation = 0;  // restart
    int show_factory_parameters = 0;
    int template_is_ng_image = 0;
    int system7_kept12 = 0;
    int show_regions_on_live = 0;
    int white_count_enabled = 0;

    // system8
    int multi_detection_count = 2;
    int trigger_input_slot[8] = {};
    int cut_mode[8] = {};
    int cut_ejector_after_product_ok = 0;
    int use_log = 0;
    int match_template_brightness = 0;

    // system9
    int output_column_owner[8] = {};
    int temperature_alarm_enabled = 0;
    int target_distance[kMaxCameras] = {};
    int temperature_waveform_shown = 0;

    // system10, system11
    int input_function_name[8] = {};
    int output_function_name[8] = {};
    int temperature_range[kMaxCameras] = {};
    int system11_kept[16] = {};

    // system12
    int angle_correction = 0;
    int output5_delay_after_input4_tenths = 0;
    int output5_delay_after_input5_tenths = 0;
    int system12_kept[6] = {};  // positions 4-9
    int detection_signal_separation = 0;

    // mirror
    int mirror_horizontal[kMaxCameras] = {};
    int mirror_vertical[kMaxCameras] = {};

    // Every position marked spare reads into and writes from this one field.
    int spare = 0;

    // Derived at load (and on accepting a parameter page); never stored.
    int running_machine_type = kMachineStandard;  // fixed for the whole run
    int detections_per_cycle = 2;
    int detection_enabled[4] = {0, 1, 0, 0};
    int mould_side = kMouldLeft;
    int bound_camera_count = 0;          // SN.db slots holding a serial number
    QString input_names[kOutputCount];   // labels of inputs 1-5 (6-10 empty)
    QString output_names[kOutputCount];  // labels of outputs 1-5 (6-10 empty)
};

extern SystemParams* g_params;
extern SystemParams* g_editParams;

// Puts the current record and the edit copy back to the defaults.
void ResetSystemParams();

// One stored position of a key: a field of the record, or the shared spare field when null.
using ParamFieldRef = int& (*)(SystemParams&);

struct SystemParamKey {
    const char* name;
    int fieldCount;
    ParamFieldRef fields[20];  // [position - 1]; nullptr = spare
    // Inserted when the row is missing at load (nullptr = nothing is inserted).
    const char* insertWhenMissing;
};

// The key/position table in load order (the password key is text and not in the table).
const QList<const SystemParamKey*>& SystemParamKeys();
const SystemParamKey* FindSystemParamKey(const QString& name);

// Value text of a key: the fields separated by single blanks.
QString FormatParamValue(const SystemParamKey& key, SystemParams& record);
// Parses a value into the record: missing trailing fields read 0, extra fields are ignored.
void ParseParamValue(const SystemParamKey& key, const QString& value, SystemParams& record);

// Page range of one stored position, tested at load. A value outside [min, max] is replaced by
// `fallback`, or by the nearest bound where fallback is kNearestBound. zeroAllowed keeps a 0
// ("never") below a range that starts above it.
constexpr int kNearestBound = INT_MIN;
struct ParamRange {
    const char* key;
    int position;  // 1-based, as stored
    int min;
    int max;
    int fallback;
    bool zeroAllowed;
};
// Every numeric position that a page edits or a room reads, in load order. Positions that are
// only kept and written back, spare positions and the multi-detection IO tables (system8 2-17,
// system9 1-8, system10 1-16) are not listed.
const QList<ParamRange>& SystemParamRanges();
const ParamRange* FindParamRange(const QString& key, int position);
// The value a stored one loads as under its range.
int LoadedValue(const ParamRange& range, int stored);

// A stored password the login box can compare with: 1 to kPasswordMaxLength printable Latin-1
// characters, not all blanks.
bool IsUsablePassword(const QString& stored);
// The login box's comparison: an empty entry never logs in, and an unusable stored password is
// replaced by kFactoryPassword (never by an empty one).
bool PasswordMatches(const QString& stored, const QString& entered);

// Load steps after the rows are read, in order: output 5's level to outputs 6-10, the range
// table (each replaced value logged once), the all-algorithms-off rule, the derived detection
// fields and the name tables.
void ApplyLoadChecks(SystemParams& record);

// Derived detection fields: detections per cycle, detection 1-4 enabled, the mould side.
// At load the mould selection is range-tested first; on accepting a page it is not.
void DeriveDetectionFields(SystemParams& record, bool rangeTestSelection);

// A parameter page's accept step on the edit copy: the user's selected machine type becomes the
// running type for the derivation, and on a standard machine outputs 6-8 follow "ejector pulse
// instead of alarm" (level 0 when on, 1 otherwise).
void DeriveOnAccept(SystemParams& record);

// Input and output name tables by the running machine type, in the record's language.
void FillIoNameTables(SystemParams& record);
