#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "params/SystemParams.h"

// The fields of the parameter pages, one row each, beside the key table of SystemParams.cpp:
// both editors build their widgets from this table, clamp entries to its ranges, and describe
// and judge a change by it. A field added here appears on its page.

enum class ParamPage { System = 0, Camera = 1, InputOutput = 3, Advanced = 4 };

enum class FieldKind {
    Number,       // integer entry
    Tenths,       // stored in tenths of a second, shown with one decimal and "S"
    Check,        // 0 / 1
    MotionCheck,  // ticked stores 0, unticked -1 ("Motion correcte")
    Choice        // combo box, stores the item index
};

// How a changed field appears in the change record.
enum class RecordStyle {
    None,
    Value,       // ", %1 is changed from %2 to %3" with the label
    Flag,        // ", %1 is changed to " label + "active" / "deactive"
    ClampFlag,   // the same with "Prohibit to clamp" / "Allow to clamp"
    Delay,       // ", The time delay for detection %1is changed from %2 to %3"
    Redetect,    // ", The automatic redetecting times for detection %1 ..."
    CameraValue  // a per-camera message (recordMessage) with the camera number
};

// The note shown after saving a change that needs a restart.
enum RestartNote {
    kNoRestart = 0,
    kRestartRecords = 276,
    kRestartHardware = 309,
    kRestartMachine = 277
};

struct ParameterField {
    ParamPage page;
    const char* key;  // stored key; "" for camera fields (see cameraArray)
    int position;     // 1-based stored position
    int label;        // catalogue message of the label
    FieldKind kind;
    int minimum;
    int maximum;
    std::vector<int> choices;  // catalogue messages of the combo items
    RecordStyle record;
    int recordMessage;  // Delay/Redetect: the detection name; CameraValue: the fragment
    RestartNote restart;
    bool factoryOnly;  // shown only with "Display factory param"
    int (SystemParams::*cameraArray)[kMaxCameras] = nullptr;  // per-camera field
    bool dialogOnly = false;  // shown by the parameter dialog, not by the parameter page
    // The dialog shows a thermal camera's field with this label and upper bound (0: as above).
    int thermalLabel = 0;
    int thermalMaximum = 0;
};

// Every field, in the order the change record lists them.
const std::vector<ParameterField>& ParameterFields();
// The fields of one page, in table order.
std::vector<const ParameterField*> FieldsOfPage(ParamPage page);

// The value of a field in a record (camera 0-based, used by camera fields only).
int FieldValue(const ParameterField& field, const SystemParams& record, int camera = 0);
// Stores a value, clamped to the field's range (a check box stores 0 or 1, the motion check
// 0 or -1). Output 5's inactive level also sets outputs 6-10.
void SetFieldValue(const ParameterField& field, SystemParams& record, int value, int camera = 0);

// "Modify the system parameters" followed by one fragment per changed field (fields without a
// record style, the machine type for one, add nothing).
QString ParameterChangeText(const SystemParams& before, const SystemParams& after, int cameraCount);
// The restart notes a change calls for, each once, in the order 276, 309, 277.
QList<int> RestartNotes(const SystemParams& before, const SystemParams& after);
// Every stored value (and the password) equal.
bool SameStoredRecord(const SystemParams& a, const SystemParams& b);
