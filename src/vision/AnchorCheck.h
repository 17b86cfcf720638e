#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "vision/FrameAligner.h"
#include "vision/TemplateSamples.h"

// Decides whether the anchor search's result may move a frame. The search scores gradient
// directions, which are as high one pixel beside an edge as on it; here the placement is refined
// by the grey values of the anchor (whole pixels, tenths of a degree), compared with no move and
// with the placements where the anchor resembles itself (a repetitive pattern: pads, tracks,
// ribs). Those rival shifts are found once, on the template, when training.
class AnchorCheck {
  public:
    // A move must raise the anchor's correlation by this much over no move.
    static constexpr double kMinGain = TemplateSamples::kMinGain;
    // A second placement within this much of the best makes the anchor ambiguous.
    static constexpr double kAmbiguity = 0.02;
    // Template self-correlation a shift needs to be kept as a rival.
    static constexpr double kRivalFloor = 0.6;
    static constexpr int kMaxRivals = 24;

    // `templ` is template 0 (W x H, 8-bit); the anchor is setup.anchorRect of it.
    void Train(const cv::Mat& templ, const PositionSetup& setup);
    bool ready() const { return m_samples.ready(); }
    // Shifts (from the true placement, as large as two placements in the window can differ)
    // where the template's anchor resembles itself.
    const std::vector<cv::Point>& rivals() const { return m_rivals; }
    // Pyramid levels whose top level still shows the shortest rival shift as 4 pixels or more
    // (at least 2); 0 when the anchor does not repeat.
    int levelsResolvingRivals() const;

    // Refines the search's placement `found` in `frame` and fills the placements, `ambiguous`
    // and `applied` of `outcome`.
    void Judge(const cv::Mat& frame, const AnchorPlacement& found, MotionOutcome& outcome) const;

    // Correlation of the anchor at a placement; -1 outside the search window.
    double MatchAt(const cv::Mat& frame, cv::Point offset, int tenths) const;

  private:
    void FindRivals(const cv::Mat& templ);
    struct Candidate {
        cv::Point offset;
        int tenths = 0;
        double match = TemplateSamples::kUnmeasured;
    };
    // The best placement within two pixels of `best`, at its angle.
    void RefineAround(const cv::Mat& frame, Candidate& best) const;
    // The best placement at a rival shift from `best`, two or more pixels away from it.
    Candidate BestRival(const cv::Mat& frame, const Candidate& best) const;

    TemplateSamples m_samples;
    std::vector<cv::Point> m_rivals;
    cv::Point m_centre;
    int m_angleRange = 0;
    cv::Point m_lowest;  // offsets that keep the anchor inside the search window
    cv::Point m_highest;
};
