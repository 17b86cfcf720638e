#pragma once

#include <QDateTime>
#include <QStringList>
#include <array>
#include <vector>

#include "vision/RegionFunctions.h"

// What one region measured in the last evaluation of its detection.
struct RegionOutcome {
    int ok = 1;         // 1 OK, 0 NG
    int value = 0;      // blob area, blob count, similarity score or temperature
    int blobCount = 0;  // boxes stored, at most kMaxBlobBoxes
    int error = 0;      // 0, or the code of a region that could not be evaluated (253 ... 255)
    std::array<BlobBox, kMaxBlobBoxes> boxes{};
};

// The record handed to the result statistics per camera and detection.
struct DetectionRecord {
    int camera = 0;
    int detection = 0;
    QDateTime cycleStart;
    QDateTime detectionStart;
    std::vector<std::vector<int>> details;  // one entry per judged region, by function code
    std::vector<int> results;               // 1 OK, 0 NG, same order
    int verdict = 1;
};

// Results of the last evaluation of one detection.
struct DetectionResult {
    int verdict = 1;                     // 1 OK, 0 NG (any region NG or any region error)
    std::vector<RegionOutcome> regions;  // one per region slot
    // RegionErrorRecord texts for the caller's operation records.
    QStringList errorRecords;
    bool hasRecord = false;  // false when no region was judged: nothing goes to the statistics
    DetectionRecord record;
};
