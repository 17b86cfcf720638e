#pragma once

// Whether the cycle judges frames. The values are those the screens and logs have always shown.
enum class RunState : int { Detecting = 1, Resampling = 2, Stopped = 3 };

// Where the current machine cycle stands, as the camera titles show it.
enum class CyclePhase : int { Detecting = 1, Finished = 2, Waiting = 3 };

// What the cycle shows on the main screen.
enum class ScreenMode : int { Normal = 0, ResultShown = 1, NgAlarm = 2, AreaSettings = 3 };

// What cleared an NG alarm: a re-detection asked for on the screen, the safety door (the reset
// key on a turntable), "Don't Detect", or another operator action ("Add As Temp").
enum class AlarmClearing : int {
    Redetect = 0,
    Door = 1,
    ResetKey = 2,
    DontDetect = 3,
    Operator = 4
};
