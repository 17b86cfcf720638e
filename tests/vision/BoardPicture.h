#pragma once

#include <opencv2/imgproc.hpp>

// A grey circuit board with sharp copper edges: a grid of square pads `pitch` apart, joined by
// two-pixel tracks along every row and down every other column. A `regular` board repeats
// exactly; otherwise some pads are missing, a few tracks run diagonally and a round fiducial
// sits near one corner, so that only the grid repeats and the board as a whole does not.
inline cv::Mat BoardPicture(cv::Size size, int pitch, bool regular, int seed) {
    cv::Mat board(size, CV_8UC1, cv::Scalar(55));
    cv::RNG rng(static_cast<uint64>(seed));
    const int pad = std::max(3, pitch / 3);
    const cv::Scalar copper(200);
    for (int y = pitch / 2, row = 0; y < size.height; y += pitch, ++row) {
        cv::rectangle(board, cv::Rect(0, y - 1, size.width, 2), copper, cv::FILLED);
        for (int x = pitch / 2, col = 0; x < size.width; x += pitch, ++col) {
            if (row == 0 && col % 2 == 0) {
                cv::rectangle(board, cv::Rect(x - 1, 0, 2, size.height), copper, cv::FILLED);
            }
            if (!regular && rng.uniform(0, 10) == 0) {
                continue;
            }
            cv::rectangle(board, cv::Rect(x - pad / 2, y - pad / 2, pad, pad), copper, cv::FILLED);
        }
    }
    if (!regular) {
        for (int k = 0; k < 6; ++k) {
            const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
            const int run = rng.uniform(pitch, 4 * pitch);
            cv::line(board, a, a + cv::Point(run, rng.uniform(0, 2) ? run : -run), copper, 2);
        }
        cv::circle(board, {size.width / 5 + 3, size.height / 5 + 7}, pitch / 2, cv::Scalar(235),
                   cv::FILLED);
    }
    return board;
}

// One capture of `board`: its own sensor noise (standard deviation `sigma` grey levels).
inline cv::Mat Captured(const cv::Mat& board, double sigma, int seed) {
    cv::Mat noise(board.size(), CV_16SC1);
    cv::RNG rng(static_cast<uint64>(seed));
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::Mat out;
    cv::add(board, noise, out, cv::noArray(), CV_8UC1);
    return out;
}
