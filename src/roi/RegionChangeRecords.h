#pragma once

#include <QString>
#include <QStringList>

#include "roi/CameraRegionTable.h"

// Name of a region function as the records and the parameter panel show it.
QString RegionFunctionName(int function);

// Name of detection d in the change records: "Prod"/"Mold", or left/right product and mould on
// the machine types with two stations.
QString DetectionNameForRecords(int d, bool twoStations);

// One operation-record text per region of detection d that differs between the committed table
// (before) and the working one (after): deleted, added, or changed (function, parameters,
// position). Each text starts with "Detection %2 of camera %1 ". Unchanged regions give nothing.
QStringList DescribeRegionChanges(const CameraRegionTable& before, const CameraRegionTable& after,
                                  int d, bool twoStations);
