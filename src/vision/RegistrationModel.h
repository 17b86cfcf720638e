#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include <opencv2/features2d.hpp>

#include "vision/FrameAligner.h"
#include "vision/TemplateSamples.h"

// Feature-based registration of whole frames onto a reference (angle correction): SIFT features
// on images scaled to about 500 000 pixels, nearest-neighbour matching with a ratio test, a
// RANSAC homography from frame to reference, applied at full resolution. The reference's
// features and their search index are built once when training; a frame keeps only its
// strongest kFrameFeatures keypoints.
class RegistrationModel {
  public:
    static constexpr double kFeaturePixels = 500000.0;
    static constexpr int kFrameFeatures = 1500;

    RegistrationModel();

    // `mask` (reference-sized, 8-bit) limits the reference features; another mask is ignored.
    // An empty reference drops the model.
    void Train(const cv::Mat& reference, const cv::Mat& mask, int margin);
    bool ready() const { return m_ready; }
    double scale() const { return m_scale; }
    int referenceFeatures() const { return static_cast<int>(m_referencePoints.size()); }

    // Homography from frame to reference; false (H untouched) when there are fewer than 4
    // matches, RANSAC finds nothing, or the result is implausible.
    bool Estimate(const cv::Mat& frame, cv::Mat& homography);
    // Writes `raw` into `corrected` (same size) in the reference's geometry: moved exactly when
    // the homography is a whole-pixel shift, else warped (bilinear, border 0); moved or warped
    // only when the reference's grey values match measurably better than with the frame as it
    // came, else copied. False (`corrected` untouched) when not registered.
    bool Register(const cv::Mat& raw, cv::Mat& corrected, RegistrationOutcome& outcome);
    // The whole-pixel shift `homography` amounts to, when every corner of a frame of `size`
    // moves within half a pixel of it.
    static bool WholePixelShift(const cv::Mat& homography, cv::Size size, cv::Point* shift);

    // A homography is kept only when it maps the frame onto a convex quadrilateral of the same
    // orientation in front of the camera (no fold), keeps the area within a factor 4 and moves
    // the centre by at most `margin` pixels in x and in y.
    static bool Plausible(const cv::Mat& homography, cv::Size size, int margin);

  private:
    bool m_ready = false;
    double m_scale = 1.0;
    int m_margin = 0;
    cv::Size m_size;
    cv::Mat m_mask;                            // scaled
    cv::Ptr<cv::SIFT> m_sift;                  // reference: every feature
    cv::Ptr<cv::SIFT> m_frameSift;             // frame: the strongest kFrameFeatures
    cv::Ptr<cv::FlannBasedMatcher> m_matcher;  // indexed reference descriptors
    std::vector<cv::KeyPoint> m_referencePoints;
    cv::Mat m_referenceDescriptors;
    std::vector<cv::KeyPoint> m_framePoints;
    cv::Mat m_frameDescriptors;
    std::vector<std::vector<cv::DMatch>> m_pairs;
    cv::Mat m_scaled;
    TemplateSamples m_samples;  // the reference inside the mask, at full resolution
};
