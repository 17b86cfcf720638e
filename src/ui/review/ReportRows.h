#pragma once

#include <QString>
#include <QVector>

class CameraRegionTable;
struct DetectionResult;

// One line of a camera's report table: a region of the running detection.
struct ReportRow {
    int index = 0;  // region number from 1
    QString tool;   // function name
    double lower = 0.0;
    double upper = 0.0;
    double value = 0.0;  // last measured value
    QString valueText;   // shown instead of the value when the region measured nothing
    bool ok = true;
};

// The function name shown for a region function code.
QString RegionToolName(int function);

// The rows of detection `detect` from the committed regions and the detection's last result.
// Limits by function: similarity lower = B; spot lower = B, upper = C; temperature lower and
// upper = the signed low halves of B and C (as stored, not reordered); any other upper = C.
// A region without a result yet reads 0 and OK; one that could not be evaluated reads NG.
QVector<ReportRow> BuildReportRows(const CameraRegionTable& table, int detect,
                                   const DetectionResult& result);
