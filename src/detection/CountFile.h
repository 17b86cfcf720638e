#pragma once

#include <QString>
#include <array>

#include "app/Limits.h"
#include "app/WorkDirLayout.h"

struct ArchiveCounters;

// Per-camera totals and NG counts of archived result images, as kept in "count.txt": eight pairs
// on one line, camera 0 first, each "total NG " (every number followed by one blank).
struct CameraCounts {
    std::array<int, kMaxCameras> total{};
    std::array<int, kMaxCameras> ng{};
};

// Largest value taken from the file; anything above (a damaged file) reads as 0.
constexpr int kCountFileMaxValue = 100000000;

// Parses the text of "count.txt". Missing numbers read as 0; so do values above
// kCountFileMaxValue, negative values and anything that is not a whole number (reading stops at
// the first such field).
CameraCounts ParseCountText(const QString& text);
QString FormatCountText(const CameraCounts& counts);

// `CountRead`: a missing or unreadable file gives all zeros.
CameraCounts CountRead(const QString& path = WorkDirLayout::current().countFile());
// `CountWrite`: written to a temporary file and renamed, so a power cut keeps the previous
// counts. Returns false (logged) when the file could not be written.
bool CountWrite(const CameraCounts& counts,
                const QString& path = WorkDirLayout::current().countFile());

// The archive thread's live counters to and from the file's form.
CameraCounts SnapshotCounts(const ArchiveCounters& counters);
void LoadCounts(ArchiveCounters& counters, const CameraCounts& counts);
