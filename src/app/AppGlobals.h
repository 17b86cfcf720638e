#pragma once

// Process-wide state shared by every room. Each object is created once during start-up and
// lives until the process ends.

// 0 Simplified Chinese, 1 English, 2 Traditional Chinese, 3 Japanese.
extern int g_languageIndex;

// Parameters that take effect only at start-up: copied once right after the parameter load and
// read from here until the next start.
struct RestartCopies {
    int ioPortNumber = 0;          // 0-based
    bool colourCamera = false;     // colour camera used in place of monochrome
    bool grayChannel = false;      // gray channel used in place of colour
    bool lensOptimisation = true;  // 1 - "No lens optimization"
    int maxTemplates = 5;
    int okImageRecords = 100;
    int ngImageRecords = 100;
    bool resultStatisticsEnabled = true;
};
extern RestartCopies g_restart;

// Language index as used for catalogue lookups: anything outside 0..3 reads as 0.
int EffectiveLanguage(int languageIndex);
