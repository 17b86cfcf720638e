/*
 * Finds a trained anchor in an 8-bit image by comparing unit gradient directions at the anchor's
 * edge points. Build makes a pyramid of the anchor and stores each level's edge points relative to
 * that level's centre. Search builds the same kind of pyramid from the image, tries the whole
 * angle range and every centre at the coarsest level, then refines the best placement level by
 * level. Both go through Reduce and Directions, so model and image are halved and normalised
 * alike. Search finds nothing until Build has set the ready flag, and it keeps its working data in
 * locals.
 */
#include "vision/PositionModel.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {
constexpr int kMinEdgePixels = 30;
// Tested before each lowering, so the threshold can end below it: from 60, steps of 0.8 reach
// 10.07 and then stop at 8.05.
constexpr double kLowestCanny = 10.0;

// A model level placed at one angle: whole-pixel offsets and the turned directions.
struct Placed {
    std::vector<int> ox, oy;
    std::vector<float> gx, gy;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int n = 0;
};

// Turns the points and their directions by the same angle. With y pointing down, a positive angle
// is clockwise on screen: at 90 degrees the point (10, 0) goes to (0, 10). The counter-clockwise
// turn of ShiftRotateFrame by the same angle therefore undoes it.
void Place(const PositionModel::Level& level, double angle, Placed& out) {
    const int n = level.size();
    out.n = n;
    out.ox.resize(n);
    out.oy.resize(n);
    out.gx.resize(n);
    out.gy.resize(n);
    const double rad = angle * CV_PI / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    out.minX = out.minY = 0;
    out.maxX = out.maxY = 0;
    for (int i = 0; i < n; ++i) {
        const double x = level.x[i];
        const double y = level.y[i];
        const double gx = level.gx[i];
        const double gy = level.gy[i];
        const int ox = static_cast<int>(std::lround(x * c - y * s));
        const int oy = static_cast<int>(std::lround(x * s + y * c));
        out.ox[i] = ox;
        out.oy[i] = oy;
        out.gx[i] = static_cast<float>(gx * c - gy * s);
        out.gy[i] = static_cast<float>(gx * s + gy * c);
        if (i == 0) {
            // The box starts from the first point, not from 0, so it stays tight when all points
            // lie on one side of the centre.
            out.minX = out.maxX = ox;
            out.minY = out.maxY = oy;
        } else {
            out.minX = std::min(out.minX, ox);
            out.maxX = std::max(out.maxX, ox);
            out.minY = std::min(out.minY, oy);
            out.maxY = std::max(out.maxY, oy);
        }
    }
}

// Search-image directions of one level, with the element offsets of the placed points for that
// image's row stride (recomputed when the stride changes).
struct Scorer {
    // Borrowed images: both must be set before Prepare and outlive the scoring. They need the same
    // size and row stride, since one offset table serves both.
    const cv::Mat* dx = nullptr;
    const cv::Mat* dy = nullptr;
    std::vector<int> linear;

    // Must run again after each Place and each change of level. With a stride of 100 floats, the
    // point (3, -2) becomes element offset -197.
    void Prepare(const Placed& p) {
        const int stride = static_cast<int>(dx->step1());
        linear.resize(p.n);
        for (int i = 0; i < p.n; ++i) {
            linear[i] = p.oy[i] * stride + p.ox[i];
        }
    }

    // The mean dot product of unit vectors, so about 1 for full agreement, -1 for reversed
    // contrast, and 0 from pixels without a gradient.
    float Score(const Placed& p, int cx, int cy) const {
        if (p.n == 0) {
            return 0.f;
        }
        const int w = dx->cols;
        const int h = dx->rows;
        float sum = 0.f;
        // When the whole box of placed points fits, the per-point bounds tests can be dropped from
        // the loop.
        if (cx + p.minX >= 0 && cx + p.maxX < w && cy + p.minY >= 0 && cy + p.maxY < h) {
            const float* bx = dx->ptr<float>(cy) + cx;
            const float* by = dy->ptr<float>(cy) + cx;
            const int* lin = linear.data();
            const float* mx = p.gx.data();
            const float* my = p.gy.data();
            for (int i = 0; i < p.n; ++i) {
                sum += mx[i] * bx[lin[i]] + my[i] * by[lin[i]];
            }
        } else {
            for (int i = 0; i < p.n; ++i) {
                const int x = cx + p.ox[i];
                const int y = cy + p.oy[i];
                if (x < 0 || y < 0 || x >= w || y >= h) {
                    // A skipped point still counts in the divisor: with 10 of 40 points outside
                    // the image the score cannot exceed 0.75.
                    continue;
                }
                sum += p.gx[i] * dx->at<float>(y, x) + p.gy[i] * dy->at<float>(y, x);
            }
        }
        return sum / static_cast<float>(p.n);
    }
};

int CountEdges(const cv::Mat& image, cv::Mat& edges, double high) {
    cv::Canny(image, edges, 2.0 * high / 3.0, high, 3, false);
    return cv::countNonZero(edges);
}
}  // namespace

// Leaves the shorter side at 15 to 29 pixels on the top level once there is more than one level. A
// side of 100 gives 3 levels, because 15 * 8 exceeds 100, and a top side of 25.
int PositionModel::LevelCount(int width, int height) {
    const int m = std::min(width, height);
    int levels = 1;
    while (levels < 30 && !(15LL * (1LL << levels) > m)) {
        ++levels;
    }
    return levels;
}

// An odd last row or column is dropped, so 101 becomes 50. The sum is shifted, not rounded: 10,
// 11, 11, 11 gives 43 >> 2 = 10.
void PositionModel::Reduce(const cv::Mat& src, cv::Mat& dst) {
    const int w = src.cols / 2;
    const int h = src.rows / 2;
    dst.create(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        const uchar* a = src.ptr<uchar>(2 * y);
        const uchar* b = src.ptr<uchar>(2 * y + 1);
        uchar* d = dst.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) {
            d[x] = static_cast<uchar>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
        }
    }
}

void PositionModel::Directions(const cv::Mat& image, cv::Mat& dx, cv::Mat& dy) {
    const int w = image.cols;
    const int h = image.rows;
    dx.create(h, w, CV_32FC1);
    dy.create(h, w, CV_32FC1);
    if (w < 3 || h < 3) {
        dx.setTo(0);
        dy.setTo(0);
        return;
    }
    cv::Sobel(image, dx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(image, dy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    // Border rows: the horizontal difference over the row and its neighbour row only.
    for (int y : {0, h - 1}) {
        const uchar* r = image.ptr<uchar>(y);
        const uchar* n = image.ptr<uchar>(y == 0 ? 1 : h - 2);
        float* gx = dx.ptr<float>(y);
        float* gy = dy.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            // These rows replace Sobel's border results. Corners end up with no direction at all,
            // and the column loop below skips both rows to keep it so. The smaller weights here do
            // not matter, as the lengths are normalised afterwards.
            gy[x] = 0.f;
            gx[x] = (x == 0 || x == w - 1)
                        ? 0.f
                        : static_cast<float>(r[x + 1] - r[x - 1] + n[x + 1] - n[x - 1]);
        }
    }
    // Border columns: the vertical difference over the column and its neighbour column only.
    for (int y = 1; y < h - 1; ++y) {
        const uchar* up = image.ptr<uchar>(y - 1);
        const uchar* down = image.ptr<uchar>(y + 1);
        float* gx = dx.ptr<float>(y);
        float* gy = dy.ptr<float>(y);
        gx[0] = gx[w - 1] = 0.f;
        gy[0] = static_cast<float>(down[0] - up[0] + down[1] - up[1]);
        gy[w - 1] = static_cast<float>(down[w - 1] - up[w - 1] + down[w - 2] - up[w - 2]);
    }
    for (int y = 0; y < h; ++y) {
        float* gx = dx.ptr<float>(y);
        float* gy = dy.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            // Dividing by the length removes contrast, leaving direction only. Flat pixels stay
            // (0, 0) and add nothing to a score.
            const float m = std::sqrt(gx[x] * gx[x] + gy[x] * gy[x]);
            // Division, not multiplication by the inverse: the same bits as the plain formula.
            gx[x] = m > 0.f ? gx[x] / m : 0.f;
            gy[x] = m > 0.f ? gy[x] / m : 0.f;
        }
    }
}

void PositionModel::Build(const cv::Mat& anchor, int angleRange, cv::Point centre,
                          const cv::Mat& mask, int leastMatch, int maxLevels) {
    // Cleared first, so each early return leaves the model not ready, even if an earlier Build
    // succeeded.
    m_ready = false;
    m_levels.clear();
    m_angleRange = std::clamp(angleRange, 0, 180);
    m_kind = m_angleRange == 0 ? kTranslation : kRotation;
    m_centre = centre;
    m_leastMatch = leastMatch;
    if (anchor.empty() || anchor.type() != CV_8UC1 || anchor.cols < 3 || anchor.rows < 3) {
        return;
    }
    const int full = LevelCount(anchor.cols, anchor.rows);
    const int L = maxLevels > 0 ? std::min(full, maxLevels) : full;
    std::vector<cv::Mat> images(static_cast<size_t>(L));
    std::vector<cv::Mat> masks(static_cast<size_t>(L));
    // Takes out single-pixel specks that could otherwise become model points.
    cv::medianBlur(anchor, images[0], 3);
    // A mask of any other size or type, an empty one included, means the whole anchor is used.
    if (mask.size() == anchor.size() && mask.type() == CV_8UC1) {
        masks[0] = mask;
    } else {
        masks[0] = cv::Mat(anchor.size(), CV_8UC1, cv::Scalar(255));
    }
    for (int l = 1; l < L; ++l) {
        Reduce(images[l - 1], images[l]);
        // Masks shrink by the same floor mean, so any non-zero remainder keeps a pixel in use. A
        // lone 255 goes 63, 15, 3 and is gone at the fourth halving, while a lone 1 is gone at the
        // first.
        Reduce(masks[l - 1], masks[l]);
    }
    m_levels.resize(static_cast<size_t>(L));
    cv::Mat dx, dy, edges;
    for (int l = L - 1; l >= 0; --l) {
        const cv::Mat& img = images[static_cast<size_t>(l)];
        Level& level = m_levels[static_cast<size_t>(l)];
        level.width = img.cols;
        level.height = img.rows;
        Directions(img, dx, dy);
        // A single-level pyramid takes this branch too, which keeps the division by L - 1 below
        // from dividing by zero.
        if (l == L - 1) {
            level.cannyHigh = 50;
            cv::Canny(img, edges, 25, 50, 3, true);
        } else {
            // Integer division, rising to 200 at level 0: with four levels the thresholds are 106,
            // 153 and 200 from level 2 down.
            double f = 60 + (140 * (L - 1 - l)) / (L - 1);
            int count = CountEdges(img, edges, f);
            if (count < kMinEdgePixels) {
                // The wanted share of edge pixels is 1.5% at level 0 and grows towards the top.
                // Level 2 of 4 asks for 2.25%, about 56 pixels of a 50 x 50 image.
                const double need = (0.015 * l / L + 0.015) * img.cols * img.rows;
                while (count < need && f > kLowestCanny) {
                    f *= 0.8;
                    count = CountEdges(img, edges, f);
                }
            }
            level.cannyHigh = f;
        }
        const cv::Mat& m = masks[static_cast<size_t>(l)];
        const int hw = img.cols / 2;
        const int hh = img.rows / 2;
        for (int y = 0; y < img.rows; ++y) {
            const uchar* e = edges.ptr<uchar>(y);
            const uchar* k = m.ptr<uchar>(y);
            for (int x = 0; x < img.cols; ++x) {
                if (!e[x] || !k[x]) {
                    continue;
                }
                // Search halves the width and height with the same integer division, so its
                // centres and these offsets refer to the same pixel.
                level.x.push_back(static_cast<float>(x - hw));
                level.y.push_back(static_cast<float>(y - hh));
                level.gx.push_back(dx.at<float>(y, x));
                level.gy.push_back(dy.at<float>(y, x));
            }
        }
    }
    // A level 0 without edge points still counts as ready; Score then returns 0, which is under
    // kMinScore, so Search reports no match.
    m_ready = true;
}

PositionModel::Match PositionModel::Search(const cv::Mat& image) const {
    Match none;
    if (!m_ready || image.empty() || image.type() != CV_8UC1) {
        return none;
    }
    const int L = levels();
    const Level& top = m_levels[static_cast<size_t>(L - 1)];
    // Halving with floor keeps this order on every level, so the top level has at least one centre
    // to try.
    if (image.cols < m_levels[0].width || image.rows < m_levels[0].height) {
        return none;
    }
    std::vector<cv::Mat> pyr(static_cast<size_t>(L));
    std::vector<cv::Mat> dxs(static_cast<size_t>(L));
    std::vector<cv::Mat> dys(static_cast<size_t>(L));
    pyr[0] = image;
    for (int l = 1; l < L; ++l) {
        Reduce(pyr[l - 1], pyr[l]);
    }
    for (int l = 0; l < L; ++l) {
        // Done once per level, because turning affects the model's points and not the image.
        Directions(pyr[l], dxs[l], dys[l]);
    }

    Placed placed;
    Scorer scorer;
    const int topW = pyr[L - 1].cols;
    const int topH = pyr[L - 1].rows;
    const int hw = top.width / 2;
    const int hh = top.height / 2;
    float best = -2.f;
    cv::Point at(-1, -1);
    // Top level: every angle (one, unturned, for translation), every centre.
    scorer.dx = &dxs[L - 1];
    scorer.dy = &dys[L - 1];
    // Angles are whole tenths of a degree, counted as integers so that no rounding creeps in.
    const int topStep = 1 << (L - 1);
    // Steps are in tenths of a degree. A range of 30 with five levels has step 16 and 600 / 16 + 1
    // = 38 angles, from -30.0 to 29.2; the finer levels cover the rest.
    const int angleCount = m_kind == kRotation ? (20 * m_angleRange) / topStep + 1 : 1;
    int tenths = 0;
    for (int k = 0; k < angleCount; ++k) {
        const int t = m_kind == kRotation ? -10 * m_angleRange + k * topStep : 0;
        const double theta = t / 10.0;
        Place(top, theta, placed);
        scorer.Prepare(placed);
        // Centres where the unturned model fits. Turned points may stick out, which Score allows
        // for.
        for (int y = hh; y <= topH - hh; ++y) {
            for (int x = hw; x <= topW - hw; ++x) {
                const float s = scorer.Score(placed, x, y);
                // Strictly greater, so among equal scores the first one tried wins: lowest angle,
                // then top row, then leftmost column.
                if (s > best) {
                    best = s;
                    at = cv::Point(x, y);
                    tenths = t;
                }
            }
        }
    }
    if (at.x < 0) {
        return none;
    }
    // Lower levels: 5 x 5 centres around twice the previous best, nine angles around it.
    for (int l = L - 2; l >= 0; --l) {
        const Level& level = m_levels[static_cast<size_t>(l)];
        scorer.dx = &dxs[l];
        scorer.dy = &dys[l];
        // A pixel of the level above covers two pixels here each way; the margin of 2 absorbs that
        // and a small error in the coarse position.
        const cv::Point around(2 * at.x, 2 * at.y);
        // Copied because `tenths` changes whenever a better score turns up; the nine angles must
        // stay around the value from the level above.
        const int centre = tenths;
        const int step = 1 << l;
        const int turns = m_kind == kRotation ? 9 : 1;
        // Scores of different levels are not comparable: a higher coarse score left here could
        // block every candidate of this level.
        best = -2.f;
        for (int k = 0; k < turns; ++k) {
            // With 40 tenths from above and step 2, this runs from 32 to 48. It is not clamped, so
            // the result can pass the ends of the angle range a little.
            const int t = m_kind == kRotation ? centre - 4 * step + k * step : 0;
            const double theta = t / 10.0;
            Place(level, theta, placed);
            scorer.Prepare(placed);
            for (int y = around.y - 2; y <= around.y + 2; ++y) {
                for (int x = around.x - 2; x <= around.x + 2; ++x) {
                    const float s = scorer.Score(placed, x, y);
                    if (s > best) {
                        best = s;
                        at = cv::Point(x, y);
                        tenths = t;
                    }
                }
            }
        }
    }
    Match match;
    // Score and position are filled in for a miss too, while offset and angle keep their zeros.
    // The score is that of level 0 alone.
    match.score = best;
    match.position = at;
    if (best >= kMinScore) {
        match.found = true;
        match.offset = cv::Point(m_centre.x - at.x, m_centre.y - at.y);
        match.angle = tenths / 10.0;
    }
    return match;
}
