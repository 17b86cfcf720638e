// A camera table's "ROI<d>-<i>" row as PARAM.db holds it: the first two bytes give the image
// size, the rest is the row's text.
#include "FuzzSupport.h"
#include "roi/CameraRegionTable.h"

#include <QRect>
#include <QString>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    QuietQtMessages();
    const int W = 1 + data[0] * 8;
    const int H = 1 + data[1] * 8;
    const QString text = QString::fromUtf8(FuzzBytes(data + 2, size - 2));
    const RegionRow row = ParseRegionRow(text, W, H);
    FUZZ_CHECK(row.shape != nullptr);
    FUZZ_CHECK(row.outN >= 0 && row.outN < kOutputGroupCount);
    if (!row.readable) {
        FUZZ_CHECK(!row.problem.isEmpty());
        FUZZ_CHECK(row.shape->mask().empty());
        return 0;
    }
    FUZZ_CHECK(row.shape->typeCode() == row.shapeType);
    // Inside the image, however small: the detection never gets a region beyond it.
    const QRect r = row.shape->rect;
    FUZZ_CHECK(r.x() >= 0 && r.y() >= 0 && r.x() + std::max(r.width(), 1) <= W &&
               r.y() + std::max(r.height(), 1) <= H);
    row.shape->mask();

    // What the table saves loads back as the same region.
    const QString saved = QStringLiteral("%1 %2 %3 %4 %5 %6 ")
                              .arg(row.paramA)
                              .arg(row.paramB)
                              .arg(row.paramC)
                              .arg(row.function)
                              .arg(row.shapeType)
                              .arg(row.outN) +
                          row.shape->toText();
    const RegionRow again = ParseRegionRow(saved, W, H);
    FUZZ_CHECK(again.readable);
    FUZZ_CHECK(again.paramA == row.paramA && again.paramB == row.paramB &&
               again.paramC == row.paramC && again.function == row.function);
    FUZZ_CHECK(again.shape->sameAs(*row.shape));
    return 0;
}
