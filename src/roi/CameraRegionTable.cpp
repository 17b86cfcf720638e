/*
 * Keeps the detections and regions of one camera in memory and moves them to and from a name/value
 * table of the database. Load reads one count row per detection and then its region rows through
 * ParseRegionRow; Save writes them back through RegionRowText, so these two must agree on the
 * field order. Parameters sit in fixed arrays indexed by detection and region, parallel to the
 * shapes in regions, and edits must keep both in step with roiCount. Rows and counts that cannot
 * be read are flagged and kept as stored, so saving does not destroy them.
 */
#include "roi/CameraRegionTable.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QtDebug>
#include <algorithm>

#include "roi/IgnorePoints.h"
#include "roi/RoiGeometry.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"

namespace {

// Integer fields of a row value up to the first token that is not a number.
QVector<int> LeadingIntegers(const QString& value, int* tokenCount = nullptr) {
    // Stops at the first bad token but counts them all: "5 3 x 7" gives {5, 3} with a tokenCount
    // of 4. A caller finds damage by comparing the two.
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    const QStringList tokens = value.split(kBlanks, Qt::SkipEmptyParts);
    if (tokenCount) {
        *tokenCount = tokens.size();
    }
    QVector<int> numbers;
    numbers.reserve(tokens.size());
    for (const QString& token : tokens) {
        bool ok = false;
        const int v = token.toInt(&ok);
        if (!ok) {
            break;
        }
        numbers.append(v);
    }
    return numbers;
}

// Logs the failure itself, so callers only have to act on the result. Only a true result makes a
// following next() meaningful.
bool Exec(QSqlQuery& query) {
    if (!query.exec()) {
        qWarning() << "camera table statement failed:" << query.lastQuery()
                   << query.lastError().text();
        return false;
    }
    return true;
}

QString DetectName(int d) {
    return QStringLiteral("detect%1").arg(d);
}
QString RegionName(int d, int i) {
    return QStringLiteral("ROI%1-%2").arg(d).arg(i);
}

}  // namespace

std::unique_ptr<RoiShape> UnreadableRegionShape() {
    return std::make_unique<RoiRect>(QRect());
}

// Field order: three parameters, function, shape type, output group, then the shape's own text.
// That text starts at field 6, which is the vertex count for a polygon, with coordinates from
// field 7 on. A polygon of 3 vertices thus needs 7 + 6 = 13 fields, a circle 10 and the other
// shapes 11.
RegionRow ParseRegionRow(const QString& value, int W, int H) {
    RegionRow row;
    int tokenCount = 0;
    const QVector<int> numbers = LeadingIntegers(value, &tokenCount);
    // Starts again from a fresh row, so no half-read field gets out. The explicit move is needed
    // because row is captured by reference and its unique_ptr shape cannot be copied.
    auto unreadable = [&row](const char* problem) {
        row = RegionRow();
        row.readable = false;
        row.problem = QLatin1String(problem);
        row.shape = UnreadableRegionShape();
        return std::move(row);
    };
    // Fewer numbers than tokens means that parsing stopped early; even a bad token at the very end
    // refuses the whole row.
    if (numbers.size() != tokenCount) {
        return unreadable("a field is not a number");
    }
    if (numbers.size() < 7) {
        return unreadable("region fields missing");
    }
    const int shapeType = numbers[4];
    const int leading = numbers[6];
    const int available = numbers.size() - 7;
    int pointCount = 0;
    if (shapeType == kShapePolygon) {
        if (leading < 3 || leading > RoiPolygon::kMaxPoints) {
            return unreadable("polygon vertex count out of range");
        }
        // Each vertex takes two numbers: 4 vertices with 7 numbers left give 7 / 2 = 3, which is
        // too few. Surplus numbers are not refused.
        if (available / 2 < leading) {
            return unreadable("polygon vertices missing");
        }
        pointCount = leading;
    } else if (available < (shapeType == kShapeCircle ? 3 : 4)) {
        return unreadable("shape fields missing");
    }
    row.paramA = numbers[0];
    row.paramB = numbers[1];
    row.paramC = numbers[2];
    row.function = numbers[3];
    // An output group out of range falls back to 0 and does not make the row unreadable, unlike
    // the checks above.
    row.outN = (numbers[5] < 0 || numbers[5] >= kOutputGroupCount) ? 0 : numbers[5];
    row.shape = CreateShapeForType(shapeType);
    // Taken from the created object and not from the row, so the stored type code always matches
    // the shape that will write the text.
    row.shapeType = row.shape->typeCode();

    QString rest;
    // Field 6 is left out of the text handed to the shape; a polygon gets its vertex count through
    // limits as pointCount, and other shapes get 0 there.
    for (int k = 7; k < numbers.size(); ++k) {
        rest += QString::number(numbers[k]) + QLatin1Char(' ');
    }
    QTextStream stream(&rest, QIODevice::ReadOnly);
    QJsonObject limits;
    limits.insert(QStringLiteral("width"), W);
    limits.insert(QStringLiteral("height"), H);
    limits.insert(QStringLiteral("pointCount"), pointCount);
    row.shape->fromText(stream, limits);
    row.shape->normalize();
    return row;
}

// The inverse of ParseRegionRow. An unreadable region returns its stored text unchanged, because
// its parameters and shape are only placeholders and would overwrite what may still be repaired by
// hand.
QString RegionRowText(const CameraRegionTable& t, int d, int i) {
    if (t.IsUnreadable(d, i)) {
        return t.unreadableRow[d][i];
    }
    return QStringLiteral("%1 %2 %3 %4 %5 %6 ")
               .arg(t.paramA[d][i])
               .arg(t.paramB[d][i])
               .arg(t.paramC[d][i])
               .arg(t.function[d][i])
               .arg(t.shapeType[d][i])
               .arg(t.outN[i]) +
           t.regions[d][i]->toText();
}

CameraRegionTable::CameraRegionTable(int cameraIndex) : cameraIndex(cameraIndex) {}

CameraRegionTable::~CameraRegionTable() {
    DeleteShapes();
}

CameraRegionTable::CameraRegionTable(const CameraRegionTable& other) {
    CopyFrom(other);
}

CameraRegionTable& CameraRegionTable::operator=(const CameraRegionTable& other) {
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

// Tells whether one detection is equal in both tables, unreadable texts and count damage included.
// A d out of range counts as equal. outN is indexed by region alone and is not compared here, so a
// change of output group shows only in SameAs.
bool CameraRegionTable::SameDetectionAs(const CameraRegionTable& o, int d) const {
    if (d < 0 || d >= kMaxDetections) {
        return true;
    }
    auto same = [](const auto& a, const auto& b) {
        return std::equal(std::begin(a), std::end(a), std::begin(b));
    };
    if (roiCount[d] != o.roiCount[d] || countDamaged[d] != o.countDamaged[d] ||
        !same(paramA[d], o.paramA[d]) || !same(paramB[d], o.paramB[d]) ||
        !same(paramC[d], o.paramC[d]) || !same(function[d], o.function[d]) ||
        !same(shapeType[d], o.shapeType[d]) || !same(detectParam[d], o.detectParam[d]) ||
        !same(unreadable[d], o.unreadable[d]) || !same(unreadableRow[d], o.unreadableRow[d]) ||
        regions[d].size() != o.regions[d].size()) {
        return false;
    }
    // The sizes were found equal above, so one index serves both lists. Shapes are compared by
    // content, as each table owns its own objects.
    for (size_t i = 0; i < regions[d].size(); ++i) {
        if (!regions[d][i]->sameAs(*o.regions[d][i])) {
            return false;
        }
    }
    return true;
}

// Copies one detection with cloned shapes. outN has no detection index, so the whole array comes
// along and also applies to the regions of the other detections. Assigning from itself must return
// early, or clearing regions[d] would empty the source before it is cloned.
void CameraRegionTable::AssignDetection(const CameraRegionTable& o, int d) {
    if (this == &o || d < 0 || d >= kMaxDetections) {
        return;
    }
    roiCount[d] = o.roiCount[d];
    countDamaged[d] = o.countDamaged[d];
    std::copy(std::begin(o.paramA[d]), std::end(o.paramA[d]), std::begin(paramA[d]));
    std::copy(std::begin(o.paramB[d]), std::end(o.paramB[d]), std::begin(paramB[d]));
    std::copy(std::begin(o.paramC[d]), std::end(o.paramC[d]), std::begin(paramC[d]));
    std::copy(std::begin(o.function[d]), std::end(o.function[d]), std::begin(function[d]));
    std::copy(std::begin(o.shapeType[d]), std::end(o.shapeType[d]), std::begin(shapeType[d]));
    std::copy(std::begin(o.detectParam[d]), std::end(o.detectParam[d]), std::begin(detectParam[d]));
    std::copy(std::begin(o.unreadable[d]), std::end(o.unreadable[d]), std::begin(unreadable[d]));
    std::copy(std::begin(o.unreadableRow[d]), std::end(o.unreadableRow[d]),
              std::begin(unreadableRow[d]));
    std::copy(std::begin(o.outN), std::end(o.outN), std::begin(outN));
    regions[d].clear();
    for (const auto& shape : o.regions[d]) {
        regions[d].push_back(CloneShape(*shape));
    }
}

// Frees the shapes but leaves roiCount and the parameter arrays as they are. A caller that goes on
// using the table must set those too, as Clear and CopyFrom do.
void CameraRegionTable::DeleteShapes() {
    for (auto& list : regions) {
        list.clear();
    }
}

// Empties everything but the camera index, which TableName needs afterwards. A field added to the
// table has to be handled here as well as in CopyFrom and SameAs, and in AssignDetection and
// SameDetectionAs when it belongs to a detection.
void CameraRegionTable::Clear() {
    DeleteShapes();
    const int index = cameraIndex;
    std::fill(&roiCount[0], &roiCount[0] + kMaxDetections, 0);
    // The inner arrays lie one after another in memory, so one run of kMaxDetections * kMaxRegions
    // elements covers the whole table.
    std::fill(&paramA[0][0], &paramA[0][0] + kMaxDetections * kMaxRegions, 0);
    std::fill(&paramB[0][0], &paramB[0][0] + kMaxDetections * kMaxRegions, 0);
    std::fill(&paramC[0][0], &paramC[0][0] + kMaxDetections * kMaxRegions, 0);
    std::fill(&function[0][0], &function[0][0] + kMaxDetections * kMaxRegions, 0);
    std::fill(&shapeType[0][0], &shapeType[0][0] + kMaxDetections * kMaxRegions, 0);
    std::fill(&outN[0], &outN[0] + kMaxRegions, 0);
    std::fill(&detectParam[0][0], &detectParam[0][0] + kMaxDetections * 8, 0);
    std::fill(&unreadable[0][0], &unreadable[0][0] + kMaxDetections * kMaxRegions, false);
    std::fill(&unreadableRow[0][0], &unreadableRow[0][0] + kMaxDetections * kMaxRegions, QString());
    std::fill(&countDamaged[0], &countDamaged[0] + kMaxDetections, false);
    cameraIndex = index;
}

// A deep copy, shared by the copy constructor and the assignment. The self check matters because
// DeleteShapes below would otherwise free the very shapes about to be cloned.
void CameraRegionTable::CopyFrom(const CameraRegionTable& o) {
    if (this == &o) {
        return;
    }
    cameraIndex = o.cameraIndex;
    std::copy(&o.roiCount[0], &o.roiCount[0] + kMaxDetections, &roiCount[0]);
    std::copy(&o.paramA[0][0], &o.paramA[0][0] + kMaxDetections * kMaxRegions, &paramA[0][0]);
    std::copy(&o.paramB[0][0], &o.paramB[0][0] + kMaxDetections * kMaxRegions, &paramB[0][0]);
    std::copy(&o.paramC[0][0], &o.paramC[0][0] + kMaxDetections * kMaxRegions, &paramC[0][0]);
    std::copy(&o.function[0][0], &o.function[0][0] + kMaxDetections * kMaxRegions, &function[0][0]);
    std::copy(&o.shapeType[0][0], &o.shapeType[0][0] + kMaxDetections * kMaxRegions,
              &shapeType[0][0]);
    std::copy(&o.outN[0], &o.outN[0] + kMaxRegions, &outN[0]);
    std::copy(&o.detectParam[0][0], &o.detectParam[0][0] + kMaxDetections * 8, &detectParam[0][0]);
    std::copy(&o.unreadable[0][0], &o.unreadable[0][0] + kMaxDetections * kMaxRegions,
              &unreadable[0][0]);
    std::copy(&o.unreadableRow[0][0], &o.unreadableRow[0][0] + kMaxDetections * kMaxRegions,
              &unreadableRow[0][0]);
    std::copy(&o.countDamaged[0], &o.countDamaged[0] + kMaxDetections, &countDamaged[0]);
    DeleteShapes();
    for (int d = 0; d < kMaxDetections; ++d) {
        for (const auto& shape : o.regions[d]) {
            regions[d].push_back(CloneShape(*shape));
        }
    }
}

// Compares the full arrays, slots beyond the region count included, and the camera index, so
// tables of two cameras are never the same even with equal regions.
bool CameraRegionTable::SameAs(const CameraRegionTable& o) const {
    auto same = [](const auto& a, const auto& b) {
        return std::equal(std::begin(a), std::end(a), std::begin(b));
    };
    // The two-dimensional arrays are compared row by row, since std::equal on the outer array
    // would compare inner arrays as pointers and not by content.
    auto same2 = [&same](const auto& a, const auto& b) {
        for (size_t k = 0; k < std::size(a); ++k) {
            if (!same(a[k], b[k])) {
                return false;
            }
        }
        return true;
    };
    if (cameraIndex != o.cameraIndex || !same(roiCount, o.roiCount) || !same2(paramA, o.paramA) ||
        !same2(paramB, o.paramB) || !same2(paramC, o.paramC) || !same2(function, o.function) ||
        !same2(shapeType, o.shapeType) || !same(outN, o.outN) ||
        !same2(detectParam, o.detectParam) || !same2(unreadable, o.unreadable) ||
        !same2(unreadableRow, o.unreadableRow) || !same(countDamaged, o.countDamaged)) {
        return false;
    }
    for (int d = 0; d < kMaxDetections; ++d) {
        if (regions[d].size() != o.regions[d].size()) {
            return false;
        }
        for (size_t i = 0; i < regions[d].size(); ++i) {
            if (!regions[d][i]->sameAs(*o.regions[d][i])) {
                return false;
            }
        }
    }
    return true;
}

// Part of the stored format: camera 2 uses "cammer2", and another spelling would no longer find
// the saved rows. The name is put into the SQL text because a table name cannot be a bound value;
// the index being an int, it adds no quoting problem.
QString CameraRegionTable::TableName() const {
    return QStringLiteral("cammer%1").arg(cameraIndex);
}

// Replaces the content with what the database holds. The returned list names only the detections
// whose count is damaged; single unreadable regions are marked in unreadable instead. A missing
// detection row is inserted with a count of 0.
QList<int> CameraRegionTable::Load(int W, int H, QSqlDatabase db) {
    Clear();
    QList<int> badDetections;
    const QString table = TableName();
    QSqlQuery query(db);
    // The shipped database carries the tables; a hand-made one may not.
    if (!query.exec(
            QStringLiteral("create table if not exists %1 (name text, value text)").arg(table))) {
        qWarning() << "camera table" << table << "unavailable:" << query.lastError().text();
    }
    for (int d = 0; d < kMaxDetections; ++d) {
        query.prepare(QStringLiteral("select value from %1 where name=?").arg(table));
        query.addBindValue(DetectName(d));
        bool countValid = true;
        QString countText;
        if (Exec(query) && query.next()) {
            int tokens = 0;
            countText = query.value(0).toString();
            const QVector<int> fields = LeadingIntegers(countText, &tokens);
            // A count that is not a number is as bad as one out of range.
            countValid = !(fields.isEmpty() && tokens > 0);
            // The row holds the count and then up to 8 parameters: "3 10 20" gives 3 regions,
            // parameters 10 and 20, and 0 for the other six. Old or short rows therefore load
            // without an error.
            roiCount[d] = fields.value(0, 0);
            for (int k = 0; k < 8; ++k) {
                detectParam[d][k] = fields.value(k + 1, 0);
            }
        } else {
            query.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table));
            query.addBindValue(DetectName(d));
            query.addBindValue(QStringLiteral("0"));
            Exec(query);
        }
        if (!countValid || roiCount[d] < 0 || roiCount[d] > kMaxRegions) {
            qWarning().noquote()
                << QStringLiteral(
                       "camera table %1 row %2: region count \"%3\" out of range; the detection "
                       "keeps its region rows and is judged NG until its count is repaired")
                       .arg(table, DetectName(d), countText.left(40));
            badDetections.append(d);
            countDamaged[d] = true;
            int last = -1;
            // Recovers the count from the highest region row present. With rows 0 and 4 only, last
            // is 4 and the count becomes 5, so rows 1 to 3 load as missing and unreadable. The
            // result also stays within kMaxRegions, which the array indexing below relies on.
            for (int i = 0; i < kMaxRegions; ++i) {
                query.prepare(QStringLiteral("select 1 from %1 where name=?").arg(table));
                query.addBindValue(RegionName(d, i));
                if (Exec(query) && query.next()) {
                    last = i;
                }
            }
            roiCount[d] = last + 1;
        }
        for (int i = 0; i < roiCount[d]; ++i) {
            LoadRegionRow(query, d, i, W, H);
        }
    }
    return badDetections;
}

// Appends exactly one shape whether or not the row can be read, so it has to be called with i
// rising from 0 for regions[d][i] to match the arrays at i.
void CameraRegionTable::LoadRegionRow(QSqlQuery& query, int d, int i, int W, int H) {
    const QString table = TableName();
    query.prepare(QStringLiteral("select value from %1 where name=?").arg(table));
    query.addBindValue(RegionName(d, i));
    RegionRow row;
    QString text;
    if (Exec(query) && query.next()) {
        text = query.value(0).toString();
        row = ParseRegionRow(text, W, H);
    } else {
        row.readable = false;
        row.problem = QStringLiteral("row missing");
        row.shape = UnreadableRegionShape();
    }
    if (!row.readable) {
        qWarning().noquote() << QStringLiteral(
                                    "camera table %1 row %2 cannot be read (%3): \"%4\"; its "
                                    "detection is judged NG until the region is replaced")
                                    .arg(table, RegionName(d, i), row.problem, text.left(80));
        unreadable[d][i] = true;
        // Saved as an empty row (not NULL) when the row was missing.
        unreadableRow[d][i] = text.isNull() ? QStringLiteral("") : text;
    }
    paramA[d][i] = row.paramA;
    paramB[d][i] = row.paramB;
    paramC[d][i] = row.paramC;
    function[d][i] = row.function;
    shapeType[d][i] = row.shapeType;
    // An unreadable row does not know the shared output group of index i.
    if (row.readable) {
        // Detections load in rising order, so the last readable row of an index decides: group 1
        // in ROI0-2 and group 3 in ROI1-2 leave outN[2] at 3.
        outN[i] = row.outN;
    }
    regions[d].push_back(std::move(row.shape));
}

// Writes all detections, adding, updating and deleting rows to match memory. Returns true only
// when each statement succeeded and a started transaction was committed.
bool CameraRegionTable::Save(QSqlDatabase db) const {
    const QString table = TableName();
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("create table if not exists %1 (name text, value text)").arg(table))) {
        qWarning() << "camera table" << table << "unavailable:" << query.lastError().text();
        return false;
    }
    // When no transaction could be started, the statements run on their own and both commit and
    // rollback are skipped.
    const bool transaction = db.transaction();
    // One failed statement fails the whole save: the table keeps its previous rows.
    bool ok = true;
    for (int d = 0; d < kMaxDetections; ++d) {
        QStringList fields{QString::number(roiCount[d])};
        for (int k = 0; k < 8; ++k) {
            fields << QString::number(detectParam[d][k]);
        }
        // A damaged count stays as stored, so the detection stays NG until the user sets its
        // regions.
        const bool damaged = countDamaged[d];
        if (!damaged) {
            query.prepare(QStringLiteral("update %1 set value=? where name=?").arg(table));
            query.addBindValue(fields.join(QLatin1Char(' ')));
            query.addBindValue(DetectName(d));
            // Exec stands on the left so that it runs even after an earlier failure, and each
            // failing statement gets logged.
            ok = Exec(query) && ok;
            // A detection row that was never loaded would otherwise be lost.
            if (ok && query.numRowsAffected() == 0) {
                query.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table));
                query.addBindValue(DetectName(d));
                query.addBindValue(fields.join(QLatin1Char(' ')));
                ok = Exec(query) && ok;
            }
        }
        // The smaller of the two counts, so that RegionRowText never reaches past the end of
        // regions[d].
        const int count = std::min(roiCount[d], static_cast<int>(regions[d].size()));
        for (int i = 0; i < kMaxRegions; ++i) {
            query.prepare(QStringLiteral("select 1 from %1 where name=?").arg(table));
            query.addBindValue(RegionName(d, i));
            const bool selected = Exec(query);
            ok = selected && ok;
            // The answer has to be read before the same query object is prepared again, which
            // discards the result of the select.
            const bool exists = selected && query.next();
            if (i < count) {
                if (exists) {
                    query.prepare(QStringLiteral("update %1 set value=? where name=?").arg(table));
                    query.addBindValue(RegionRowText(*this, d, i));
                    query.addBindValue(RegionName(d, i));
                } else {
                    query.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table));
                    query.addBindValue(RegionName(d, i));
                    query.addBindValue(RegionRowText(*this, d, i));
                }
                ok = Exec(query) && ok;
            } else if (exists && !damaged) {
                query.prepare(QStringLiteral("delete from %1 where name=?").arg(table));
                query.addBindValue(RegionName(d, i));
                ok = Exec(query) && ok;
            }
        }
    }
    if (!ok) {
        qWarning() << "camera table" << table << "not saved: a statement failed";
        if (transaction) {
            db.rollback();
        }
        return false;
    }
    // A failed commit can leave the transaction open, so it is rolled back before the connection
    // is used again.
    if (transaction && !db.commit()) {
        qWarning() << "camera table" << table << "commit failed:" << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Takes ownership of the shape, which is freed when the call is refused for a bad d, a null shape
// or a full detection. The output group of the new index is not set here and keeps its value in
// outN.
bool CameraRegionTable::AddRegion(int d, std::unique_ptr<RoiShape> shape, int fn, int a, int b,
                                  int c) {
    if (d < 0 || d >= kMaxDetections || !shape || RegionCount(d) >= kMaxRegions) {
        return false;
    }
    const int i = RegionCount(d);
    // Read before the move below, after which shape is null.
    const int type = shape->typeCode();
    regions[d].push_back(std::move(shape));
    roiCount[d] = RegionCount(d);
    paramA[d][i] = a;
    paramB[d][i] = b;
    paramC[d][i] = c;
    function[d][i] = fn;
    shapeType[d][i] = type;
    unreadable[d][i] = false;
    unreadableRow[d][i].clear();
    // An edited region list makes the count trustworthy again, so the next Save writes it and
    // drops surplus rows.
    countDamaged[d] = false;
    return true;
}

// Removes region a and closes the gap in the parallel arrays. With 4 regions and a = 1, slots 2
// and 3 move to 1 and 2, and slot 3 loses its unreadable mark. Its old parameters remain until
// AddRegion overwrites them.
void CameraRegionTable::DeleteRegion(int d, int a, IgnorePoints* ignore) {
    if (d < 0 || d >= kMaxDetections || a < 0 || a >= RegionCount(d)) {
        return;
    }
    const int n = RegionCount(d);
    for (int i = a + 1; i < n; ++i) {
        paramA[d][i - 1] = paramA[d][i];
        paramB[d][i - 1] = paramB[d][i];
        paramC[d][i - 1] = paramC[d][i];
        function[d][i - 1] = function[d][i];
        shapeType[d][i - 1] = shapeType[d][i];
        unreadable[d][i - 1] = unreadable[d][i];
        unreadableRow[d][i - 1] = unreadableRow[d][i];
        // outN is shared by the detections, so only deletions in detection 0 shift it; shifting it
        // for the others would change the groups of detection 0's regions.
        if (d == 0) {
            outN[i - 1] = outN[i];
        }
    }
    unreadable[d][n - 1] = false;
    unreadableRow[d][n - 1].clear();
    // Moved out before the erase, which would destroy the shape while its rectangle is still
    // needed to clear the ignore points.
    const std::unique_ptr<RoiShape> removed = std::move(regions[d][size_t(a)]);
    regions[d].erase(regions[d].begin() + a);
    roiCount[d] = RegionCount(d);
    countDamaged[d] = false;
    if (ignore) {
        ignore->ClearRect(d, removed->rect);
        ignore->Save(d);
    }
}

// Sets the function of a region together with its starting parameters. What a, b and c mean
// depends on the function, so old values must not be carried over blindly. filterSize and area
// count only for the defect and ignore functions. The index is checked against kMaxRegions and not
// against the current region count.
void CameraRegionTable::SetRegionFunction(int d, int i, int code, int filterSize, int area) {
    if (d < 0 || d >= kMaxDetections || i < 0 || i >= kMaxRegions) {
        return;
    }
    function[d][i] = code;
    int* a = &paramA[d][i];
    int* b = &paramB[d][i];
    int* c = &paramC[d][i];
    switch (code) {
        case kFuncDefect:
        case kFuncIgnore:
            *a = filterSize;
            *b = 25;
            *c = area;
            break;
        case kFuncSpot:
            *a = PackSpotGray(0, 50);
            *b = 80;
            *c = 500;
            break;
        case kFuncPosition:
            *a = 10;
            *b = 10;
            *c = 10;
            break;
        // The area functions leave a as it was, and similarity below sets only b.
        case kFuncBlackArea:
            *b = 50;
            *c = 100;
            break;
        case kFuncWhiteArea:
            *b = 200;
            *c = 100;
            break;
        case kFuncSimilarity:
            *b = 80;
            break;
        case kFuncWhiteCount:
            *a = 1;
            *b = 128;
            *c = 100;
            break;
        // Each parameter packs two numbers into one int, so these must be built and read with the
        // matching helpers and not as plain values.
        case kFuncTemperature:
            *a = PackTemperatureParam(0, 90);
            *b = PackTemperatureParam(1, 80);
            *c = PackTemperatureParam(20, 120);
            break;
        case kFuncAngleCorrection:
            *a = 1;
            *b = 1;
            *c = 1;
            break;
        // Any other code is stored with the parameters unchanged.
        default:
            break;
    }
}
