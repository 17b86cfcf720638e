/*
 * Describes the editable parameters as rows of one constant table and drives reading, writing,
 * change recording and restart notes from them. A row leads to an int inside a SystemParams
 * record, either through a stored key and a position in it or through a per-camera array; getter
 * and setter resolve it with the same helper. The setter brings a value into its legal form first,
 * so editors should not write the ints directly. For the change record, the old and new records
 * are compared row by row, and the row order decides the order of the text.
 */
#include "params/ParameterFields.h"

#include <algorithm>

#include "app/TextCatalogue.h"

namespace {

using K = FieldKind;
using R = RecordStyle;
using P = ParamPage;
using S = SystemParams;

// The rows are built once, on the first call, so pointers to them stay valid. Positions count from
// 1: the row with system4, position 2, label 22 and limits 1 and 10 is the second value of
// system4, named by message 22 and clamped to 1 to 10. A camera row has position 0 and names a
// member array instead. Order matters: the system rows must come first and the recorded camera
// rows next, because ParameterChangeText inserts the camera fragments at the first plain row of
// another page.
const std::vector<ParameterField>& Table() {
    static const std::vector<ParameterField> table = {
        // System page, in the order of the change record.
        {P::System,
         "trigInDelay",
         1,
         161,
         K::Tenths,
         0,
         10000,
         {},
         R::Delay,
         263,
         kNoRestart,
         false},
        {P::System,
         "trigInDelay",
         2,
         162,
         K::Tenths,
         0,
         10000,
         {},
         R::Delay,
         264,
         kNoRestart,
         false},
        // The delays of output 5 after input 4 and after input 5.
        {P::System,
         "system12",
         2,
         1031,
         K::Tenths,
         0,
         10000,
         {},
         R::None,
         0,
         kNoRestart,
         false,
         nullptr,
         true},
        {P::System,
         "system12",
         3,
         1032,
         K::Tenths,
         0,
         10000,
         {},
         R::None,
         0,
         kNoRestart,
         false,
         nullptr,
         true},
        {P::System, "system1", 7, 908, K::Number, 0, 10, {}, R::Redetect, 264, kNoRestart, false},
        {P::System, "system4", 2, 22, K::Number, 1, 10, {}, R::Value, 0, kNoRestart, false},
        {P::System, "system4", 3, 24, K::Number, 0, 1000, {}, R::Value, 0, kNoRestart, false},
        {P::System, "system1", 1, 174, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::System, "system1", 2, 175, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::System, "system1", 4, 176, K::MotionCheck, -1, 0, {}, R::Flag, 0, kNoRestart, false},
        {P::System, "system1", 3, 177, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::System, "system4", 1, 400, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::System, "isPswUsed", 1, 170, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        // Camera page: the selected camera's settings.
        {P::Camera,
         "",
         0,
         164,
         K::Number,
         1,
         100,
         {},
         R::CameraValue,
         237,
         kNoRestart,
         false,
         &S::exposure,
         false,
         571,
         0},
        {P::Camera,
         "",
         0,
         165,
         K::Number,
         0,
         64,
         {},
         R::CameraValue,
         238,
         kNoRestart,
         false,
         &S::gain,
         false,
         574,
         0},
        {P::Camera,
         "",
         0,
         241,
         K::Number,
         0,
         100,
         {},
         R::CameraValue,
         246,
         kNoRestart,
         false,
         &S::clarity,
         false,
         1034,
         0},
        {P::Camera,
         "",
         0,
         242,
         K::Number,
         0,
         200,
         {},
         R::CameraValue,
         247,
         kNoRestart,
         false,
         &S::truth,
         false,
         581,
         2},
        {P::Camera,
         "",
         0,
         364,
         K::Number,
         0,
         250,
         {},
         R::CameraValue,
         365,
         kNoRestart,
         false,
         &S::gamma,
         false,
         1035,
         0},
        {P::Camera,
         "",
         0,
         575,
         K::Number,
         0,
         300,
         {},
         R::CameraValue,
         576,
         kNoRestart,
         true,
         &S::target_distance},
        {P::Camera,
         "",
         0,
         581,
         K::Number,
         0,
         2,
         {},
         R::CameraValue,
         577,
         kNoRestart,
         true,
         &S::temperature_range},
        {P::Camera, "system2", 17, 244, K::Number, 0, 32, {}, R::Value, 0, kNoRestart, false},
        {P::Camera, "system7", 2, 270, K::Check, 0, 1, {}, R::Flag, 0, kRestartHardware, true},
        {P::Camera, "system7", 3, 271, K::Check, 0, 1, {}, R::Flag, 0, kRestartHardware, true},
        {P::Camera, "numFailDetect", 4, 388, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system7", 8, 337, K::Check, 0, 1, {}, R::Flag, 0, kRestartHardware, true},
        {P::Camera, "system5", 12, 519, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system3", 4, 196, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system3", 5, 197, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system3", 6, 198, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system3", 7, 199, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system3", 8, 200, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "numFailDetect", 6, 390, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "numFailDetect", 7, 391, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system7", 20, 520, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "numFailDetect", 8, 397, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, true},
        {P::Camera, "system9", 10, 570, K::Check, 0, 1, {}, R::None, 0, kNoRestart, true},
        {P::Camera, "system8", 20, 582, K::Check, 0, 1, {}, R::None, 0, kNoRestart, true},
        {P::Camera, "system12", 1, 901, K::Check, 0, 1, {}, R::None, 0, kNoRestart, true},
        // The selected camera's mirroring (previewed at once, like the levels above); the
        // parameter page does not offer it.
        {P::Camera,
         "",
         0,
         922,
         K::Check,
         0,
         1,
         {},
         R::None,
         0,
         kNoRestart,
         true,
         &S::mirror_horizontal,
         true},
        {P::Camera,
         "",
         0,
         923,
         K::Check,
         0,
         1,
         {},
         R::None,
         0,
         kNoRestart,
         true,
         &S::mirror_vertical,
         true},
        // Input and output page.
        {P::InputOutput,
         "system7",
         1,
         269,
         K::Choice,
         0,
         7,
         {},
         R::Value,
         0,
         kRestartHardware,
         true},
        {P::InputOutput,
         "system2",
         18,
         336,
         K::Number,
         0,
         10000,
         {},
         R::Value,
         0,
         kNoRestart,
         false},
        {P::InputOutput, "system1", 6, 166, K::Tenths, 0, 100, {}, R::Value, 0, kNoRestart, false},
        {P::InputOutput, "system2", 5, 168, K::Tenths, 0, 1000, {}, R::Value, 0, kNoRestart, false},
        {P::InputOutput, "system2", 6, 169, K::Tenths, 0, 1000, {}, R::Value, 0, kNoRestart, false},
        {P::InputOutput,
         "system3",
         1,
         203,
         K::Choice,
         0,
         3,
         {455, 404, 405, 406},
         R::Value,
         0,
         kNoRestart,
         false},
        {P::InputOutput,
         "system2",
         14,
         334,
         K::Choice,
         0,
         3,
         {455, 407, 408, 409},
         R::Value,
         0,
         kNoRestart,
         false},
        {P::InputOutput,
         "system7",
         5,
         273,
         K::Choice,
         0,
         1,
         {204, 211},
         R::Value,
         0,
         kNoRestart,
         true},
        {P::InputOutput,
         "system7",
         6,
         274,
         K::Choice,
         0,
         1,
         {204, 211},
         R::Value,
         0,
         kNoRestart,
         true},
        {P::InputOutput,
         "system7",
         7,
         275,
         K::Choice,
         0,
         1,
         {204, 211},
         R::Value,
         0,
         kNoRestart,
         true},
        {P::InputOutput,
         "system7",
         9,
         281,
         K::Choice,
         0,
         1,
         {204, 211},
         R::Value,
         0,
         kNoRestart,
         true},
        {P::InputOutput,
         "system7",
         15,
         1036,
         K::Choice,
         0,
         1,
         {204, 211},
         R::None,
         0,
         kNoRestart,
         true,
         nullptr,
         true},
        {P::InputOutput, "system6", 9, 524, K::Tenths, 0, 100, {}, R::Value, 0, kNoRestart, false},
        {P::InputOutput, "system2", 1, 178, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system1", 5, 179, K::Check, 0, 1, {}, R::ClampFlag, 0, kNoRestart, false},
        {P::InputOutput, "system2", 9, 192, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system2", 7, 190, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system2", 8, 193, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system3", 2, 195, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system3", 11, 265, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system5", 9, 202, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::InputOutput, "system8", 18, 513, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::InputOutput, "system5", 11, 515, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::InputOutput, "system5", 13, 562, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::InputOutput,
         "system12",
         10,
         1033,
         K::Check,
         0,
         1,
         {},
         R::None,
         0,
         kNoRestart,
         false,
         nullptr,
         true},
        {P::InputOutput,
         "numFailDetect",
         1,
         909,
         K::Choice,
         0,
         2,
         {384, 385, 386},
         R::None,
         0,
         kRestartMachine,
         false},
        {P::InputOutput,
         "numFailDetect",
         2,
         910,
         K::Choice,
         0,
         2,
         {376, 377, 383},
         R::Value,
         0,
         kNoRestart,
         false},
        // Advanced page.
        {P::Advanced,
         "system2",
         2,
         185,
         K::Number,
         1,
         100,
         {},
         R::Value,
         0,
         kRestartRecords,
         false},
        {P::Advanced,
         "system2",
         4,
         186,
         K::Number,
         0,
         500,
         {},
         R::Value,
         0,
         kRestartRecords,
         false},
        {P::Advanced,
         "system1",
         8,
         187,
         K::Number,
         0,
         500,
         {},
         R::Value,
         0,
         kRestartRecords,
         false},
        {P::Advanced, "system3", 3, 188, K::Number, 0, 4, {}, R::Value, 0, kNoRestart, false},
        {P::Advanced, "system3", 9, 189, K::Number, 0, 1000, {}, R::Value, 0, kNoRestart, false},
        {P::Advanced, "system2", 15, 213, K::Number, 1, 8000, {}, R::Value, 0, kNoRestart, false},
        {P::Advanced, "system2", 16, 243, K::Number, 30, 9999, {}, R::Value, 0, kNoRestart, false},
        {P::Advanced, "system2", 3, 181, K::Number, 1, 20, {}, R::Value, 0, kNoRestart, false},
        {P::Advanced, "system5", 10, 403, K::Number, 0, 180, {}, R::Value, 0, kNoRestart, false},
        {P::Advanced, "system2", 10, 194, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::Advanced, "system2", 11, 341, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::Advanced, "isPswUsed", 1, 170, K::Check, 0, 1, {}, R::Flag, 0, kNoRestart, false},
        {P::Advanced, "system6", 12, 556, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system7", 10, 254, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system7", 4, 272, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system7", 11, 457, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system7", 13, 470, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system6", 10, 554, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system8", 19, 558, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
        {P::Advanced, "system9", 20, 579, K::Check, 0, 1, {}, R::None, 0, kNoRestart, false},
    };
    return table;
}

// Returns a reference so that reading and writing share one lookup. A row whose key is unknown, or
// whose position has no field, ends at record.spare instead of failing.
int& Ref(const ParameterField& field, SystemParams& record, int camera) {
    // Must be tested before the key lookup: camera rows carry position 0, which would become index
    // -1 below. The camera index is clamped, so a negative one means the first camera and one too
    // large the last.
    if (field.cameraArray) {
        return (record.*field.cameraArray)[std::clamp(camera, 0, kMaxCameras - 1)];
    }
    const SystemParamKey* key = FindSystemParamKey(QLatin1String(field.key));
    ParamFieldRef ref = key ? key->fields[field.position - 1] : nullptr;
    return ref ? ref(record) : record.spare;
}

// A value as the page shows it: tenths of a second as seconds.
QString Shown(const ParameterField& field, int value) {
    // 25 becomes "2.5" and 10000 becomes "1000.0". Other kinds print the stored number, so a
    // choice appears as its index.
    return field.kind == FieldKind::Tenths ? QString::number(value / 10.0, 'f', 1)
                                           : QString::number(value);
}

// Builds the text from the new state only; the caller has already found that the switch changed.
// Motion correction is compared with its own constant, since its row runs from -1 to 0. A
// ClampFlag row set to 1 ends with message 252, an ordinary one with 250.
QString Flag(const ParameterField& field, int value) {
    const bool on = field.kind == K::MotionCheck ? value == kMotionCorrectionOn : value != 0;
    const int state = field.record == R::ClampFlag ? (on ? 252 : 253) : (on ? 250 : 251);
    return UiText(240).arg(UiText(field.label)) + UiText(state);
}

}  // namespace

const std::vector<ParameterField>& ParameterFields() {
    return Table();
}

// The pointers lead into the static table, so the caller may keep them but must not delete them.
// Rows keep their table order.
std::vector<const ParameterField*> FieldsOfPage(ParamPage page) {
    std::vector<const ParameterField*> fields;
    for (const ParameterField& field : Table()) {
        // The password switch is listed twice: on the system page, and in the advanced page's
        // place in the change record.
        if (field.page == page) {
            fields.push_back(&field);
        }
    }
    return fields;
}

int FieldValue(const ParameterField& field, const SystemParams& record, int camera) {
    // The cast is needed because Ref hands out a writable reference; the int is only read here, so
    // the record stays untouched.
    return Ref(field, const_cast<SystemParams&>(record), camera);
}

// Adjusts the value to the row and stores it, without telling the caller that it was adjusted.
// Setting 15 on the row for system4 position 2, limits 1 to 10, stores 10; a check box value of 7
// stores 1. Tenths are passed in as tenths, so 2.5 seconds is 25.
void SetFieldValue(const ParameterField& field, SystemParams& record, int value, int camera) {
    switch (field.kind) {
        case K::Check:
            value = value != 0 ? 1 : 0;
            break;
        case K::MotionCheck:
            // Takes either the stored "on" value or the 1 of a ticked check box; all else means
            // off. Clamping to the row's limits would turn that 1 into 0 without regard to the
            // constants.
            value = value == kMotionCorrectionOn || value == 1 ? kMotionCorrectionOn
                                                               : kMotionCorrectionOff;
            break;
        default:
            value = std::clamp(value, field.minimum, field.maximum);
    }
    int& stored = Ref(field, record, camera);
    stored = value;
    // The fifth output's level also applies to the outputs after it, from index 5 to kOutputCount
    // - 1. Comparing addresses recognises the field without naming its key or position. Code that
    // writes output_inactive_level[4] directly would leave the later outputs on their old level.
    if (&stored == &record.output_inactive_level[4]) {
        for (int output = 5; output < kOutputCount; ++output) {
            record.output_inactive_level[output] = value;
        }
    }
}

// Adds a fragment for each recorded row whose value differs; records without such a difference
// give message 235 alone. Changes of cameras from index cameraCount on are left out, and a count
// above kMaxCameras is cut to it, which keeps the array below in bounds.
QString ParameterChangeText(const SystemParams& before, const SystemParams& after,
                            int cameraCount) {
    QString text;
    // Collected per camera so that the text reads camera by camera, although the rows run setting
    // by setting. With exposure changed on cameras 1 and 2 and gain on camera 1, the order is
    // exposure 1, gain 1, exposure 2.
    QStringList cameraFragments[kMaxCameras];
    bool camerasListed = false;
    // Appends the camera fragments once; the flag is needed because the loop calls this for every
    // plain row beyond the system page. Anything collected after the first call stays out of the
    // text, as happens to the mirror rows, which stand behind system2 position 17 and have record
    // style None.
    auto listCameras = [&]() {
        if (camerasListed) {
            return;
        }
        camerasListed = true;
        for (const QStringList& fragments : cameraFragments) {
            text += fragments.join(QString());
        }
    };
    for (const ParameterField& field : Table()) {
        if (field.page == P::System && field.label == 170) {
            continue;  // recorded with the advanced fields
        }
        if (field.cameraArray) {
            for (int c = 0; c < std::min(cameraCount, kMaxCameras); ++c) {
                const int old = FieldValue(field, before, c);
                const int now = FieldValue(field, after, c);
                if (old != now) {
                    // Cameras are counted from 1 for the reader: exposure at index 0 going from 20
                    // to 30 fills message 237 with 1, 20 and 30.
                    cameraFragments[c] << UiText(field.recordMessage).arg(c + 1).arg(old).arg(now);
                }
            }
            continue;
        }
        if (field.page != P::System) {
            listCameras();  // the camera fragments come after the system page's
        }
        const int old = FieldValue(field, before);
        const int now = FieldValue(field, after);
        if (old == now) {
            continue;
        }
        switch (field.record) {
            case R::Value:
                // One arg call with three texts replaces the markers in a single pass, so a
                // marker-like sequence inside a label is not filled by a value.
                text += UiText(245).arg(UiText(field.label), Shown(field, old), Shown(field, now));
                break;
            case R::Flag:
            case R::ClampFlag:
                text += Flag(field, now);
                break;
            case R::Delay:
            case R::Redetect:
                // These rows are named by recordMessage, not by label. The first trigInDelay row
                // going from 25 to 30 fills message 236 with the text of message 263, "2.5" and
                // "3.0"; the Redetect row is of kind Number, so its values appear undivided.
                text += UiText(field.record == R::Delay ? 236 : 239)
                            .arg(UiText(field.recordMessage), Shown(field, old), Shown(field, now));
                break;
            // Rows of style None, such as system12 position 1, leave no trace in the text although
            // their value changed.
            default:
                break;
        }
    }
    listCameras();
    // The password has no table row, so it is compared here. Only the fact of a change is
    // recorded, not the old or new password.
    if (before.password != after.password) {
        text += UiText(249);
    }
    return UiText(235) + text;
}

QList<int> RestartNotes(const SystemParams& before, const SystemParams& after) {
    QList<int> notes;
    // The notes form the outer loop, so they come out in this fixed order whichever row changed.
    for (int note : {kRestartRecords, kRestartHardware, kRestartMachine}) {
        for (const ParameterField& field : Table()) {
            // Camera arrays are skipped because this comparison names no camera; their rows all
            // carry kNoRestart.
            if (field.restart == note && !field.cameraArray &&
                FieldValue(field, before) != FieldValue(field, after)) {
                // One changed row is enough. Leaving the inner loop keeps the note single when,
                // say, system7 positions 2 and 3 both change.
                notes << note;
                break;
            }
        }
    }
    return notes;
}

// Compares what would be stored: records whose keys format to the same text count as equal here
// even if a field outside the keys differs, apart from those checked separately below.
// ParameterEditSession::accept relies on this to end without asking or saving.
bool SameStoredRecord(const SystemParams& a, const SystemParams& b) {
    SystemParams left = a;
    SystemParams right = b;
    for (const SystemParamKey* key : SystemParamKeys()) {
        if (FormatParamValue(*key, left) != FormatParamValue(*key, right)) {
            return false;
        }
    }
    // All kMaxCameras slots are compared, whatever the number of cameras in use, so a mirror
    // change on any of them counts as something to save.
    for (int c = 0; c < kMaxCameras; ++c) {
        if (a.mirror_horizontal[c] != b.mirror_horizontal[c] ||
            a.mirror_vertical[c] != b.mirror_vertical[c]) {
            return false;
        }
    }
    return a.password == b.password && a.language_index == b.language_index;
}
