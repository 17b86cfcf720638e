/*
 * Reduces a template to a sparse set of strong-edge pixels and measures how well a frame matches
 * them at a given placement. Build fills parallel arrays with position and grey value. AtOffset,
 * AtAffine and AtHomography each map the positions into the frame, read the grey there and collect
 * the pairs in Sums, which yields the correlation. They return kUnmeasured when the frame is
 * unusable, too few samples land inside it or the values are flat, so callers must check for it.
 */
#include "vision/TemplateSamples.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {
// Sobel |gx| + |gy| below this is noise on a flat area: such a cell gives no sample.
constexpr float kMinGradient = 24.f;

// Sums of one correlation; samples outside the frame are left out.
struct Sums {
    double x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    int n = 0;

    void Add(double a, double b) {
        x += a;
        y += b;
        xx += a * a;
        yy += b * b;
        xy += a * b;
        ++n;
    }

    double Correlation(int total) const {
        // At least half of all samples must have landed in the frame: of 200, 99 are too few,
        // while 100 pass if kMinSamples is met too. Otherwise a small overlap could score high by
        // chance.
        if (n < TemplateSamples::kMinSamples || 2 * n < total) {
            return TemplateSamples::kUnmeasured;
        }
        const double vx = xx - x * x / n;
        const double vy = yy - y * y / n;
        // Flat values on either side would make the division below meaningless.
        if (!(vx > 1e-9) || !(vy > 1e-9)) {
            return TemplateSamples::kUnmeasured;
        }
        return (xy - x * y / n) / std::sqrt(vx * vy);
    }
};

bool Bilinear(const cv::Mat& frame, double fx, double fy, double* value) {
    // The negated tests also reject NaN, so the casts to int below only see values inside the
    // frame.
    if (!(fx >= 0) || !(fy >= 0) || fx > frame.cols - 1 || fy > frame.rows - 1) {
        return false;
    }
    // Stopping one short of the last column keeps r0[1] inside the row. With 640 columns, fx = 639
    // gives x0 = 638 and ax = 1, which reads the last pixel alone. This needs at least two columns
    // and rows, which Usable ensures.
    const int x0 = std::min(static_cast<int>(fx), frame.cols - 2);
    const int y0 = std::min(static_cast<int>(fy), frame.rows - 2);
    const double ax = fx - x0;
    const double ay = fy - y0;
    const uchar* r0 = frame.ptr<uchar>(y0) + x0;
    const uchar* r1 = frame.ptr<uchar>(y0 + 1) + x0;
    const double top = r0[0] + ax * (r0[1] - r0[0]);
    const double bottom = r1[0] + ax * (r1[1] - r1[0]);
    *value = top + ay * (bottom - top);
    return true;
}

bool Usable(const cv::Mat& frame) {
    return !frame.empty() && frame.type() == CV_8UC1 && frame.cols >= 2 && frame.rows >= 2;
}
}  // namespace

void TemplateSamples::Build(const cv::Mat& image, const cv::Mat& mask, cv::Point origin,
                            int limit) {
    Clear();
    if (image.empty() || image.type() != CV_8UC1 || image.cols < 3 || image.rows < 3) {
        return;
    }
    // A mask of another size or type is ignored, leaving the whole image eligible.
    const bool masked = mask.size() == image.size() && mask.type() == CV_8UC1;
    cv::Mat gx, gy, strength;
    cv::Sobel(image, gx, CV_32F, 1, 0, 3);
    cv::Sobel(image, gy, CV_32F, 0, 1, 3);
    strength = cv::abs(gx) + cv::abs(gy);
    // Cells sized so that about `limit` of them cover the image; one sample per cell keeps the
    // samples spread over the whole template.
    const double area = double(image.cols) * image.rows;
    // For 640 x 480 and a limit of 300, sqrt(307200 / 300) = 32, giving 20 x 15 cells. The inner
    // max avoids a division by zero.
    const int cell = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / std::max(1, limit)))));
    // The outermost pixels are skipped because Sobel has to extrapolate beyond the image there.
    for (int cy = 1; cy < image.rows - 1; cy += cell) {
        for (int cx = 1; cx < image.cols - 1; cx += cell) {
            float best = kMinGradient;
            cv::Point at(-1, -1);
            for (int y = cy; y < std::min(cy + cell, image.rows - 1); ++y) {
                const float* s = strength.ptr<float>(y);
                const uchar* k = masked ? mask.ptr<uchar>(y) : nullptr;
                for (int x = cx; x < std::min(cx + cell, image.cols - 1); ++x) {
                    // Starting at the threshold means a cell without a strong enough pixel leaves
                    // `at` at -1. On a tie the pixel scanned last wins.
                    if (s[x] >= best && (!k || k[x])) {
                        best = s[x];
                        at = cv::Point(x, y);
                    }
                }
            }
            // Rounding can produce more cells than the limit: a 1000 x 3 image with limit 10 has
            // 56 cells of width 18. Those after the limit, in row order, are dropped.
            if (at.x >= 0 && size() < limit) {
                // Positions are stored with the origin added, while the grey value is read at the
                // position in `image` itself.
                m_x.push_back(at.x + origin.x);
                m_y.push_back(at.y + origin.y);
                m_v.push_back(image.at<uchar>(at));
            }
        }
    }
}

TemplateSamples TemplateSamples::Thinned(int k) const {
    TemplateSamples out;
    k = std::max(1, k);
    // Takes every k-th sample in scan order: ten samples with k = 3 keep indices 0, 3, 6 and 9. A
    // k below 1 keeps them all.
    for (size_t i = 0; i < m_v.size(); i += static_cast<size_t>(k)) {
        out.m_x.push_back(m_x[i]);
        out.m_y.push_back(m_y[i]);
        out.m_v.push_back(m_v[i]);
    }
    return out;
}

double TemplateSamples::AtOffset(const cv::Mat& frame, cv::Point offset) const {
    if (!Usable(frame)) {
        return kUnmeasured;
    }
    Sums sums;
    const int n = size();
    for (int i = 0; i < n; ++i) {
        // The offset is subtracted: a sample at x = 10 with offset 3 is read from column 7.
        const int x = m_x[i] - offset.x;
        const int y = m_y[i] - offset.y;
        if (x < 0 || y < 0 || x >= frame.cols || y >= frame.rows) {
            continue;
        }
        sums.Add(m_v[i], frame.ptr<uchar>(y)[x]);
    }
    // Passes the count of all samples, not only those inside, because the half-coverage rule needs
    // it.
    return sums.Correlation(n);
}

double TemplateSamples::AtAffine(const cv::Mat& frame, const cv::Matx23d& m) const {
    if (!Usable(frame)) {
        return kUnmeasured;
    }
    Sums sums;
    const int n = size();
    for (int i = 0; i < n; ++i) {
        const double x = m_x[i];
        const double y = m_y[i];
        double v = 0;
        // The matrix must map template positions to frame positions. Results fall between pixels,
        // hence the interpolation.
        if (Bilinear(frame, m(0, 0) * x + m(0, 1) * y + m(0, 2),
                     m(1, 0) * x + m(1, 1) * y + m(1, 2), &v)) {
            sums.Add(m_v[i], v);
        }
    }
    return sums.Correlation(n);
}

double TemplateSamples::AtHomography(const cv::Mat& frame, const cv::Matx33d& h) const {
    if (!Usable(frame)) {
        return kUnmeasured;
    }
    Sums sums;
    const int n = size();
    for (int i = 0; i < n; ++i) {
        const double x = m_x[i];
        const double y = m_y[i];
        const double z = h(2, 0) * x + h(2, 1) * y + h(2, 2);
        double v = 0;
        // The divisor is tested first, so the short-circuit keeps the divisions from running on a
        // value near 0. Such a sample counts as outside the frame.
        if (std::abs(z) > 1e-12 && Bilinear(frame, (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / z,
                                            (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / z, &v)) {
            sums.Add(m_v[i], v);
        }
    }
    return sums.Correlation(n);
}
