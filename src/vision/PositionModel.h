#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Target positioning: an edge-based shape model of the anchor on an image pyramid. A placement
// is scored by how well the frame's gradient directions agree with the model's at the model's
// edge points; the search runs coarse to fine, optionally over rotations.
class PositionModel {
  public:
    enum Kind { kTranslation = 3, kRotation = 4 };
    static constexpr double kMinScore = 0.1;
    static constexpr double kAngleStep = 0.1;  // degrees at level 0, doubling per level up

    struct Level {
        int width = 0;
        int height = 0;
        double cannyHigh = 0;  // the high threshold the edges were taken with
        // One entry per model point: offset from the level's centre and unit gradient direction.
        std::vector<float> x, y, gx, gy;
        int size() const { return static_cast<int>(x.size()); }
    };

    struct Match {
        bool found = false;
        cv::Point position;  // model centre in the search image (level 0)
        cv::Point offset;    // centre - position; (0, 0) when not found
        double angle = 0;    // degrees; 0 when not found
        double score = 0;
    };

    // Builds the model from an 8-bit anchor image; `mask` (anchor-sized, non-zero = use) may be
    // empty for all. An anchor too small or not 8-bit leaves the model not ready. `maxLevels`
    // (0: none) caps the pyramid, for an anchor whose pattern repeats too finely for the top
    // level of its full pyramid to resolve.
    void Build(const cv::Mat& anchor, int angleRange, cv::Point centre, const cv::Mat& mask,
               int leastMatch, int maxLevels = 0);
    // Searches an 8-bit image; a not-ready model or an image smaller than the anchor is not found.
    Match Search(const cv::Mat& image) const;

    bool ready() const { return m_ready; }
    int kind() const { return m_kind; }
    int angleRange() const { return m_angleRange; }
    cv::Point centre() const { return m_centre; }
    int leastMatch() const { return m_leastMatch; }
    int levels() const { return static_cast<int>(m_levels.size()); }
    const Level& level(int l) const { return m_levels[static_cast<size_t>(l)]; }
    static double StepAt(int level) { return kAngleStep * double(1 << level); }

    // Building blocks, shared with the benchmarks and the tests.
    static int LevelCount(int width, int height);
    // Next pyramid level: half size (integer division), each pixel floor(mean of its 2 x 2).
    static void Reduce(const cv::Mat& src, cv::Mat& dst);
    // Unit gradient directions (CV_32FC1 each) with the border rule: first and last rows take
    // only the horizontal derivative, first and last columns only the vertical one.
    static void Directions(const cv::Mat& image, cv::Mat& dx, cv::Mat& dy);

  private:
    bool m_ready = false;
    int m_kind = kTranslation;
    int m_angleRange = 0;
    cv::Point m_centre;
    int m_leastMatch = 5;
    std::vector<Level> m_levels;
};
