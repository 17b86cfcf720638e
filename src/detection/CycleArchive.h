#pragma once

#include <array>
#include <vector>

#include "app/Limits.h"
#include "archive/ArchiveState.h"
#include "detection/CyclePorts.h"
#include "detection/CycleSettings.h"

// The result images and counts of the cycle: per camera and detection where its image stands in
// the archive hand-off (ArchiveState), whether an NG of it was counted, and what a judged pass
// renders, captions, counts and queues.
class CycleArchive {
  public:
    CycleArchive(const std::vector<CycleCamera*>& cameras, CycleServices& services);

    ArchiveState state(int camera, int detect) const {
        return m_states[size_t(camera)][size_t(detect)];
    }
    // A detection starts: its next result is archived, no NG of it counted yet.
    void Arm(size_t camera, int detect);
    // The held NG image was cleared by the operator ("Don't Detect", "Add As Temp"): the next
    // judgement captions and queues it; no OK follows the counted NG in the counts.
    void ClearedByOperator(size_t camera, int detect, ArchiveEvent how);
    // The held NG image's camera judged OK in a re-detection.
    void ClearedByRedetect(size_t camera, int detect);
    bool Armed(size_t camera, int detect) const {
        return state(int(camera), detect) == ArchiveState::Armed;
    }

    // A judged pass of the detection on the stage: verdicts and skipped cameras by bit c.
    struct Pass {
        int detect = 0;
        int stage = 0;
        bool ng = false;
        int redetectLeft = 0;
        bool doorTriggered = false;
        unsigned okCameras = 0;
        unsigned skippedCameras = 0;
    };
    // Counts the judgements, renders and captions the images and, unless an NG alarm holds them,
    // hands every finished image to the image-saving thread.
    void Archive(const Pass& pass, const CycleSettings& settings);

  private:
    void Count(size_t camera, int detect, bool ok, const CycleSettings& settings);

    const std::vector<CycleCamera*>& m_cameras;
    CycleServices& m_services;
    std::array<std::array<ArchiveState, kMaxDetections>, kMaxCameras> m_states{};
    // An NG judgement of the detection was counted: the OK that clears it counts too.
    std::array<std::array<bool, kMaxDetections>, kMaxCameras> m_ngCounted{};
};
