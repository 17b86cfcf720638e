#pragma once

#include <opencv2/core.hpp>

// What the detector hands to motion correction when it trains a detection's position model.
struct PositionSetup {
    cv::Rect anchorRect;  // in template coordinates
    cv::Mat anchorMask;   // anchorRect-sized, 255 = model pixel
    cv::Point centre;     // template centre of the anchor
    int leastMatch = 5;
    int angleRange = 0;     // 1 ... 180 searches rotation, 0 translation only
    cv::Rect searchWindow;  // anchor grown by "Offset", clipped; empty when nothing is left
};

// What the anchor search found in one frame.
struct MotionOutcome {
    bool found = false;
    cv::Point offset;  // template centre - found centre, frame coordinates
    double angle = 0;  // degrees, positive = the frame is turned back counter-clockwise
    double score = 0;  // best score of the search, also when not found
    cv::Point anchor;  // found centre in frame coordinates
};

// Angle correction (feature registration) and motion correction (anchor search) of the frames of
// one camera. The detector decides when each step runs and with which reference; an aligner
// only models and warps. Without an aligner the frame is judged unaligned.
class FrameAligner {
  public:
    virtual ~FrameAligner() = default;

    // Registration reference of detection d: template 0 and the registration mask (W x H). A
    // homography moving the frame centre by more than `margin` pixels is rejected. An empty
    // reference drops the model.
    virtual void TrainRegistration(int d, const cv::Mat& reference, const cv::Mat& mask,
                                   int margin) = 0;
    // Writes the registered frame into `corrected`; false when registration failed.
    virtual bool Register(int d, const cv::Mat& raw, cv::Mat& corrected) = 0;

    // Position model of detection d from the anchor cut out of template 0; an empty anchor
    // drops the model.
    virtual void TrainPosition(int d, const cv::Mat& anchor, const PositionSetup& setup) = 0;
    virtual bool PositionReady(int d) const = 0;
    // Searches the anchor and writes the aligned frame; false when not found (`aligned` is then
    // untouched). `outcome` receives what the search found.
    virtual bool CorrectMotion(int d, const cv::Mat& corrected, cv::Mat& aligned,
                               MotionOutcome& outcome) = 0;
    // Takes over detection d's models from `trained`, an aligner of the same kind trained apart
    // (false when it is of another kind: nothing is taken).
    virtual bool AdoptDetection(int d, FrameAligner& trained) = 0;
};
