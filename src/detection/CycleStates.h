#pragma once

// Whether the cycle judges frames. The values are those the screens and logs have always shown.
enum class RunState : int { Detecting = 1, Resampling = 2, Stopped = 3 };

// What the cycle shows on the main screen.
enum class ScreenMode : int { Normal = 0, ResultShown = 1, NgAlarm = 2, AreaSettings = 3 };
