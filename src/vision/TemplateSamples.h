#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Grey values of a template at its most telling pixels (the strongest gradient of every small
// cell), compared with a frame under a candidate placement by zero-mean normalised correlation.
// The direction score of the anchor search is as high one pixel beside an edge as on it; the
// grey values are not, so this tells the right whole-pixel placement from its neighbours.
class TemplateSamples {
  public:
    static constexpr int kMaxSamples = 4000;
    static constexpr int kMinSamples = 16;
    // Correlation reported when it cannot be measured (too few samples inside the frame, or a
    // uniform side).
    static constexpr double kUnmeasured = -1.0;
    // A correction must raise the correlation by this much over the frame as it came: well
    // above what noise moves it by with a few thousand samples, well below what one pixel of
    // misplacement costs at an edge.
    static constexpr double kMinGain = 0.01;

    // `image` is an 8-bit template or a crop of one whose top-left lies at `origin` in template
    // coordinates; `mask` (image-sized, non-zero = use) may be empty for all. `limit` caps the
    // number of samples.
    void Build(const cv::Mat& image, const cv::Mat& mask, cv::Point origin,
               int limit = kMaxSamples);
    void Clear() {
        m_x.clear();
        m_y.clear();
        m_v.clear();
    }
    bool ready() const { return size() >= kMinSamples; }
    int size() const { return static_cast<int>(m_v.size()); }
    // The same samples, every k-th one (for coarse scans).
    TemplateSamples Thinned(int k) const;

    // Template point p shows at frame point p - offset (whole pixels, exact).
    double AtOffset(const cv::Mat& frame, cv::Point offset) const;
    // Template point p shows at frame point m p (bilinear).
    double AtAffine(const cv::Mat& frame, const cv::Matx23d& m) const;
    // Template point p shows at frame point h p (projective, bilinear).
    double AtHomography(const cv::Mat& frame, const cv::Matx33d& h) const;

  private:
    std::vector<int> m_x, m_y;  // template coordinates
    std::vector<float> m_v;     // template grey values
};
