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

// One placement of the anchor: template point p shows at frame point
// centre - offset + R(angle) (p - centre).
struct AnchorPlacement {
    cv::Point offset;   // template centre - found centre, frame coordinates
    double angle = 0;   // degrees, positive = the frame is turned back counter-clockwise
    double match = -1;  // grey-value correlation of the anchor there, -1 when unmeasured
};

// What motion correction found in one frame and what it did with it.
struct MotionOutcome {
    bool found = false;      // the anchor search scored at least its minimum
    bool applied = false;    // the frame was moved by `best`
    bool ambiguous = false;  // a second placement, two or more pixels away, nearly as good
    double score = 0;        // best score of the anchor search, also when not found
    AnchorPlacement best;    // the best placement found (refined)
    AnchorPlacement still;   // no move at all
    AnchorPlacement rival;   // the best placement two or more pixels from `best` (match -1: none)
    cv::Point anchor;        // found centre of `best` in frame coordinates
    // The move applied to the frame: `best` when applied, else none.
    cv::Point offset;
    double angle = 0;
};

// What angle correction found in one frame and what it did with it.
struct RegistrationOutcome {
    bool registered = false;  // a plausible homography was found
    bool applied = false;     // the frame was warped or shifted by it
    bool shiftOnly = false;   // the homography is a whole-pixel shift, applied exactly
    cv::Point shift;          // that shift: corrected (x + dx, y + dy) := raw (x, y)
    double match = -1;        // grey-value correlation of the reference under the homography
    double still = -1;        // ... and with the frame as it came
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
    // Writes the corrected frame into `corrected` when a homography was found: warped (or
    // shifted) only when that matches the reference measurably better than the frame as it
    // came, else a copy. False (`corrected` untouched) when registration failed.
    virtual bool Register(int d, const cv::Mat& raw, cv::Mat& corrected,
                          RegistrationOutcome& outcome) = 0;

    // Position model of detection d from template 0 (W x H; the anchor is setup.anchorRect of
    // it); an empty template drops the model.
    virtual void TrainPosition(int d, const cv::Mat& templ, const PositionSetup& setup) = 0;
    virtual bool PositionReady(int d) const = 0;
    // Searches the anchor and writes the aligned frame when the placement found matches the
    // anchor measurably better than no move and no other placement comes close; otherwise
    // returns false and leaves `aligned` untouched. `outcome` receives what was found.
    virtual bool CorrectMotion(int d, const cv::Mat& corrected, cv::Mat& aligned,
                               MotionOutcome& outcome) = 0;
    // Takes over detection d's models from `trained`, an aligner of the same kind trained apart
    // (false when it is of another kind: nothing is taken).
    virtual bool AdoptDetection(int d, FrameAligner& trained) = 0;
};
