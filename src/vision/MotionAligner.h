#pragma once

#include <array>

#include "vision/AnchorCheck.h"
#include "vision/FrameAligner.h"
#include "vision/PositionModel.h"
#include "vision/RegistrationModel.h"

// The camera's aligner: a registration model and a position model per detection.
class MotionAligner : public FrameAligner {
  public:
    static constexpr int kDetections = 8;

    void TrainRegistration(int d, const cv::Mat& reference, const cv::Mat& mask,
                           int margin) override;
    bool Register(int d, const cv::Mat& raw, cv::Mat& corrected,
                  RegistrationOutcome& outcome) override;
    void TrainPosition(int d, const cv::Mat& templ, const PositionSetup& setup) override;
    bool PositionReady(int d) const override;
    bool CorrectMotion(int d, const cv::Mat& corrected, cv::Mat& aligned,
                       MotionOutcome& outcome) override;
    bool AdoptDetection(int d, FrameAligner& trained) override;
    // The search and its check without the warp: true when the frame should be moved.
    bool Locate(int d, const cv::Mat& corrected, MotionOutcome& outcome) const;

    const PositionModel& position(int d) const { return m_position[static_cast<size_t>(d)]; }
    const RegistrationModel& registration(int d) const {
        return m_registration[static_cast<size_t>(d)];
    }
    const AnchorCheck& check(int d) const { return m_check[static_cast<size_t>(d)]; }

  private:
    static bool Valid(int d) { return d >= 0 && d < kDetections; }

    std::array<RegistrationModel, kDetections> m_registration;
    std::array<PositionModel, kDetections> m_position;
    std::array<AnchorCheck, kDetections> m_check;
    std::array<PositionSetup, kDetections> m_setup;
};

// aligned (x + dx, y + dy) := src (x, y); pixels without a source become 0.
void ShiftFrame(const cv::Mat& src, cv::Point offset, cv::Mat& dst);

// Shift by `offset`, then turn by `angle` degrees (counter-clockwise on screen) about `centre`,
// as if the frame were padded to 1.414 x max(W, H) with zeros first: content shifted beyond the
// padding is lost. Bilinear, border 0; `dst` gets the size of `src`.
void ShiftRotateFrame(const cv::Mat& src, cv::Point offset, double angle, cv::Point centre,
                      cv::Mat& dst);
