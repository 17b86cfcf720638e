#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "roi/CameraRegionTable.h"

// "Two same parameters": which detections follow which when regions are kept.
enum class DetectionPairing {
    None,
    ProductToMould,  // standard machine: detection 0 onto 1
    LeftToRight      // two stations: detection 0 onto 2 and 1 onto 3
};

// Replaces detection `to` with a deep copy of detection `from` (shapes, count, parameters).
void CopyDetection(CameraRegionTable& table, int from, int to);

// The table as it will be kept: `working` with the pairing's copies applied.
CameraRegionTable PairedTable(const CameraRegionTable& working, DetectionPairing pairing);

// Whether region function `code` judges against a model learned from the templates.
bool NeedsTemplates(int code);

enum class KeepOutcome { Unchanged, Saved, SaveFailed };

// Keeping the area settings of one camera: when the working table differs from the committed
// one, the pairing is applied, the result is written to the camera's table in one transaction,
// and only then becomes the committed and the working table and is described region by region
// through `record` (detections in `detections` only). A failed write commits nothing, records
// nothing and leaves the working table as it was.
KeepOutcome KeepRegionChanges(CameraRegionTable& committed, CameraRegionTable& working,
                              const QList<int>& detections, bool twoStations,
                              DetectionPairing pairing, QSqlDatabase db,
                              const std::function<void(const QString&)>& record);
