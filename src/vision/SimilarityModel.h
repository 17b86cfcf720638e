#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// Similarity of a region with the detection's templates: the best Pearson correlation of the grey
// values at the region's mask pixels, as a score 0 ... 100.
class SimilarityModel {
  public:
    void Reset();
    void Initialise(int width, int height, const cv::Mat& mask);
    void AddTemplate(const cv::Mat& crop);
    void Finish();
    // Score 0 ... 100; 0 without templates.
    double Score(const cv::Mat& crop);

    int vectorCount() const { return static_cast<int>(m_vectors.size()); }
    int pixelCount() const { return static_cast<int>(m_pixelCount); }
    size_t bytesHeld() const;

    // Correlation with the degenerate-variance rule, from exact integer sums.
    static double Correlation(double n, double sx, double sxx, double sy, double syy, double sxy);

  private:
    // Gathers the grey values of `crop` at the mask pixels into `out` (row order).
    void Gather(const cv::Mat& crop, std::vector<uint8_t>& out) const;

    cv::Mat m_mask;
    bool m_fullMask = false;
    size_t m_pixelCount = 0;
    std::vector<cv::Mat> m_templates;
    // Grey values are whole numbers, so byte vectors and integer sums give the same correlation
    // as float vectors summed in double precision, and faster.
    std::vector<std::vector<uint8_t>> m_vectors;
    std::vector<double> m_sumY;
    std::vector<double> m_sumYY;
    std::vector<uint8_t> m_x;  // scratch, sized at Finish
};
