/*
 * Aligns whole frames with a reference image by matching SIFT features, then checks on the grey
 * values whether the correction pays. Train builds the reference's features, search index and grey
 * samples; before that, Estimate and Register return false. Register gets a homography from
 * Estimate, lets WholePixelShift choose between a plain move and a warp, and compares the sample
 * correlation with and without the correction before it writes a frame. Keypoints, descriptors,
 * match pairs and the scaled frame are members overwritten by each Estimate, so concurrent calls
 * on one model need a lock.
 */
#include "vision/RegistrationModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/MotionAligner.h"

namespace {
// The nearest match must lie below 1 - 0.4 = 0.6 of the second's distance: 50 against 100 is kept,
// 70 against 100 is dropped.
constexpr float kMatchConfidence = 0.4f;
// A homography has eight free parameters and each point pair fixes two of them, so four pairs are
// the minimum.
constexpr int kMinPoints = 4;

cv::Mat Grey(const cv::Mat& image) {
    if (image.channels() == 3) {
        cv::Mat grey;
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        return grey;
    }
    if (image.channels() == 4) {
        cv::Mat grey;
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        return grey;
    }
    // Shares its pixels with the input instead of copying, so callers must treat the result as
    // read-only.
    return image;
}

// Projects through the homography and reports the divisor in `w`. A divisor of 0 gives infinite or
// NaN coordinates, so a caller that has not ruled this out must test `w`.
cv::Point2d Apply(const cv::Matx33d& h, double x, double y, double* w) {
    const double z = h(2, 0) * x + h(2, 1) * y + h(2, 2);
    *w = z;
    return cv::Point2d((h(0, 0) * x + h(0, 1) * y + h(0, 2)) / z,
                       (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / z);
}
}  // namespace

// The detectors differ in their feature limit alone (0 means no limit). The other parameters must
// stay equal, or reference and frame descriptors would no longer be comparable.
RegistrationModel::RegistrationModel()
    : m_sift(cv::SIFT::create(0, 3, 0.04, 10, 1.6)),
      m_frameSift(cv::SIFT::create(kFrameFeatures, 3, 0.04, 10, 1.6)) {}

void RegistrationModel::Train(const cv::Mat& reference, const cv::Mat& mask, int margin) {
    // Old state is dropped before the reference is checked, so a rejected reference leaves an
    // untrained model and not the previous one.
    m_ready = false;
    m_referencePoints.clear();
    m_referenceDescriptors.release();
    m_matcher.release();
    m_samples.Clear();
    if (reference.empty() || reference.depth() != CV_8U) {
        return;
    }
    const cv::Mat grey = Grey(reference);
    m_size = grey.size();
    m_margin = margin;
    // Never enlarges. A 2000 x 1000 reference gives sqrt(500000 / 2000000) = 0.5 and is scaled to
    // 1000 x 500; one below 500 000 pixels keeps scale 1.
    m_scale = std::min(1.0, std::sqrt(kFeaturePixels / (double(m_size.width) * m_size.height)));
    const cv::Size scaled(std::max(1, cvRound(m_size.width * m_scale)),
                          std::max(1, cvRound(m_size.height * m_scale)));
    cv::Mat image;
    cv::resize(grey, image, scaled, 0, 0, cv::INTER_LINEAR_EXACT);
    m_mask = cv::Mat();
    if (!mask.empty()) {
        cv::resize(mask, m_mask, scaled, 0, 0, cv::INTER_LINEAR_EXACT);
    }
    const bool useMask = m_mask.type() == CV_8UC1 && m_mask.size() == scaled;
    m_sift->detectAndCompute(image, useMask ? m_mask : cv::Mat(), m_referencePoints,
                             m_referenceDescriptors);
    // With fewer points no index is built and m_matcher stays null. The model still becomes ready,
    // but Estimate refuses each frame.
    if (m_referencePoints.size() >= kMinPoints) {
        // The k-d trees over the reference are built here, never per frame.
        m_matcher = cv::makePtr<cv::FlannBasedMatcher>();
        m_matcher->add(std::vector<cv::Mat>{m_referenceDescriptors});
        m_matcher->train();
    }
    const bool fullMask = mask.size() == m_size && mask.type() == CV_8UC1;
    m_samples.Build(grey, fullMask ? mask : cv::Mat(), cv::Point());
    m_ready = true;
}

bool RegistrationModel::Plausible(const cv::Mat& homography, cv::Size size, int margin) {
    if (homography.rows != 3 || homography.cols != 3 || !cv::checkRange(homography)) {
        return false;
    }
    cv::Matx33d h;
    // The temporary Mat is only a header over h.val. Its size and type already match the result,
    // so convertTo writes straight into `h`, from float or double input.
    homography.convertTo(cv::Mat(3, 3, CV_64F, h.val), CV_64F);
    const double w = size.width;
    const double ht = size.height;
    const cv::Point2d corners[4] = {{0, 0}, {w, 0}, {w, ht}, {0, ht}};
    cv::Point2d mapped[4];
    for (int k = 0; k < 4; ++k) {
        double z = 0;
        // The negated comparison below also turns NaN into a rejection, which `z <= 1e-9` would
        // let through.
        mapped[k] = Apply(h, corners[k].x, corners[k].y, &z);
        // Every corner in front of the camera: the plane is not folded through the horizon.
        if (!(z > 1e-9) || !std::isfinite(mapped[k].x) || !std::isfinite(mapped[k].y)) {
            return false;
        }
    }
    // Convex with the frame's own orientation: all turns of the outline go the same way.
    double area = 0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d a = mapped[k];
        const cv::Point2d b = mapped[(k + 1) % 4];
        const cv::Point2d c = mapped[(k + 2) % 4];
        // Cross product of two consecutive edges. For the identity it is width * height at each
        // corner; a mirrored outline makes it negative and a collapsed one 0, and both are
        // rejected.
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (!(cross > 0)) {
            return false;
        }
        // Shoelace sum, halved after the loop. It comes out positive because the corners run in
        // the same order as the positive turns.
        area += a.x * b.y - b.x * a.y;
    }
    area *= 0.5;
    const double ratio = area / (w * ht);
    // Both limits are exclusive: a uniform zoom of 1.5 gives ratio 2.25 and passes, a zoom of 2
    // gives 4 and fails.
    if (!(ratio > 0.25 && ratio < 4.0)) {
        return false;
    }
    double z = 0;
    // The divisor needs no test here: it is linear in x and y, so at the centre it is the average
    // of the four corner values, all found positive above.
    const cv::Point2d centre = Apply(h, w / 2, ht / 2, &z);
    return std::abs(centre.x - w / 2) <= margin && std::abs(centre.y - ht / 2) <= margin;
}

bool RegistrationModel::Estimate(const cv::Mat& frame, cv::Mat& homography) {
    if (!m_ready || !m_matcher || m_referencePoints.size() < kMinPoints || frame.empty() ||
        frame.depth() != CV_8U) {
        return false;
    }
    const cv::Mat grey = Grey(frame);
    // Scale, margin and reference points belong to the trained size, so a frame of another size
    // cannot be compared.
    if (grey.size() != m_size) {
        return false;
    }
    // The frame must get the same scaled size as the reference. A stored mask already has that
    // size; without one it is computed again from m_scale.
    cv::resize(grey, m_scaled,
               m_mask.empty()
                   ? cv::Size(cvRound(m_size.width * m_scale), cvRound(m_size.height * m_scale))
                   : m_mask.size(),
               0, 0, cv::INTER_LINEAR_EXACT);
    m_framePoints.clear();
    m_frameSift->detectAndCompute(m_scaled, cv::noArray(), m_framePoints, m_frameDescriptors);
    if (m_framePoints.size() < kMinPoints) {
        return false;
    }
    // Each frame feature's two nearest reference features; kept when the nearest is clearly
    // closer. RANSAC below sorts out the rest, so the matcher runs no homography of its own.
    m_pairs.clear();
    m_matcher->knnMatch(m_frameDescriptors, m_pairs, 2);
    std::vector<cv::Point2f> from, to;
    from.reserve(m_pairs.size());
    to.reserve(m_pairs.size());
    // Keypoints go back to full-resolution pixels, so the homography, the RANSAC tolerance and the
    // margin share that unit. At scale 0.5 a keypoint at (100, 40) becomes (200, 80).
    const float inv = static_cast<float>(1.0 / m_scale);
    for (const std::vector<cv::DMatch>& pair : m_pairs) {
        // A lone neighbour has nothing to be compared with, so it is dropped as well.
        if (pair.size() < 2 || !(pair[0].distance < (1.f - kMatchConfidence) * pair[1].distance)) {
            continue;
        }
        const cv::DMatch& m = pair[0];
        if (m.queryIdx < 0 || m.trainIdx < 0 ||
            m.queryIdx >= static_cast<int>(m_framePoints.size()) ||
            m.trainIdx >= static_cast<int>(m_referencePoints.size())) {
            continue;
        }
        from.push_back(m_framePoints[static_cast<size_t>(m.queryIdx)].pt * inv);
        to.push_back(m_referencePoints[static_cast<size_t>(m.trainIdx)].pt * inv);
    }
    if (from.size() < kMinPoints) {
        return false;
    }
    // Source is the frame and target the reference, which sets the direction of the homography for
    // the later steps. A pair counts as an inlier within 3 full-resolution pixels.
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
    if (h.empty() || !Plausible(h, m_size, m_margin)) {
        return false;
    }
    homography = h;
    return true;
}

bool RegistrationModel::WholePixelShift(const cv::Mat& homography, cv::Size size,
                                        cv::Point* shift) {
    if (homography.rows != 3 || homography.cols != 3) {
        return false;
    }
    cv::Matx33d h;
    homography.convertTo(cv::Mat(3, 3, CV_64F, h.val), CV_64F);
    double z = 0;
    // The candidate shift is the rounded movement of the centre; the corners then confirm it. A
    // translation of (3.2, -1.9) gives (3, -2) with corner errors of 0.2 and 0.1, so it passes. A
    // rotation of one degree on a 1000-pixel-wide frame moves the corners by more than 8 pixels
    // and fails.
    const cv::Point2d c = Apply(h, size.width / 2.0, size.height / 2.0, &z);
    const cv::Point t(static_cast<int>(std::lround(c.x - size.width / 2.0)),
                      static_cast<int>(std::lround(c.y - size.height / 2.0)));
    const double w = size.width;
    const double ht = size.height;
    for (const cv::Point2d p : {cv::Point2d(0, 0), {w, 0}, {w, ht}, {0, ht}}) {
        const cv::Point2d q = Apply(h, p.x, p.y, &z);
        if (!(std::abs(q.x - p.x - t.x) < 0.5) || !(std::abs(q.y - p.y - t.y) < 0.5)) {
            return false;
        }
    }
    *shift = t;
    return true;
}

bool RegistrationModel::Register(const cv::Mat& raw, cv::Mat& corrected,
                                 RegistrationOutcome& outcome) {
    outcome = RegistrationOutcome();
    cv::Mat h;
    if (!Estimate(raw, h)) {
        return false;
    }
    outcome.registered = true;
    const cv::Mat grey = Grey(raw);
    // Reference point p shows at frame point H^-1 p.
    outcome.still = m_samples.AtOffset(grey, cv::Point());
    cv::Point shift;
    outcome.shiftOnly = WholePixelShift(h, m_size, &shift);
    if (outcome.shiftOnly) {
        outcome.shift = shift;
        // AtOffset subtracts its offset, so passing the shift reads reference point p at frame
        // point p - shift, the inverse of the movement. A zero shift would repeat the first
        // measurement, so that is reused.
        outcome.match = shift == cv::Point() ? outcome.still : m_samples.AtOffset(grey, shift);
    } else {
        outcome.match = m_samples.AtHomography(grey, cv::Matx33d(h).inv());
    }
    // kUnmeasured is a marker and no correlation, so it is excluded before the gain is computed. A
    // zero shift is never applied, as it would change nothing.
    outcome.applied = (!outcome.shiftOnly || shift != cv::Point()) &&
                      outcome.match > TemplateSamples::kUnmeasured &&
                      outcome.match - outcome.still >= TemplateSamples::kMinGain;
    // Copying still returns true: the result says that a homography was found, while
    // outcome.applied says whether the pixels were corrected.
    if (!outcome.applied) {
        raw.copyTo(corrected);
    } else if (outcome.shiftOnly) {
        ShiftFrame(raw, shift, corrected);
    } else {
        // Takes the forward homography, frame to reference; without WARP_INVERSE_MAP, OpenCV
        // inverts it itself. Passing the inverse would double the misalignment.
        cv::warpPerspective(raw, corrected, h, raw.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar::all(0));
    }
    return true;
}
