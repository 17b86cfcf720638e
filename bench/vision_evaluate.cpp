// Evaluate and Train of one camera's detection on a 1080p frame with 50 regions of about
// 120 x 120 pixels: 20 defect (5 templates), 10 spot, 10 white count, 10 similarity.
// Reports ms per call, ns per evaluated pixel and the bytes a grey camera station holds.
// EvaluatePeer is the same judgement written plainly with OpenCV (per region: cvtColor to grey
// and hue for colour frames, inRange, morphologyEx, findContours, matchTemplate), for comparison
// in the same run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include "EvaluateWorkload.h"
#include "archive/TemplateLibrary.h"
#include "vision/CameraDetector.h"
#include "vision/WorkingImage.h"

namespace {
using bench::kH;
using bench::kTemplates;
using bench::kW;
using bench::Workload;

// Times the judgement alone: training and Prepare run once before the loop, and the context is
// reused across iterations. The inverted rate divides the elapsed time by iterations times region
// pixels, so 1.44 ms per call over 720 000 pixels prints as 2 ns.
void Evaluate(benchmark::State& state, bool colour) {
    Workload w(colour);
    CameraDetector detector(0, kW, kH, colour);
    detector.SetConfiguration(&w.config);
    detector.Train(0, w.templates, cv::Mat(), w.settings);
    detector.Prepare(0, w.frame, w.settings);
    CameraDetector::Context context;
    int verdict = 1;
    for (auto _ : state) {
        verdict = detector.Evaluate(0, context, w.settings).verdict;
        benchmark::DoNotOptimize(verdict);
    }
    // Seconds per evaluated region pixel (printed with an SI prefix: "2n" is 2 ns).
    state.counters["s_per_region_pixel"] =
        benchmark::Counter(w.regionPixels, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
    state.SetLabel(verdict ? "OK" : "NG");
}

void Prepare(benchmark::State& state, bool colour) {
    Workload w(colour);
    CameraDetector detector(0, kW, kH, colour);
    detector.SetConfiguration(&w.config);
    detector.Train(0, w.templates, cv::Mat(), w.settings);
    for (auto _ : state) {
        detector.Prepare(0, w.frame, w.settings);
    }
}

// Configuration stays outside the loop, so each pass after the first retrains detection 0 of a
// detector that is already trained.
void Train(benchmark::State& state, bool colour) {
    Workload w(colour);
    CameraDetector detector(0, kW, kH, colour);
    detector.SetConfiguration(&w.config);
    for (auto _ : state) {
        detector.Train(0, w.templates, cv::Mat(), w.settings);
    }
}

// The plain peer: models trained once like ours (band mean +- max(2 sd, sensitivity), the
// template crops for similarity), then per frame and region the straightforward OpenCV calls.
struct PeerRegion {
    cv::Rect rect;
    int function = 0;
    // Meaning depends on the function. Defect: a above 1 turns on the opening, b is the least
    // half-width of the band, c the largest area. Similarity: b is the least correlation in
    // percent. White count: b is the lower grey limit, c the largest count. Spot: c is the largest
    // area.
    int a = 0, b = 0, c = 0;
    cv::Mat lower, upper;             // defect band
    std::vector<cv::Mat> similarity;  // template crops
};

std::vector<PeerRegion> TrainPeer(const Workload& w) {
    std::vector<PeerRegion> regions;
    std::vector<cv::Mat> working;
    for (const cv::Mat& t : w.templates) {
        cv::Mat buffer;
        working.push_back(WorkingImageOf(t, w.settings.grayChannel, buffer).clone());
    }
    for (int i = 0; i < w.config.roiCount[0]; ++i) {
        PeerRegion r;
        const QRect q = w.config.Region(0, i)->rect;
        r.rect = cv::Rect(q.x(), q.y(), q.width(), q.height());
        r.function = w.config.function[0][i];
        r.a = w.config.paramA[0][i];
        r.b = w.config.paramB[0][i];
        r.c = w.config.paramC[0][i];
        if (r.function == kFuncDefect) {
            // sq needs a clone: a plain copy of a Mat shares its pixels, and both sums would then
            // add into one buffer.
            cv::Mat sum = cv::Mat::zeros(r.rect.size(), CV_32F), sq = sum.clone(), f;
            for (const cv::Mat& t : working) {
                t(r.rect).convertTo(f, CV_32F);
                sum += f;
                sq += f.mul(f);
            }
            const float n = float(working.size());
            cv::Mat mean = sum / n, sd;
            // The variance is the mean of the squares minus the square of the mean. Rounding can
            // push it just below zero on flat pixels, hence the clamp before the root. Greys 100,
            // 100, 100, 100, 110 give mean 102 and sd 4, so with b = 5 the half-width is 8 and the
            // band 94 to 110.
            cv::sqrt(cv::max(sq / n - mean.mul(mean), 0), sd);
            cv::Mat width = cv::max(2 * sd, float(r.b));
            // The conversion saturates, so a band reaching below 0 or above 255 is cut at the
            // limits instead of wrapping round.
            cv::Mat(mean - width).convertTo(r.lower, CV_8U);
            cv::Mat(mean + width).convertTo(r.upper, CV_8U);
        } else if (r.function == kFuncSimilarity) {
            for (const cv::Mat& t : working) {
                // The crop is only a view into the full working image; the clone keeps just the
                // region's pixels.
                r.similarity.push_back(t(r.rect).clone());
            }
        }
        regions.push_back(std::move(r));
    }
    return regions;
}

struct PeerMeasure {
    int area = 0;
    int count = 0;
};

// Cleans the mask, then measures its outer contours, so holes inside a blob count as area.
// contourArea measures the polygon through the border pixels' centres: a solid 10 x 10 blob gives
// 81, and a line one pixel wide gives 0.
PeerMeasure PeerBlobs(const cv::Mat& binary, int filterSize, bool close, const cv::Mat& kernel,
                      cv::Mat& opened) {
    // This shares pixels with binary, so the closing overwrites the caller's mask. EvaluatePeer
    // rebuilds the mask for every region.
    cv::Mat work = binary;
    if (close) {
        cv::morphologyEx(binary, work, cv::MORPH_CLOSE, kernel);
    }
    if (filterSize > 1) {
        cv::morphologyEx(work, opened, cv::MORPH_OPEN, kernel);
    } else {
        opened = work;
    }
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    PeerMeasure m;
    for (const auto& contour : contours) {
        // The cast drops the fraction after each blob: 10 plus 2.5 becomes 12.
        m.area = static_cast<int>(m.area + cv::contourArea(contour));
        // The box is not used; DoNotOptimize keeps the compiler from removing the call, so its
        // cost stays in the timing.
        benchmark::DoNotOptimize(cv::boundingRect(contour));
    }
    m.count = std::min<int>(static_cast<int>(contours.size()), 99);
    return m;
}

// Pearson correlation of two crops from sums and a dot product.
double Correlation(const cv::Mat& x, const cv::Mat& y) {
    const double n = double(x.total());
    const double sx = cv::sum(x)[0], sy = cv::sum(y)[0];
    const double sxx = x.dot(x), syy = y.dot(y), sxy = x.dot(y);
    const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    // A crop of one constant grey has no variance; it yields 0 here instead of a division by zero.
    // Crops {0, 10} and {0, 20} give 100 / sqrt(50 * 200) = 1.
    return vx * vy > 0 ? (sxy - sx * sy / n) / std::sqrt(vx * vy) : 0.0;
}

// Judges every region even after one has failed, so the work per frame does not depend on where a
// failure occurs. The verdict starts at 1 and any failing region clears it.
void EvaluatePeer(benchmark::State& state, bool colour) {
    Workload w(colour);
    const std::vector<PeerRegion> regions = TrainPeer(w);
    const cv::Mat kernel3 = cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3});
    cv::Mat bgr, grey, hsv, channels[3], binary, opened;
    int verdict = 1;
    for (auto _ : state) {
        verdict = 1;
        for (const PeerRegion& r : regions) {
            // A view into the frame, not a copy. Assigning channels[0] below only redirects this
            // header and leaves the frame untouched.
            cv::Mat image = w.frame(r.rect);
            if (colour) {
                cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
                cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
                // The FULL variant spreads hue over 0 to 255, where the plain one stops at 179.
                cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
                cv::split(hsv, channels);
                image = channels[0];
            }
            if (r.function == kFuncDefect) {
                cv::inRange(image, r.lower, r.upper, binary);
                // inRange marks the pixels inside the band, limits included; the inversion turns
                // those outside it into the blobs to measure.
                cv::bitwise_not(binary, binary);
                verdict &= PeerBlobs(binary, r.a, false, kernel3, opened).area <= r.c;
            } else if (r.function == kFuncSimilarity) {
                // Starting at 0 makes a negative correlation count as no similarity.
                double best = 0;
                for (const cv::Mat& t : r.similarity) {
                    best = std::max(best, Correlation(image, t));
                }
                verdict &= 100 * best >= r.b;
            } else {
                const int lower = r.function == kFuncSpot ? 0 : (r.b & 255);
                const int upper = r.function == kFuncSpot ? 60 : 255;
                cv::inRange(image, lower, upper, binary);
                const PeerMeasure m =
                    PeerBlobs(binary, 3, r.function == kFuncWhiteCount, kernel3, opened);
                // PeerBlobs caps the count at 99, so a white count limit of 99 or more cannot
                // fail.
                verdict &= (r.function == kFuncWhiteCount ? m.count : m.area) <= r.c;
            }
        }
        benchmark::DoNotOptimize(verdict);
    }
    state.SetLabel(verdict ? "OK" : "NG");
}

// Grey 1080p camera station with 2 detections and 10 templates each: template slots, last-NG
// rings (3 frames per detection), ignore-point buffers, acquisition and display buffers, and
// the trained detector.
void StationMemory(benchmark::State& state) {
    Workload w(false);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Relative paths now resolve inside the temporary directory. The previous directory is
    // restored before dir goes out of scope and deletes its folder.
    QDir::setCurrent(dir.path());
    size_t bytes = 0;
    for (auto _ : state) {
        CameraDetector detector(0, kW, kH, false);
        detector.SetConfiguration(&w.config);
        bytes = 0;
        for (int d = 0; d < 2; ++d) {
            TemplateLibrary library(0, d, kW, kH, false, 10);
            library.Load();
            for (int n = 0; n < 9; ++n) {
                // The index wraps round: with 5 templates, n = 7 adds template 2 again.
                library.AddTemplate(w.templates[static_cast<size_t>(n % kTemplates)]);
            }
            std::vector<cv::Mat> present;
            for (int slot : library.PresentSlots()) {
                present.push_back(library.slot(slot));
            }
            detector.Train(d, present, cv::Mat(), w.settings);
            bytes += library.bytesHeld();
            // The rings and buffers are not allocated here but counted at one byte per grey pixel.
            // Over both detections they come to ten frames, about 19.8 MiB at 1920 x 1080.
            bytes += 3 * size_t(kW) * kH;  // last-NG ring
            bytes += size_t(kW) * kH;      // ignore points
        }
        detector.Prepare(0, w.frame, w.settings);
        detector.Evaluate(0, {}, w.settings);
        // Read after both trainings, Prepare and Evaluate, so that memory the detector still holds
        // from those calls can be included.
        bytes += detector.bytesHeld();
        bytes += 2 * size_t(kW) * kH;  // acquisition and display buffers
    }
    QDir::setCurrent(previous);
    state.counters["station_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["eight_cameras_MiB"] = 8.0 * double(bytes) / (1024.0 * 1024.0);
}
}  // namespace

BENCHMARK_CAPTURE(Evaluate, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EvaluatePeer, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Evaluate, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EvaluatePeer, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prepare, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prepare, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Train, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Train, colour, true)->Unit(benchmark::kMillisecond);
// One pass is enough, as the result is a byte count and not a time.
BENCHMARK(StationMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
