/*
 * Aligns camera frames to a trained template, with one registration model, position model, anchor
 * check and setup per detection index. TrainPosition fills the last three together. Locate then
 * searches the clipped window, turns the match into frame coordinates and lets the anchor check
 * judge it. CorrectMotion calls Locate and moves the frame by the judged offset and angle, through
 * ShiftFrame or ShiftRotateFrame. AdoptDetection moves one trained index over from another
 * aligner.
 */
#include "vision/MotionAligner.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

// For a 640 x 480 frame and offset (10, -5), `to` is (10, 0, 630, 475), so columns 0-9 and rows
// 475-479 are cleared and the copy reads from (0, 5). `dst` must not share pixels with `src`,
// because the bands are cleared before the copy.
void ShiftFrame(const cv::Mat& src, cv::Point offset, cv::Mat& dst) {
    dst.create(src.size(), src.type());
    const cv::Rect frame(0, 0, src.cols, src.rows);
    const cv::Rect to = (frame + offset) & frame;
    if (to.empty()) {
        dst.setTo(0);
        return;
    }
    // Only the uncovered bands are cleared: the copy fills the rest.
    if (to.y > 0) {
        dst.rowRange(0, to.y).setTo(0);
    }
    if (to.br().y < src.rows) {
        dst.rowRange(to.br().y, src.rows).setTo(0);
    }
    if (to.x > 0) {
        dst(cv::Rect(0, to.y, to.x, to.height)).setTo(0);
    }
    if (to.br().x < src.cols) {
        dst(cv::Rect(to.br().x, to.y, src.cols - to.br().x, to.height)).setTo(0);
    }
    src(to - offset).copyTo(dst(to));
}

void ShiftRotateFrame(const cv::Mat& src, cv::Point offset, double angle, cv::Point centre,
                      cv::Mat& dst) {
    const int w = src.cols;
    const int h = src.rows;
    // For 640 x 480 this gives c = 904, left = 132 and top = 212. With offset.x = 200 the canvas
    // spans source columns -332 to 571, so columns from 572 on are blanked before the warp.
    const int c = static_cast<int>(1.414 * std::max(w, h));
    const int left = (c - w) / 2;
    const int top = (c - h) / 2;
    // Source pixels that stay on the padded canvas after the shift.
    const cv::Rect canvas(-left - offset.x, -top - offset.y, c, c);
    const cv::Rect kept = canvas & cv::Rect(0, 0, w, h);
    cv::Mat source = src;
    if (kept.area() != w * h) {
        source = cv::Mat::zeros(src.size(), src.type());
        if (!kept.empty()) {
            src(kept).copyTo(source(kept));
        }
    }
    // One warp: shift, then turn about the template centre (the padding offsets cancel).
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), angle, 1.0);
    // Shifting before the turn leaves the 2 x 2 part alone and adds its product with `offset` to
    // the translation; at angle 0 that is the offset itself.
    m.at<double>(0, 2) += m.at<double>(0, 0) * offset.x + m.at<double>(0, 1) * offset.y;
    m.at<double>(1, 2) += m.at<double>(1, 0) * offset.x + m.at<double>(1, 1) * offset.y;
    cv::warpAffine(source, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
}

void MotionAligner::TrainRegistration(int d, const cv::Mat& reference, const cv::Mat& mask,
                                      int margin) {
    if (Valid(d)) {
        m_registration[static_cast<size_t>(d)].Train(reference, mask, margin);
    }
}

bool MotionAligner::Register(int d, const cv::Mat& raw, cv::Mat& corrected,
                             RegistrationOutcome& outcome) {
    // Reset ahead of the index test, so a refused call cannot leave an earlier result behind.
    outcome = RegistrationOutcome();
    return Valid(d) && m_registration[static_cast<size_t>(d)].Register(raw, corrected, outcome);
}

void MotionAligner::TrainPosition(int d, const cv::Mat& templ, const PositionSetup& setup) {
    if (!Valid(d)) {
        return;
    }
    const size_t k = static_cast<size_t>(d);
    m_setup[k] = setup;
    // An anchor rectangle wholly outside the template gives an empty anchor, and Build then leaves
    // the model not ready, replacing what was trained before.
    const cv::Rect inside = setup.anchorRect & cv::Rect(0, 0, templ.cols, templ.rows);
    const cv::Mat anchor = inside.empty() ? cv::Mat() : templ(inside);
    // The check first: a pattern that repeats finely limits the search's pyramid, whose 2 x 2
    // means would otherwise fold it into a moire that a turned frame does not share.
    m_check[k].Train(anchor.empty() ? cv::Mat() : templ, setup);
    m_position[k].Build(anchor, setup.angleRange, setup.centre, setup.anchorMask, setup.leastMatch,
                        m_check[k].levelsResolvingRivals());
}

bool MotionAligner::PositionReady(int d) const {
    return Valid(d) && m_position[static_cast<size_t>(d)].ready();
}

bool MotionAligner::Locate(int d, const cv::Mat& corrected, MotionOutcome& outcome) const {
    outcome = MotionOutcome();
    if (!PositionReady(d) || corrected.empty()) {
        return false;
    }
    const size_t k = static_cast<size_t>(d);
    const PositionSetup& setup = m_setup[k];
    const cv::Rect window = setup.searchWindow & cv::Rect(0, 0, corrected.cols, corrected.rows);
    if (window.empty() || corrected.type() != CV_8UC1) {
        return false;
    }
    const PositionModel::Match match = m_position[k].Search(corrected(window));
    // Stored before the test, so a search that misses still reports its best score.
    outcome.score = match.score;
    if (!match.found) {
        return false;
    }
    outcome.found = true;
    AnchorPlacement found;
    // The match is relative to the window. With centre (100, 80), window corner (40, 30) and a
    // match at (65, 52), match.offset is (35, 28); less the corner it is (-5, -2), which brings
    // frame point (105, 82) back to the centre.
    found.offset = match.offset - window.tl();
    found.angle = match.angle;
    m_check[k].Judge(corrected, found, outcome);
    return outcome.applied;
}

// `aligned` is written only when Locate accepts the move; on false the caller's image stays as it
// was.
bool MotionAligner::CorrectMotion(int d, const cv::Mat& corrected, cv::Mat& aligned,
                                  MotionOutcome& outcome) {
    if (!Locate(d, corrected, outcome)) {
        return false;
    }
    const PositionSetup& setup = m_setup[static_cast<size_t>(d)];
    // A move without a turn is a whole-pixel copy, with "Angle" on as well.
    if (outcome.angle != 0 && setup.angleRange >= 1 && setup.angleRange <= 180) {
        ShiftRotateFrame(corrected, outcome.offset, outcome.angle, setup.centre, aligned);
    } else {
        ShiftFrame(corrected, outcome.offset, aligned);
    }
    return true;
}

bool MotionAligner::AdoptDetection(int d, FrameAligner& trained) {
    auto* from = dynamic_cast<MotionAligner*>(&trained);
    if (!from || !Valid(d)) {
        return false;
    }
    const size_t i = static_cast<size_t>(d);
    m_registration[i] = std::move(from->m_registration[i]);
    m_position[i] = std::move(from->m_position[i]);
    m_setup[i] = std::move(from->m_setup[i]);
    m_check[i] = std::move(from->m_check[i]);
    // A moved-from PositionModel keeps its ready flag while its levels are gone, so Search would
    // index an empty vector; fresh objects make the source not ready again.
    from->m_registration[i] = RegistrationModel();
    from->m_position[i] = PositionModel();
    from->m_check[i] = AnchorCheck();
    return true;
}
