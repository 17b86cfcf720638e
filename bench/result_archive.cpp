// The result paths that run on the GUI thread after every detection: rendering one camera's
// result image at full camera size, and binning a busy day of results for the statistics dialog.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "archive/ResultImage.h"
#include "stats/ResultBinning.h"

// The argument is the number of regions. The input is built once, before the timed loop, so only
// rendering is measured.
static void BM_RenderResultImage(benchmark::State& state) {
    QImage frame(1920, 1080, QImage::Format_Grayscale8);
    frame.fill(80);
    ResultImageInput input;
    input.frame = frame;
    input.ok = false;
    for (int i = 0; i < state.range(0); ++i) {
        ResultRegionView region;
        region.number = i + 1;
        // Regions 0, 3, 6 and so on fail: 2 of 5, or 17 of 50. Only the failing ones get the 20
        // overlapping blob boxes below.
        region.ok = i % 3 != 0;
        region.rect = QRect(100 + 150 * (i % 10), 150 + 200 * (i / 10), 120, 120);
        region.anchor = region.rect.topLeft();
        // Captures the rectangle by value, because region goes out of scope before the shape is
        // drawn.
        region.drawShape = [rect = region.rect](QPainter& p) { p.drawRect(rect); };
        for (int b = 0; b < 20 && !region.ok; ++b) {
            region.blobBoxes.append(QRect(region.rect.left() + b, region.rect.top() + b, 8, 8));
        }
        region.measured = 100 + i;
        region.limitText = QStringLiteral("150");
        input.regions.append(region);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderResultImage(input).image.constBits());
    }
}
BENCHMARK(BM_RenderResultImage)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// A day of a busy machine: cycles x 4 cameras x 2 detections x 10 regions.
static void BM_BinDayOfResults(benchmark::State& state) {
    const QDateTime dayStart(QDate(2026, 5, 20), QTime(0, 0));
    ResultMap map;
    const int cycles = static_cast<int>(state.range(0));
    for (int n = 0; n < cycles; ++n) {
        // Spreads the cycles evenly over 24 hours: 1000 cycles lie 86400 ms apart. The 64-bit cast
        // is needed, since 999 * 86400000 overflows an int.
        const QDateTime round = dayStart.addMSecs(qint64(n) * 86400000 / cycles);
        const QString roundText = FormatResultTime(round);
        for (int c = 0; c < 4; ++c) {
            for (int d = 0; d < 2; ++d) {
                QVector<int> results(10, 1);
                // In every 50th cycle each record has one failing region, and its place moves with
                // cycle and camera: n = 50, c = 3 fails region 3.
                results[(n + c) % 10] = (n % 50 == 0) ? 0 : 1;
                AddToResultMap(map, roundText, c, d, results,
                               FormatResultTime(round.addMSecs(100 * d + c)), roundText);
            }
        }
    }
    StatFilter filter;
    filter.start = dayStart;
    filter.end = dayStart.addMSecs(86400000 - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BinResults(map, filter).total);
    }
    state.counters["entries"] = map.size();
}
BENCHMARK(BM_BinDayOfResults)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Lets the benchmark run without a display, while a platform set by the user is kept. It must
    // come before QGuiApplication, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    FillTextCatalogue();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
