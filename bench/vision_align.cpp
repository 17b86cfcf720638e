// Anchor search (200 x 200 anchor, +-60 px window on a 1920 x 1080 frame), translation only and
// with rotation +-5 degrees, against a plain OpenCV peer (matchTemplate TM_CCOEFF_NORMED over the
// same window; over templates turned in 0.5 degree steps for the rotation case); and feature
// registration of a 1920 x 1080 frame at the 500 000-pixel feature scale. AnchorLocate adds what
// motion correction does after the search before it moves a frame: the grey-value refinement,
// the comparison with no move and the rival shifts. Counters: err_px (distance of the found
// offset from the truth), err_deg (angle error), averaged over the moves; moved (share of frames
// that would be moved).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "vision/MotionAligner.h"
#include "vision/PositionModel.h"
#include "vision/RegistrationModel.h"

namespace {
constexpr int kW = 1920;
constexpr int kH = 1080;
const cv::Rect kAnchor(860, 440, 200, 200);
const cv::Point kCentre(960, 540);
const cv::Rect kWindow(800, 380, 320, 320);

cv::Mat Scene() {
    cv::Mat noise(kH, kW, CV_8UC1);
    cv::RNG rng(42);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat scene;
    cv::GaussianBlur(noise, scene, cv::Size(0, 0), 3);
    cv::normalize(scene, scene, 30, 220, cv::NORM_MINMAX);
    for (int k = 0; k < 600; ++k) {
        cv::circle(scene, {rng.uniform(0, kW), rng.uniform(0, kH)}, rng.uniform(4, 25),
                   cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    }
    return scene;
}

struct Move {
    cv::Point shift;
    double angle;
    cv::Mat frame;
};

// Frames of the part moved (and turned, when `turn`), with noise and a brightness change.
std::vector<Move> Moves(const cv::Mat& scene, bool turn) {
    std::vector<Move> moves;
    cv::RNG rng(7);
    for (int k = 0; k < 8; ++k) {
        Move m;
        m.shift = cv::Point(rng.uniform(-40, 41), rng.uniform(-40, 41));
        m.angle = turn ? rng.uniform(-5.0, 5.0) : 0.0;
        cv::Mat t = cv::getRotationMatrix2D(cv::Point2f(kCentre), -m.angle, 1);
        t.at<double>(0, 2) += m.shift.x;
        t.at<double>(1, 2) += m.shift.y;
        cv::Mat moved, noise(kH, kW, CV_16SC1), dimmed;
        cv::warpAffine(scene, moved, t, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        rng.fill(noise, cv::RNG::NORMAL, 0, 4);
        moved.convertTo(dimmed, CV_16SC1, 0.85, 20);
        cv::add(dimmed, noise, m.frame, cv::noArray(), CV_8UC1);
        moves.push_back(m);
    }
    return moves;
}

void Report(benchmark::State& state, double errPx, double errDeg, size_t n) {
    state.counters["err_px"] = errPx / double(n);
    state.counters["err_deg"] = errDeg / double(n);
}

void AnchorSearch(benchmark::State& state, bool turn) {
    const cv::Mat scene = Scene();
    const std::vector<Move> moves = Moves(scene, turn);
    PositionModel model;
    model.Build(scene(kAnchor), turn ? 5 : 0, kCentre, cv::Mat(), 5);
    size_t k = 0;
    double errPx = 0, errDeg = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const Move& m = moves[k++ % moves.size()];
        const PositionModel::Match match = model.Search(m.frame(kWindow));
        benchmark::DoNotOptimize(match.score);
        state.PauseTiming();
        const cv::Point offset = match.offset - kWindow.tl();
        errPx += cv::norm(offset + m.shift);
        errDeg += std::abs(match.angle - m.angle);
        ++runs;
        state.ResumeTiming();
    }
    Report(state, errPx, errDeg, runs);
}

void AnchorLocate(benchmark::State& state, bool turn) {
    const cv::Mat scene = Scene();
    const std::vector<Move> moves = Moves(scene, turn);
    PositionSetup setup;
    setup.anchorRect = kAnchor;
    setup.anchorMask = cv::Mat(kAnchor.size(), CV_8UC1, cv::Scalar(255));
    setup.centre = kCentre;
    setup.angleRange = turn ? 5 : 0;
    setup.searchWindow = kWindow;
    MotionAligner aligner;
    aligner.TrainPosition(0, scene, setup);
    size_t k = 0;
    double errPx = 0, errDeg = 0, moved = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const Move& m = moves[k++ % moves.size()];
        MotionOutcome outcome;
        const bool move = aligner.Locate(0, m.frame, outcome);
        benchmark::DoNotOptimize(outcome.best.match);
        state.PauseTiming();
        errPx += cv::norm(outcome.best.offset + m.shift);
        errDeg += std::abs(outcome.best.angle - m.angle);
        moved += move ? 1 : 0;
        ++runs;
        state.ResumeTiming();
    }
    Report(state, errPx, errDeg, runs);
    state.counters["moved"] = moved / double(runs);
}

void MatchTemplatePeer(benchmark::State& state, bool turn) {
    const cv::Mat scene = Scene();
    const std::vector<Move> moves = Moves(scene, turn);
    std::vector<cv::Mat> templates;
    std::vector<double> angles;
    for (double a = turn ? -5.0 : 0.0; a <= (turn ? 5.0 : 0.0) + 1e-9; a += 0.5) {
        // The anchor turned as the frame would show it, cut from a turned copy of the scene.
        cv::Mat turned;
        cv::warpAffine(scene, turned, cv::getRotationMatrix2D(cv::Point2f(kCentre), -a, 1),
                       scene.size());
        templates.push_back(turned(kAnchor).clone());
        angles.push_back(a);
    }
    size_t k = 0;
    double errPx = 0, errDeg = 0;
    size_t runs = 0;
    cv::Mat response;
    for (auto _ : state) {
        const Move& m = moves[k++ % moves.size()];
        double best = -2;
        cv::Point at;
        double angle = 0;
        for (size_t t = 0; t < templates.size(); ++t) {
            cv::matchTemplate(m.frame(kWindow), templates[t], response, cv::TM_CCOEFF_NORMED);
            double mx = 0;
            cv::Point loc;
            cv::minMaxLoc(response, nullptr, &mx, nullptr, &loc);
            if (mx > best) {
                best = mx;
                at = loc;
                angle = angles[t];
            }
        }
        benchmark::DoNotOptimize(best);
        state.PauseTiming();
        const cv::Point found = at + kWindow.tl() + cv::Point(100, 100);
        errPx += cv::norm(found - kCentre - m.shift);
        errDeg += std::abs(angle - m.angle);
        ++runs;
        state.ResumeTiming();
    }
    Report(state, errPx, errDeg, runs);
}

// Register one frame: its features (the reference's were computed at training), matching,
// RANSAC and the full-resolution warp.
void Registration(benchmark::State& state) {
    const cv::Mat scene = Scene();
    const cv::Matx33d truth(0.998, 0.02, -9, -0.02, 1.003, 6, 4e-6, -3e-6, 1);
    cv::Mat frame;
    cv::warpPerspective(scene, frame, cv::Mat(truth), scene.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    RegistrationModel model;
    cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4)).setTo(255);
    model.Train(scene, mask, 100);
    cv::Mat corrected;
    RegistrationOutcome outcome;
    bool ok = false;
    for (auto _ : state) {
        ok = model.Register(frame, corrected, outcome) && outcome.applied;
        benchmark::DoNotOptimize(corrected.data);
    }
    // Accuracy: the largest distance at the frame's corners between the found and the true map.
    cv::Mat h;
    double cornerErr = -1;
    if (model.Estimate(frame, h)) {
        const cv::Matx33d found(h);
        cornerErr = 0;
        for (cv::Point2d p : {cv::Point2d(0, 0), {kW, 0}, {kW, kH}, {0, kH}}) {
            const cv::Vec3d a = truth * cv::Vec3d(p.x, p.y, 1);
            const cv::Vec3d b = found * cv::Vec3d(p.x, p.y, 1);
            cornerErr = std::max(cornerErr, cv::norm(cv::Point2d(a[0] / a[2], a[1] / a[2]) -
                                                     cv::Point2d(b[0] / b[2], b[1] / b[2])));
        }
    }
    state.counters["corner_err_px"] = cornerErr;
    state.counters["scale"] = model.scale();
    state.counters["reference_features"] = model.referenceFeatures();
    state.SetLabel(ok ? "registered" : "not registered");
}
}  // namespace

BENCHMARK_CAPTURE(AnchorSearch, translation, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnchorLocate, translation, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MatchTemplatePeer, translation, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnchorSearch, rotation5, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnchorLocate, rotation5, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MatchTemplatePeer, rotation5, true)->Unit(benchmark::kMillisecond);
// OpenCV spreads SIFT over its worker threads: the CPU column counts the whole process.
BENCHMARK(Registration)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
