#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Per-pixel model of one defect-detection region, learned from the region crops of the
// detection's templates. Band mode: a grey band per pixel; nearest-template mode (Amplify 4): the
// crop is compared with every template and the closest one decides.
class DefectModel {
  public:
    enum Mode { Band = 0, Nearest = 2 };

    void Reset();
    // Allocates the band and copies the mask (255 = pixel belongs to the region, not ignored).
    void Initialise(int width, int height, const cv::Mat& mask);
    void AddTemplate(const cv::Mat& crop);
    void Finish(int sensitivity, int amplify, int cannyLow = 100, int cannyHigh = 150);
    // defect := 255 where a masked pixel falls outside its band (band mode) or differs from the
    // closest template by more than the tolerance (nearest mode). Only valid when trained.
    // In nearest mode the returned image may be one of the model's own buffers.
    void Evaluate(const cv::Mat& crop, cv::Mat& defect);

    bool trained() const { return m_trained; }
    int mode() const { return m_mode; }
    int tolerance() const { return m_tolerance; }
    int templateCount() const { return static_cast<int>(m_templates.size()); }
    // Band limits. Ignored pixels hold the full range 0 ... 255 here, so evaluation needs no
    // separate mask pass and they can never become defects.
    const cv::Mat& lower() const { return m_lower; }
    const cv::Mat& upper() const { return m_upper; }
    const cv::Mat& mask() const { return m_mask; }
    // Bytes held after training (for the memory figure of a camera station).
    size_t bytesHeld() const;

  private:
    void FinishBand(int sensitivity, int amplify, int cannyLow, int cannyHigh);

    bool m_trained = false;
    int m_mode = Band;
    int m_tolerance = 0;
    cv::Mat m_mask;
    cv::Mat m_sum;  // CV_32F; dropped after Finish
    std::vector<cv::Mat> m_templates;
    cv::Mat m_lower;
    cv::Mat m_upper;
    // Nearest mode: one defect image per template, the difference scratch.
    std::vector<cv::Mat> m_results;
    cv::Mat m_scratch;
};
