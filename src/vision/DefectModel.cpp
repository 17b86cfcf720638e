/*
 * Learns from template crops which grey values each pixel of a region may take, then marks the
 * pixels of a new crop that fall outside. Reset, Initialise, AddTemplate for the crops and Finish
 * run in that order before Evaluate. Finish picks the mode: band mode condenses the crops into a
 * lower and an upper image and drops them, while nearest mode keeps them for comparison in
 * Evaluate. The mask is built into the band limits in one mode and applied to each difference
 * image in the other.
 */
#include "vision/DefectModel.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

// Initialise does not clear the template list, so without this call first a retrained nearest
// model would still compare with its old crops.
void DefectModel::Reset() {
    m_trained = false;
    m_templates.clear();
    m_results.clear();
}

void DefectModel::Initialise(int width, int height, const cv::Mat& mask) {
    const cv::Size size(std::max(0, width), std::max(0, height));
    m_sum = cv::Mat::zeros(size, CV_32FC1);
    m_lower = cv::Mat::zeros(size, CV_8UC1);
    m_upper = cv::Mat::zeros(size, CV_8UC1);
    // A mask of another size or type is replaced by an all-zero one: the whole region is ignored
    // and yields no defects.
    if (mask.size() == size && mask.type() == CV_8UC1) {
        mask.copyTo(m_mask);
    } else {
        m_mask = cv::Mat::zeros(size, CV_8UC1);
    }
    m_mode = Band;
    m_tolerance = 0;
}

void DefectModel::AddTemplate(const cv::Mat& crop) {
    // A rejected crop changes neither the sum nor the count, so the mean stays right. Finish
    // releases the sum, so later crops are rejected until the next Initialise.
    if (crop.size() != m_sum.size() || crop.type() != CV_8UC1) {
        return;
    }
    m_templates.push_back(crop.clone());
    cv::accumulate(crop, m_sum);
}

void DefectModel::Finish(int sensitivity, int amplify, int cannyLow, int cannyHigh) {
    if (amplify == 4) {
        m_mode = Nearest;
        m_tolerance = sensitivity;
        m_results.assign(m_templates.size(), cv::Mat());
        for (auto& r : m_results) {
            r = cv::Mat::zeros(m_mask.size(), CV_8UC1);
        }
        m_scratch = cv::Mat::zeros(m_mask.size(), CV_8UC1);
        m_sum.release();
        m_trained = true;
        return;
    }
    m_mode = Band;
    FinishBand(sensitivity, amplify, cannyLow, cannyHigh);
    m_templates.clear();
    m_templates.shrink_to_fit();
    m_sum.release();
    m_trained = true;
}

void DefectModel::FinishBand(int sensitivity, int amplify, int cannyLow, int cannyHigh) {
    const int n = static_cast<int>(m_templates.size());
    const cv::Size size = m_mask.size();
    cv::Mat mean(size, CV_32FC1, cv::Scalar(0));
    cv::Mat deviation(size, CV_32FC1, cv::Scalar(0));
    cv::Mat lowest, highest;
    // One template has no spread, so its edges stand in: dilated edge pixels get deviation 255,
    // which opens their band to 0 ... 255. Elsewhere the sensitivity alone counts: grey 100 with
    // sensitivity 20 accepts 80 ... 120.
    if (n == 1) {
        cv::Mat edges;
        cv::Canny(m_templates[0], edges, cannyLow, cannyHigh, 3, false);
        const int k = std::max(1, amplify);
        cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
        edges.convertTo(deviation, CV_32FC1);
        m_templates[0].convertTo(mean, CV_32FC1);
        // Turns 0 into 1 so the loop below takes the deviation branch; lowest and highest are
        // filled only for two or more templates.
        amplify = k;
    } else if (n >= 2) {
        mean = m_sum / static_cast<float>(n);
        cv::Mat diff;
        for (const cv::Mat& t : m_templates) {
            t.convertTo(diff, CV_32FC1);
            diff -= mean;
            cv::accumulateSquare(diff, deviation);
        }
        deviation /= static_cast<float>(n);
        cv::sqrt(deviation, deviation);
        if (amplify == 0) {
            lowest = m_templates[0].clone();
            highest = m_templates[0].clone();
            for (int t = 1; t < n; ++t) {
                cv::min(lowest, m_templates[t], lowest);
                cv::max(highest, m_templates[t], highest);
            }
        }
    }
    const float s = static_cast<float>(sensitivity);
    const float a = static_cast<float>(amplify);
    for (int y = 0; y < size.height; ++y) {
        const uchar* mask = m_mask.ptr<uchar>(y);
        const float* mu = mean.ptr<float>(y);
        const float* dev = deviation.ptr<float>(y);
        uchar* lo = m_lower.ptr<uchar>(y);
        uchar* up = m_upper.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x) {
            // Ignored pixels, and every pixel of a model without templates, accept any value.
            if (mask[x] == 0 || n == 0) {
                lo[x] = 0;
                up[x] = 255;
                continue;
            }
            // Templates with 100 and 110 give mean 105 and deviation 5. Amplify 3 with sensitivity
            // 20 takes max(15, 20) = 20, so 85 ... 125; amplify 0 widens the extremes instead, to
            // 80 ... 130.
            if (amplify >= 1) {
                const float w = std::max(a * dev[x], s);
                // The limit is clamped before the cast because a uchar cannot hold values outside
                // 0 ... 255.
                up[x] = static_cast<uchar>(static_cast<int>(std::min(mu[x] + w, 255.0f)));
                lo[x] = static_cast<uchar>(static_cast<int>(std::max(mu[x] - w, 0.0f)));
            } else {
                const int hi = highest.at<uchar>(y, x) + sensitivity;
                const int low = lowest.at<uchar>(y, x) - sensitivity;
                up[x] = static_cast<uchar>(std::clamp(hi, 0, 255));
                lo[x] = static_cast<uchar>(std::clamp(low, 0, 255));
            }
        }
    }
}

void DefectModel::Evaluate(const cv::Mat& crop, cv::Mat& defect) {
    if (m_mode == Band) {
        // Pixels inside their band (ignored ones always are) become 0: one pass instead of
        // inRange and a negation.
        if (crop.type() != CV_8UC1 || crop.size() != m_lower.size() || crop.data == defect.data) {
            cv::inRange(crop, m_lower, m_upper, defect);
            cv::bitwise_not(defect, defect);
            return;
        }
        defect.create(crop.size(), CV_8UC1);
        for (int y = 0; y < crop.rows; ++y) {
            const uchar* in = crop.ptr<uchar>(y);
            const uchar* lo = m_lower.ptr<uchar>(y);
            const uchar* up = m_upper.ptr<uchar>(y);
            uchar* out = defect.ptr<uchar>(y);
            int x = 0;
#if CV_SIMD
            const int lanes = cv::v_uint8::nlanes;
            for (; x <= crop.cols - lanes; x += lanes) {
                const cv::v_uint8 v = cv::vx_load(in + x);
                cv::v_store(out + x, (v < cv::vx_load(lo + x)) | (v > cv::vx_load(up + x)));
            }
#endif
            // Finishes the columns that do not fill a vector, with the same 255 or 0 the lane
            // comparison stores.
            for (; x < crop.cols; ++x) {
                out[x] = in[x] < lo[x] || in[x] > up[x] ? 255 : 0;
            }
        }
        return;
    }
    int best = -1;
    int bestCount = 0;
    for (size_t t = 0; t < m_templates.size(); ++t) {
        cv::absdiff(crop, m_templates[t], m_scratch);
        // The comparison is strict: with tolerance 20 a difference of 20 passes and 21 is a
        // defect.
        cv::threshold(m_scratch, m_results[t], m_tolerance, 255, cv::THRESH_BINARY);
        cv::bitwise_and(m_results[t], m_mask, m_results[t]);
        const int count = cv::countNonZero(m_results[t]);
        // On equal counts the earlier template stays the best.
        if (best < 0 || count < bestCount) {
            best = static_cast<int>(t);
            bestCount = count;
        }
    }
    // Without templates nothing is a defect, as in band mode.
    if (best < 0) {
        defect.create(crop.size(), CV_8UC1);
        defect.setTo(0);
        return;
    }
    m_results[best].copyTo(defect);
}

size_t DefectModel::bytesHeld() const {
    // For 8-bit images the pixel count is the byte count; the float sum needs its element size.
    size_t bytes = m_mask.total() + m_lower.total() + m_upper.total() + m_scratch.total() +
                   m_sum.total() * m_sum.elemSize();
    for (const auto& t : m_templates) {
        bytes += t.total();
    }
    for (const auto& r : m_results) {
        bytes += r.total();
    }
    return bytes;
}
