/*
 * Scores how closely a region resembles a set of templates, from the best correlation over the
 * masked pixels. Initialise fixes the mask, AddTemplate queues crops of its size, and Finish turns
 * them into byte vectors with precomputed sums; Score works only after that. Gather reads
 * templates and crops in the same pixel order, so the dot products pair matching pixels.
 * Initialise keeps existing vectors, so Reset has to clear them before another mask is used.
 */
#include "vision/SimilarityModel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;

double Dot(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n == 0) {
        return 0.0;
    }
    // Wraps the buffers without copying. The const_cast only satisfies the Mat constructor;
    // nothing is written through it.
    const cv::Mat ma(1, static_cast<int>(n), CV_8UC1, const_cast<uint8_t*>(a));
    const cv::Mat mb(1, static_cast<int>(n), CV_8UC1, const_cast<uint8_t*>(b));
    return ma.dot(mb);
}

double Sum(const uint8_t* a, size_t n) {
    if (n == 0) {
        return 0.0;
    }
    return cv::sum(cv::Mat(1, static_cast<int>(n), CV_8UC1, const_cast<uint8_t*>(a)))[0];
}
}  // namespace

void SimilarityModel::Reset() {
    m_templates.clear();
    m_vectors.clear();
    m_sumY.clear();
    m_sumYY.clear();
}

void SimilarityModel::Initialise(int width, int height, const cv::Mat& mask) {
    const cv::Size size(std::max(0, width), std::max(0, height));
    if (mask.size() == size && mask.type() == CV_8UC1) {
        mask.copyTo(m_mask);
    } else {
        // A mask of the wrong size or type is replaced by zeros, so no pixel is selected and the
        // count becomes 0.
        m_mask = cv::Mat::zeros(size, CV_8UC1);
    }
    m_pixelCount = m_mask.empty() ? 0 : static_cast<size_t>(cv::countNonZero(m_mask));
    m_fullMask = m_pixelCount == m_mask.total();
}

void SimilarityModel::AddTemplate(const cv::Mat& crop) {
    if (crop.size() != m_mask.size() || crop.type() != CV_8UC1) {
        return;
    }
    // The clone gives the model its own pixels, so the caller may reuse the buffer behind `crop`.
    m_templates.push_back(crop.clone());
}

void SimilarityModel::Finish() {
    m_vectors.clear();
    m_sumY.clear();
    m_sumYY.clear();
    for (const cv::Mat& t : m_templates) {
        std::vector<uint8_t> y;
        Gather(t, y);
        m_sumY.push_back(Sum(y.data(), y.size()));
        m_sumYY.push_back(Dot(y.data(), y.data(), y.size()));
        m_vectors.push_back(std::move(y));
    }
    // The vectors replace the crops, whose memory is released. A second Finish without new
    // templates therefore leaves no vectors.
    m_templates.clear();
    m_templates.shrink_to_fit();
    m_x.assign(m_pixelCount, 0);
}

// The crop must have the mask's size and type, which AddTemplate and Score check beforehand. A
// mask row 255, 0, 255 over greys 10, 20, 30 yields 10, 30.
void SimilarityModel::Gather(const cv::Mat& crop, std::vector<uint8_t>& out) const {
    out.resize(m_pixelCount);
    uint8_t* dst = out.data();
    for (int y = 0; y < m_mask.rows; ++y) {
        const uchar* src = crop.ptr<uchar>(y);
        if (m_fullMask) {
            std::copy(src, src + m_mask.cols, dst);
            dst += m_mask.cols;
            continue;
        }
        const uchar* mask = m_mask.ptr<uchar>(y);
        for (int x = 0; x < m_mask.cols; ++x) {
            if (mask[x]) {
                *dst++ = src[x];
            }
        }
    }
}

double SimilarityModel::Correlation(double n, double sx, double sxx, double sy, double syy,
                                    double sxy) {
    // These are n times the variances; the factor cancels in the final division. For x = 1, 2, 3
    // and y = 2, 4, 6 they are 2 and 8, the covariance term is 4, and 4 / sqrt(16) = 1.
    const double varX = n > 0 ? sxx - sx * sx / n : 0.0;
    const double varY = n > 0 ? syy - sy * sy / n : 0.0;
    const double product = varX * varY;
    // Both variances are never negative; a product at or below epsilon (rounding can only push it
    // slightly below zero) means at least one region is uniform.
    if (product <= kEpsilon) {
        // Two uniform regions count as equal whatever their grey levels; one uniform against one
        // textured region scores 0.
        return (varX < kEpsilon && varY < kEpsilon) ? 1.0 : 0.0;
    }
    const double cov = n > 0 ? sxy - sx * sy / n : 0.0;
    return cov / std::sqrt(product);
}

double SimilarityModel::Score(const cv::Mat& crop) {
    if (m_vectors.empty() || crop.size() != m_mask.size() || crop.type() != CV_8UC1) {
        return 0.0;
    }
    Gather(crop, m_x);
    const double n = static_cast<double>(m_pixelCount);
    const double sx = Sum(m_x.data(), m_x.size());
    const double sxx = Dot(m_x.data(), m_x.data(), m_x.size());
    // Lies below any correlation, so the first template always replaces it.
    double best = -2.0;
    for (size_t t = 0; t < m_vectors.size(); ++t) {
        const double sxy = Dot(m_x.data(), m_vectors[t].data(), m_x.size());
        best = std::max(best, Correlation(n, sx, sxx, m_sumY[t], m_sumYY[t], sxy));
    }
    // Negative correlations, such as an inverted pattern, become 0; 0.83 becomes 83.
    return 100.0 * std::max(0.0, best);
}

size_t SimilarityModel::bytesHeld() const {
    size_t bytes = m_mask.total() + m_x.capacity();
    for (const auto& v : m_vectors) {
        bytes += v.capacity();
    }
    for (const auto& t : m_templates) {
        bytes += t.total();
    }
    return bytes;
}
