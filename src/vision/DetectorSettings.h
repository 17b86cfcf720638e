#pragma once

struct SystemParams;
struct RestartCopies;

// The system parameters the detection pipeline reads, taken from the current parameter record
// and the restart copies at the moment of the call.
struct DetectorSettings {
    bool angleCorrection = false;          // system12 position 1
    bool motionCorrection = false;         // system1 position 4 ("Motion correcte" = 0)
    int rotationAngle = 0;                 // system5 position 10 ("Angle")
    int positionOffset = 8000;             // system2 position 15 ("Offset")
    bool matchTemplateBrightness = false;  // system8 position 20
    bool displayAllParameters = false;     // system3 position 8
    int filterSize = 3;                    // system4 position 2 ("filter Size")
    int alarmArea = 100;                   // system4 position 3 ("Area")
    int minSpot = 3;                       // system2 position 3 ("Min Spot")
    bool templateIsNgImage = false;        // system7 position 11 ("NG image")
    int amplify = 0;                       // system3 position 3 ("Amplify")
    int templateNumber = 10;               // system2 position 2, restart copy
    bool colourCamera = false;             // system7 position 2, restart copy
    bool grayChannel = false;              // system7 position 3, restart copy: luma, not hue
};

DetectorSettings DetectorSettingsFrom(const SystemParams& params, const RestartCopies& restart);
