#pragma once

// How many cameras and detections the monitor handles; the per-camera tables, the cycle and the
// archive are sized by these.
constexpr int kMaxCameras = 8;
constexpr int kMaxDetections = 8;
// Regions per detection.
constexpr int kMaxRegions = 50;

// NG output groups "N1" ... "N10" (a region's outN value 0..8) and the 1-based output each one
// pulses: N3 does not exist, output 3 is the alarm.
constexpr int kOutputGroupCount = 9;
constexpr int kOutputGroupOutput[kOutputGroupCount] = {1, 2, 4, 5, 6, 7, 8, 9, 10};
