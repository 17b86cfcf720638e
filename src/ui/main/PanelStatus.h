#pragma once

#include "detection/CycleStates.h"
#include "params/SystemParams.h"

// What a camera panel's title shows, gathered by the window from the core on every refresh.
struct PanelStatus {
    RunState runState = RunState::Detecting;
    CyclePhase cyclePhase = CyclePhase::Waiting;
    int detection = 0;
    int machineType = kMachineStandard;
    bool temperatureAlarm = false;
    double lastDuration_s = 0;
    int framesPerSecond = 0;
    int ngCount = 0;
    int totalCount = 0;
    bool verdictOk = true;
};
