/*
 * Turns stored region settings and the last detection outcome into display rows. Settings and
 * outcomes are matched by position alone, so both must list the regions in the same order. The
 * outcome list may be shorter; rows beyond its end keep the defaults of ReportRow.
 */
#include "ui/review/ReportRows.h"

#include "app/TextCatalogue.h"
#include "roi/CameraRegionTable.h"
#include "vision/CameraDetector.h"
#include "vision/DetectionResult.h"

namespace {
constexpr int kMsgSpot = 15;
constexpr int kMsgSimilarity = 398;
constexpr int kMsgTemperature = 570;
constexpr int kMsgDefect = 900;
constexpr int kMsgAngle = 901;
constexpr int kMsgIgnore = 985;
constexpr int kMsgPosition = 986;
constexpr int kMsgBlackArea = 987;
constexpr int kMsgWhiteArea = 988;
constexpr int kMsgWhiteCount = 989;
constexpr int kMsgNotDecidable = 1141;
}  // namespace

// A code without a case of its own gets the defect text, so a new function code reads as a defect
// until it is added here.
QString RegionToolName(int function) {
    switch (function) {
        case kFuncSpot:
            return UiText(kMsgSpot);
        case kFuncIgnore:
            return UiText(kMsgIgnore);
        case kFuncPosition:
            return UiText(kMsgPosition);
        case kFuncBlackArea:
            return UiText(kMsgBlackArea);
        case kFuncWhiteArea:
            return UiText(kMsgWhiteArea);
        case kFuncSimilarity:
            return UiText(kMsgSimilarity);
        case kFuncWhiteCount:
            return UiText(kMsgWhiteCount);
        case kFuncTemperature:
            return UiText(kMsgTemperature);
        case kFuncAngleCorrection:
            return UiText(kMsgAngle);
        default:
            return UiText(kMsgDefect);
    }
}

QVector<ReportRow> BuildReportRows(const CameraRegionTable& table, int detect,
                                   const DetectionResult& result) {
    QVector<ReportRow> rows;
    // detect indexes the table's arrays below, so a number out of range gives an empty list.
    if (detect < 0 || detect >= kMaxDetections) {
        return rows;
    }
    const int count = table.RegionCount(detect);
    // The second bound keeps j below kMaxRegions even if the stored count is larger.
    for (int j = 0; j < count && j < kMaxRegions; ++j) {
        ReportRow row;
        row.index = j + 1;
        const int function = table.function[detect][j];
        row.tool = RegionToolName(function);
        const int b = table.paramB[detect][j];
        const int c = table.paramC[detect][j];
        switch (function) {
            case kFuncSimilarity:
                row.lower = b;
                break;
            case kFuncSpot:
                row.lower = b;
                row.upper = c;
                break;
            case kFuncTemperature:
                row.lower = TemperatureLow(b);
                row.upper = TemperatureLow(c);
                break;
            default:
                // Only the upper limit applies here; lower keeps its default of 0.
                row.upper = c;
                break;
        }
        if (size_t(j) < result.regions.size()) {
            const RegionOutcome& outcome = result.regions[size_t(j)];
            row.value = outcome.value;
            // Both conditions are needed: a region with ok set but a non-zero error still reads
            // NG.
            row.ok = outcome.ok != 0 && outcome.error == 0;
            // A temperature the camera did not give is no reading of 0 degrees.
            if (outcome.error == CameraDetector::kTemperatureUnreadable) {
                // row.value keeps the outcome's number; the text is shown in its place.
                row.valueText = UiText(kMsgNotDecidable);
            }
        }
        rows.append(row);
    }
    return rows;
}
