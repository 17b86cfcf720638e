#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

#include "app/AppGlobals.h"
#include "params/SystemParams.h"

// The parameter files of the working directory: "PARAM.db" (table `sysparam`, connection
// "dbIn"), "SN.db" (camera serial numbers, connection "dbT") and "sysadd.txt" (the current
// parameter group). All functions run on the GUI thread; failures are logged and returned.

constexpr const char* kParamConnection = "dbIn";
constexpr const char* kSerialConnection = "dbT";

// How the store tells the operator that a file had to be restored from the factory copy. The ui
// layer installs a modal box; without one the text is only logged.
using ParamFileWarning = std::function<void(const QString& text)>;
void SetParamFileWarning(ParamFileWarning warning);

// Makes sure "PARAM.db" is a readable database with a `sysparam` table and opens it on "dbIn".
// A missing file, or one that is damaged (the damaged file is first moved aside under a dated
// name, never deleted), is replaced by "./paraGroup/default/PARAM.db" after the warning of
// catalogue message 160 in Simplified Chinese. Returns false only when nothing usable could be
// opened; the caller then runs on the record defaults. `replaced` tells whether the installed
// file was missing or unusable: the factory copy holds no regions, so nothing is judged yet.
bool OpenParamDatabase(bool* replaced = nullptr);
void CloseParamDatabase();

// The same for "SN.db" with its factory copy "./paraGroup/default/SN.db".
bool OpenSerialDatabase();
void CloseSerialDatabase();

// Fills a record from `sysparam` and "sysadd.txt": missing rows of system7..system12 and mirror
// are inserted (taking effect at the next start), stored values are range-checked, the derived
// fields and name tables are computed and g_languageIndex is set. Also reads the SN table for
// the bound-camera count.
void LoadSystemParams(SystemParams& record);

// Writes every key of the record in one transaction. `system2` position 13 is written from
// g_languageIndex. Missing rows are not inserted. Returns false (and rolls back) on a failure.
bool SaveSystemParams(const SystemParams& record);

// Copies the parameters that take effect only at start-up into g_restart.
void TakeRestartCopies(const SystemParams& record);

// The process's live parameter record and its restart copies, as the monitor's core holds them
// (the core hands values down from here; nothing outside the parameter, app and screen rooms
// reads the process-wide record).
struct ParameterRecord {
    SystemParams& live;
    RestartCopies& restart;
};
ParameterRecord ProcessParameterRecord();

// Current parameter group (index into the group list), kept in "sysadd.txt".
extern int g_currentGroupIndex;
// The index "sysadd.txt" holds (its first number); 0 when there is none.
int ParseGroupIndexText(const QByteArray& text);
bool SaveCurrentGroupIndex();

// Camera serial numbers of positions 1-8 (index 0 = position 1, "serialNB0"). A stored value
// is taken only when it is 9 to 99 characters long; every other slot reads "0". Missing rows are
// inserted as "0".
using SerialNumbers = std::array<QString, kMaxCameras>;
SerialNumbers LoadSerialNumbers();
// Number of slots holding a serial number (not "0").
int CountBoundSerials(const SerialNumbers& serials);
// Writes one slot (index 0-7) to "SN.db".
bool SaveSerialNumber(int index, const QString& text);
