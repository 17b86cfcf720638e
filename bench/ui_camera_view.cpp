// One camera view repainted at panel size from a full-size frame with 50 regions and their
// values: eight live panels repaint like this on every frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "roi/CameraRegionTable.h"
#include "roi/RoiCircle.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"
#include "ui/camera/CameraView.h"

namespace {

// Lays the regions out ten to a row, 180 px apart across and 200 px down. The last one, i = 49,
// lands at x = 1680, y = 860 and ends inside the 1920 x 1080 frame; the 140 px squares never
// touch.
void FillRegions(CameraRegionTable& table) {
    for (int i = 0; i < kMaxRegions; ++i) {
        const QRect r(60 + 180 * (i % 10), 60 + 200 * (i / 10), 140, 140);
        std::unique_ptr<RoiShape> shape;
        switch (i % 3) {
            case 0:
                shape = std::make_unique<RoiRect>(r);
                break;
            case 1:
                shape = std::make_unique<RoiCircle>(r.center().x(), r.center().y(), 70, 30);
                break;
            default: {
                // The last point, the centre, cuts a notch into the left side, so this outline is
                // concave.
                const QPoint points[5] = {r.topLeft(), r.topRight(), r.bottomRight(),
                                          QPoint(r.left() + 30, r.bottom()), r.center()};
                shape = std::make_unique<RoiPolygon>(5, points);
                break;
            }
        }
        // Shape follows i % 3 and function i % 2, so each shape occurs with both functions within
        // six regions.
        table.AddRegion(0, std::move(shape), i % 2 ? kFuncDefect : kFuncSpot, 3, 25, 100);
    }
}

}  // namespace

// A new frame every repaint (the live case: the scaled picture is rebuilt each time).
static void BM_CameraViewRepaint(benchmark::State& state) {
    const bool newFrame = state.range(0) != 0;
    CameraRegionTable table(0);
    FillRegions(table);
    CameraView view(0);
    view.resize(960, 540);
    QImage frames[2] = {QImage(1920, 1080, QImage::Format_Grayscale8),
                        QImage(1920, 1080, QImage::Format_Grayscale8)};
    frames[0].fill(80);
    frames[1].fill(120);
    view.setImage(frames[0]);
    view.setRegions(&table, 0);
    QVector<bool> ok;
    QVector<int> values;
    QVector<QRect> boxes;
    for (int i = 0; i < kMaxRegions; ++i) {
        ok << (i % 4 != 0);
        values << 100 + i;
        // Only failing regions (0, 4, 8 and so on) add a box, so boxes is shorter than ok and
        // values and does not share their index.
        if (i % 4 == 0) {
            boxes << QRect(70 + 180 * (i % 10), 70 + 200 * (i / 10), 30, 30);
        }
    }
    view.setResults(ok, values, false, boxes);
    QImage target(960, 540, QImage::Format_RGB32);
    int n = 0;
    for (auto _ : state) {
        if (newFrame) {
            // The first pass shows frames[1], not the frames[0] set above, so each pass really
            // changes the picture.
            view.setImage(frames[++n % 2]);
        }
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CameraViewRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is constructed; a value already set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    FillTextCatalogue();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
