/*
 * Makes an edited working table the committed one. KeepRegionChanges() collects the change texts,
 * lets PairedTable() build the table to keep from a copy, and saves that; both caller tables are
 * assigned only after the save has succeeded.
 */
#include "roi/RegionCommit.h"

#include "roi/RegionChangeRecords.h"

void CopyDetection(CameraRegionTable& table, int from, int to) {
    // Copying a detection onto itself has to stop here, since the target's shapes are cleared
    // before the source's are read.
    if (from == to || from < 0 || to < 0 || from >= kMaxDetections || to >= kMaxDetections) {
        return;
    }
    table.regions[to].clear();
    for (const auto& shape : table.regions[from]) {
        table.regions[to].push_back(CloneShape(*shape));
    }
    table.roiCount[to] = table.RegionCount(to);
    table.countDamaged[to] = table.countDamaged[from];
    // outN is left out because all detections share it.
    for (int i = 0; i < kMaxRegions; ++i) {
        table.paramA[to][i] = table.paramA[from][i];
        table.paramB[to][i] = table.paramB[from][i];
        table.paramC[to][i] = table.paramC[from][i];
        table.function[to][i] = table.function[from][i];
        table.shapeType[to][i] = table.shapeType[from][i];
        table.unreadable[to][i] = table.unreadable[from][i];
        table.unreadableRow[to][i] = table.unreadableRow[from][i];
    }
}

CameraRegionTable PairedTable(const CameraRegionTable& working, DetectionPairing pairing) {
    CameraRegionTable next(working);
    if (pairing == DetectionPairing::ProductToMould) {
        CopyDetection(next, 0, 1);
    } else if (pairing == DetectionPairing::LeftToRight) {
        CopyDetection(next, 1, 3);
        CopyDetection(next, 0, 2);
    }
    return next;
}

bool NeedsTemplates(int code) {
    return code == kFuncDefect || code == kFuncSimilarity;
}

KeepOutcome KeepRegionChanges(CameraRegionTable& committed, CameraRegionTable& working,
                              const QList<int>& detections, bool twoStations,
                              DetectionPairing pairing, QSqlDatabase db,
                              const std::function<void(const QString&)>& record) {
    if (committed.SameAs(working)) {
        return KeepOutcome::Unchanged;
    }
    // Collected before the assignments below, after which the tables no longer differ. They
    // describe `working` before pairing, so the copies made by pairing are not recorded.
    QStringList records;
    for (int d : detections) {
        records << DescribeRegionChanges(committed, working, d, twoStations);
    }
    CameraRegionTable next = PairedTable(working, pairing);
    if (!next.Save(db)) {
        return KeepOutcome::SaveFailed;
    }
    committed = next;
    working = next;
    // The callback may be empty; the tables are kept all the same.
    if (record) {
        for (const QString& text : records) {
            record(text);
        }
    }
    return KeepOutcome::Saved;
}
