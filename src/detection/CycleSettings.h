#pragma once

#include <array>

#include "params/SystemParams.h"
#include "vision/DetectorSettings.h"

// The parameters the detection cycle reads, taken from the parameter record whenever it is
// loaded or accepted (FromSystemParams), with the trigger tables derived once there.
// Durations are tenths of a second unless the name says otherwise.
struct CycleSettings {
    MachineType machineType = kMachineStandard;
    int sideMode = 0;  // types 1, 2: 0 left only, 1 right only, 2 or 3 both
    std::array<int, 2> stageDelay_tenths{{5, 10}};
    bool semiauto = false;
    bool productEnabled = true;
    bool stopClampOnStop = false;
    int preCut_tenths = 0;
    int ngRedetectTimes = 0;
    int okRecords = 100;  // restart copies
    int ngRecords = 100;
    bool cutEjectorWhenClamping = false;
    int ejectorPulse_tenths = 0;
    int clampPulse_tenths = 0;
    bool ejectorPulseMode = false;  // product NG pulses the ejector, no alarm
    bool cutClampFixedAfterMouldOk = false;
    bool noEjectorControlInProduct = false;
    int screenOff_seconds = 0;
    int noInput_seconds = 0;
    bool doorTrigger = false;
    bool alarmClearedByDoor = false;  // NG actions wait until the safety door was opened
    bool templateAutoUpdate = false;
    bool pulseMode = false;  // OK and NG reported as output pulses
    bool cutEjectorWhenProductAlarm = false;
    bool externalTrigger = false;
    bool cutClampWhenMouldAlarm = false;
    int debounce_tenths = 0;
    bool resultStatistics = true;
    std::array<int, 2> auxDelay_tenths{{0, 0}};  // output 5 after input 4 / input 5
    bool signalSeparation = false;               // input 3 also starts a cycle (types 0, 1)
    bool cutEjectorFixedAfterProductOk = false;
    bool passwordUsed = false;
    bool stopNeedsPassword = false;
    std::array<bool, 8> detectionEnabled{{true, true, false, false, false, false, false, false}};
    // What the cameras' detectors judge by; they switch with the rest.
    DetectorSettings detector;

    // Derived: bit n-1 set for every input n that starts stage k / a cycle.
    std::array<unsigned, 2> stageTriggerInputs{{1u, 1u}};
    unsigned cycleStartInputs = 1u;

    int DetectionCount() const { return machineType == kMachineStandard ? 2 : 4; }
    // Derives the trigger tables from machine type, side mode, semiauto and signal separation,
    // after BoundDurations.
    void Derive();
    // Puts every duration into 0 .. 100000 (tenths or seconds), so no timer interval computed
    // from one overflows, whatever the parameter record holds.
    void BoundDurations();
};

// The cycle's view of the parameter record (with the restart copies for record counts and
// statistics), derived tables included.
struct RestartCopies;
CycleSettings CycleSettingsFrom(const SystemParams& params, const RestartCopies& restart);
