/*
 * Builds a repeatable detection workload: a random scene from a fixed seed, noisy copies of it as
 * templates, and one more copy with bright squares as the frame to judge. The constructor does
 * this in a fixed order, because the random draws share one generator and moving one changes the
 * pixels drawn after it. Templates and frame go through the same grey-or-colour conversion, so
 * their formats match. The region table is filled last and does not depend on the pixels.
 */
#pragma once

// One camera's detection on a 1080p frame with 50 regions of about 120 x 120 pixels: 20 defect
// (5 templates), 10 spot, 10 white count, 10 similarity. Shared by the vision benchmarks.
#include <opencv2/imgproc.hpp>

#include "roi/CameraRegionTable.h"
#include "roi/RoiRect.h"
#include "vision/CameraDetector.h"
#include "vision/DetectorSettings.h"

namespace bench {
constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kTemplates = 5;

struct Workload {
    CameraRegionTable config{0};
    std::vector<cv::Mat> templates;
    cv::Mat frame;
    DetectorSettings settings;
    double regionPixels = 0;

    explicit Workload(bool colour) {
        settings.displayAllParameters = true;
        settings.amplify = 2;
        settings.colourCamera = colour;
        // A smooth scene with texture, so edges, bands and blobs are realistic.
        cv::Mat scene(kH, kW, CV_8UC1);
        cv::RNG rng(42);
        rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(scene, scene, cv::Size(0, 0), 3);
        cv::normalize(scene, scene, 40, 200, cv::NORM_MINMAX);
        for (int k = 0; k < 60; ++k) {
            cv::circle(scene, {rng.uniform(0, kW), rng.uniform(0, kH)}, rng.uniform(5, 40),
                       cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
        }
        for (int t = 0; t < kTemplates; ++t) {
            // Signed 16-bit noise keeps the negative half of the draw. The sum saturates to 8
            // bits, so 2 + (-5) gives 0 instead of wrapping.
            cv::Mat noise(kH, kW, CV_16SC1);
            rng.fill(noise, cv::RNG::NORMAL, 0, 3);
            cv::Mat grey;
            cv::add(scene, noise, grey, cv::noArray(), CV_8UC1);
            templates.push_back(ToFrame(grey, colour));
        }
        cv::Mat grey = scene.clone();
        // A few defects and bright specks for the spot functions.
        for (int k = 0; k < 40; ++k) {
            cv::rectangle(grey, cv::Rect(rng.uniform(0, kW - 8), rng.uniform(0, kH - 8), 4, 4),
                          cv::Scalar(250), cv::FILLED);
        }
        frame = ToFrame(grey, colour);

        for (int i = 0; i < 50; ++i) {
            // A grid of 10 columns and 5 rows. The last region, i = 49, starts at (1732, 860) and
            // ends before (1852, 980), inside the frame.
            const QRect r(40 + (i % 10) * 188, 60 + (i / 10) * 200, 120, 120);
            int function = kFuncDefect, a = 3, b = 25, c = 100;
            if (i % 5 == 1) {
                function = kFuncSpot, a = PackSpotGray(0, 60), b = 0, c = 5000;
            } else if (i % 5 == 2) {
                function = kFuncWhiteCount, a = 3, b = 200, c = 10;
            } else if (i % 5 == 3) {
                function = kFuncSimilarity, a = 0, b = 80, c = 0;
            }
            config.AddRegion(0, std::make_unique<RoiRect>(r), function, a, b, c);
            regionPixels += r.width() * r.height();
        }
        // Index 1 gets a single region, which is not added to regionPixels: that sum stays at 50 *
        // 14400 = 720000.
        config.AddRegion(1, std::make_unique<RoiRect>(QRect(100, 100, 200, 200)), kFuncDefect, 3,
                         25, 100);
    }

    static cv::Mat ToFrame(const cv::Mat& grey, bool colour) {
        if (!colour) {
            // Shares the pixels of grey rather than copying them, so the caller must not draw on
            // grey afterwards.
            return grey;
        }
        cv::Mat bgra;
        cv::Mat channels[] = {grey * 0.8, grey, grey * 0.6 + 40,
                              cv::Mat::zeros(grey.size(), CV_8UC1)};
        cv::merge(channels, 4, bgra);
        return bgra;
    }
};

}  // namespace bench
