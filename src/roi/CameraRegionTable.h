#pragma once

#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

#include "app/Limits.h"
#include "roi/RoiShape.h"

class IgnorePoints;
class QSqlQuery;

// Region function codes (CameraRegionTable::function).
enum RegionFunction {
    kFuncDefect = 0,      // A filter size 1..10, B sensitivity 0..255, C area 0..1000
    kFuncSpot = 1,        // A = max gray * 256 + min gray, B min area, C max area
    kFuncIgnore = 2,      // A, B, C reserved
    kFuncPosition = 3,    // A least match 1..100, B search speed 1..32, C accuracy 1..100
    kFuncBlackArea = 4,   // B max gray 0..255, C area 0..50000
    kFuncWhiteArea = 5,   // B min gray 0..255, C area 0..50000
    kFuncSimilarity = 6,  // B minimum score 0..100
    kFuncWhiteCount = 7,  // A filter size 1..100, B min gray 0..255, C number 0..100
    kFuncNotAssignable = 8,
    kFuncTemperature = 9,      // packed, see PackTemperatureParam
    kFuncAngleCorrection = 10  // A least match 1..2, B, C reserved 1..2
};

// Spot detection (code 1) keeps its gray band in paramA.
inline int PackSpotGray(int minGray, int maxGray) {
    return maxGray * 256 + minGray;
}
inline int SpotMinGray(int paramA) {
    return paramA & 0xFF;
}
inline int SpotMaxGray(int paramA) {
    return (paramA >> 8) & 0xFF;
}
// Temperature alarm (code 9): each parameter = high half * 65536 + (low half as unsigned 16 bit).
//   A: low emissivity (hundredths), high compensation (signed)
//   B: low low-alarm (signed), high temperature type 1..3
//   C: low high-alarm (signed), high reflection temperature (signed)
inline int PackTemperatureParam(int high, int low) {
    return static_cast<int>(static_cast<quint32>(high) * 65536u + static_cast<quint16>(low));
}
inline int TemperatureLow(int packed) {
    return static_cast<qint16>(packed & 0xFFFF);
}
inline int TemperatureHigh(int packed) {
    return static_cast<qint16>((packed >> 16) & 0xFFFF);
}

// One camera's detection configuration: up to 8 detections of up to 50 regions each. Region
// (d, i) has three function parameters, a function code, a shape type and its shape
// regions[d][i] (owned). outN holds the output group per region index, shared by all detections.
// Stored in PARAM.db table "cammer<c>" with rows "detect<d>" and "ROI<d>-<i>".
//
// Invariants: regions[d].size() == roiCount[d]; shapeType[d][i] == regions[d][i]->typeCode().
// Array entries beyond roiCount[d] are meaningless.
class CameraRegionTable {
  public:
    explicit CameraRegionTable(int cameraIndex = 0);
    ~CameraRegionTable();
    // Deep copies: shapes are re-created through their JSON form.
    CameraRegionTable(const CameraRegionTable& other);
    CameraRegionTable& operator=(const CameraRegionTable& other);

    void CopyFrom(const CameraRegionTable& other);
    // Field-by-field equality, shapes compared with sameAs.
    bool SameAs(const CameraRegionTable& other) const;
    bool operator==(const CameraRegionTable& other) const { return SameAs(other); }
    bool operator!=(const CameraRegionTable& other) const { return !SameAs(other); }
    // Detection d alone: count, parameters, functions, shapes and unreadable rows (outN and the
    // other detections are not compared).
    bool SameDetectionAs(const CameraRegionTable& other, int d) const;
    // Replaces detection d with a deep copy of other's detection d; the rest stays.
    void AssignDetection(const CameraRegionTable& other, int d);

    // "cammer<cameraIndex>"
    QString TableName() const;

    // Loads every detection from the camera's table for an image of W x H (coordinates are
    // clamped into it). Missing detection rows are inserted as '0'. A region row that is missing
    // or cannot be read keeps its place as an unreadable region (one warning naming the table
    // and row): the detection holding it cannot be judged OK. A detection whose stored region
    // count is out of range or no number keeps the region rows that are there (up to the last
    // one, gaps as unreadable regions) and is marked countDamaged; Load returns these detections
    // and the caller shows UiText(0) "Camera parameter file error!" once per entry. The default
    // database is the shared "dbIn" connection.
    QList<int> Load(int W, int H, QSqlDatabase db = QSqlDatabase::database(QStringLiteral("dbIn")));
    // Writes every detection in one transaction and deletes region rows beyond roiCount[d]. The
    // row of a detection whose count is damaged stays as stored and none of its region rows is
    // deleted: only a region added or deleted in it (the user's own count) repairs it.
    bool Save(QSqlDatabase db = QSqlDatabase::database(QStringLiteral("dbIn"))) const;

    // Appends a region with its shape; false (shape dropped) when the detection is full. Repairs
    // a damaged count of the detection.
    bool AddRegion(int d, std::unique_ptr<RoiShape> shape, int function, int paramA, int paramB,
                   int paramC);
    // Removes region a of detection d, keeps the table dense (outN moves only for d == 0),
    // clears the ignore points under the removed shape's bounding box and saves that bitmap.
    // Repairs a damaged count of the detection.
    void DeleteRegion(int d, int a, IgnorePoints* ignore = nullptr);
    // Sets a region's function and the parameter values that go with it; filterSize and area
    // are the system parameters "filter Size" and "Area" (used by codes 0 and 2).
    void SetRegionFunction(int d, int i, int code, int filterSize, int area);
    // Deletes every shape and zeroes all fields but cameraIndex.
    void Clear();

    int cameraIndex = 0;
    int roiCount[kMaxDetections] = {};
    int paramA[kMaxDetections][kMaxRegions] = {};
    int paramB[kMaxDetections][kMaxRegions] = {};
    int paramC[kMaxDetections][kMaxRegions] = {};
    int function[kMaxDetections][kMaxRegions] = {};
    int shapeType[kMaxDetections][kMaxRegions] = {};
    int outN[kMaxRegions] = {};
    int detectParam[kMaxDetections][8] = {};
    std::vector<std::unique_ptr<RoiShape>> regions[kMaxDetections];
    // Region (d, i) was loaded from a row that is missing or cannot be read. Its shape is an
    // empty placeholder and its stored text is written back unchanged by Save ("" for a missing
    // row), so the region stays unreadable until it is deleted.
    bool unreadable[kMaxDetections][kMaxRegions] = {};
    QString unreadableRow[kMaxDetections][kMaxRegions];
    // The stored region count of detection d was out of range or no number: the detection holds
    // what its rows gave and is judged NG until the count is repaired.
    bool countDamaged[kMaxDetections] = {};

    // Number of shapes of detection d (0 <= d < kMaxDetections), and shape i of it (null when
    // there is none).
    int RegionCount(int d) const { return static_cast<int>(regions[d].size()); }
    const RoiShape* Region(int d, int i) const {
        return size_t(i) < regions[d].size() ? regions[d][size_t(i)].get() : nullptr;
    }

    bool IsUnreadable(int d, int i) const {
        return d >= 0 && d < kMaxDetections && i >= 0 && i < kMaxRegions && unreadable[d][i];
    }

    bool IsCountDamaged(int d) const { return d >= 0 && d < kMaxDetections && countDamaged[d]; }

  private:
    void DeleteShapes();
    // Reads region row i of detection d into place i (an unreadable region when it cannot).
    void LoadRegionRow(QSqlQuery& query, int d, int i, int W, int H);
};

// Cameras receive their position's table as a QVariant (CameraInterface::setDetectionContext).
Q_DECLARE_METATYPE(CameraRegionTable*)

// The text of one "ROI<d>-<i>" row: six region fields each followed by a blank, then the shape's
// text record; for an unreadable region the text it was loaded from.
QString RegionRowText(const CameraRegionTable& table, int d, int i);

// Parsed "ROI<d>-<i>" row.
struct RegionRow {
    bool readable = true;
    QString problem;  // why the row is unreadable
    int paramA = 3;
    int paramB = 25;
    int paramC = 100;
    int function = 0;
    int shapeType = kShapeRect;
    int outN = 0;
    std::unique_ptr<RoiShape> shape;
};
// Parses a row value for an image of W x H. A row is readable when every field is an integer and
// the shape record is complete: 4 coordinates of a rectangle, 3 fields of a circle, or a polygon
// count of 3 to 8096 with that many coordinate pairs (extra trailing fields are ignored). An
// unreadable row gives readable = false, the default region fields and an empty placeholder
// rectangle (never a region elsewhere). outN outside 0..8 reads as 0.
RegionRow ParseRegionRow(const QString& value, int W, int H);
// The shape of an unreadable region: a rectangle without area, which no detection can evaluate.
std::unique_ptr<RoiShape> UnreadableRegionShape();
