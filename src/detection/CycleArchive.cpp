/*
 * Tracks, per camera and detection, where a result image stands between arming and the archive
 * queue, and turns judged passes into counts, rendered images and queue requests. Arm opens a
 * slot, the two clearing calls note how an NG alarm ended, and Archive acts on the resulting
 * states. The counted-NG flags run beside the states and decide whether a later OK is counted as
 * well.
 */
#include "detection/CycleArchive.h"

// Both arguments are kept by reference, so the camera list and the services must outlive this
// object.
CycleArchive::CycleArchive(const std::vector<CycleCamera*>& cameras, CycleServices& services)
    : m_cameras(cameras), m_services(services) {}

void CycleArchive::Arm(size_t camera, int detect) {
    ArchiveState& state = m_states[camera][size_t(detect)];
    state = NextArchiveState(state, ArchiveEvent::Arm);
    m_ngCounted[camera][size_t(detect)] = false;
}

void CycleArchive::ClearedByOperator(size_t camera, int detect, ArchiveEvent how) {
    ArchiveState& state = m_states[camera][size_t(detect)];
    state = NextArchiveState(state, how);
    m_ngCounted[camera][size_t(detect)] = false;
}

// The counted-NG flag stays set here, unlike after an operator's clearing, so Archive still counts
// the OK that follows.
void CycleArchive::ClearedByRedetect(size_t camera, int detect) {
    ArchiveState& state = m_states[camera][size_t(detect)];
    state = NextArchiveState(state, ArchiveEvent::ClearedByRedetect);
}

// Counts follow judgements, whether or not their images are archived.
void CycleArchive::Count(size_t camera, int detect, bool ok, const CycleSettings& settings) {
    // Kept up even with statistics off; only the report to the services depends on the setting.
    m_ngCounted[camera][size_t(detect)] = !ok;
    if (settings.resultStatistics) {
        m_services.StatsCountResult(static_cast<int>(camera), detect, ok);
    }
}

void CycleArchive::Archive(const Pass& pass, const CycleSettings& s) {
    const int detect = pass.detect;
    const size_t d = size_t(detect);
    // An NG on stage 0 is pulsed under either setting, one on stage 1 only under pulseMode. This
    // picks the event for a judged NG further down.
    const bool pulseNg = s.pulseMode || (pass.stage == 0 && s.ejectorPulseMode);
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        const bool ok = (pass.okCameras >> c) & 1u;
        const bool skipped = (pass.skippedCameras >> c) & 1u;
        // Count resets the flag, so the OK after an NG counts once. The OK bit of a skipped camera
        // is no judgement and leaves the flag alone.
        if (m_ngCounted[c][d] && ok && !skipped) {
            Count(c, detect, true, s);
        }
        // Held images whose alarm was cleared get their caption; after a re-detection the OK
        // image follows with its own.
        ArchiveState& state = m_states[c][d];
        if (state == ArchiveState::ClearedByDontDetect ||
            state == ArchiveState::ClearedByAddAsTemp) {
            m_cameras[c]->CaptionHeldImage(detect, false, &state);
        } else if (state == ArchiveState::ClearedByRedetect && ok) {
            // The NG image is captioned first, while the state still says how it was cleared,
            // because the call advances the state. The OK image must be rendered before its own
            // caption.
            m_cameras[c]->CaptionHeldImage(detect, false, &state);
            m_cameras[c]->RenderResultImage(detect, true, pass.doorTriggered);
            m_cameras[c]->CaptionHeldImage(detect, true, &state);
        }
    }
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        ArchiveState& state = m_states[c][d];
        // Only an armed slot takes a verdict, so further passes do not count or render a settled
        // result again.
        if (state != ArchiveState::Armed) {
            continue;
        }
        const bool ok = (pass.okCameras >> c) & 1u;
        if (ok) {
            Count(c, detect, true, s);
            if (s.okRecords > 0) {
                state = NextArchiveState(state, ArchiveEvent::JudgedOk);
                m_cameras[c]->RenderResultImage(detect, true, pass.doorTriggered);
            } else {
                state = NextArchiveState(state, ArchiveEvent::NotArchived);
            }
        } else if (pass.redetectLeft == 0) {
            // Reached only by the last judgement: NG passes with redetectLeft 2 and 1 leave the
            // slot armed, and the one with 0 is counted.
            Count(c, detect, false, s);
            if (s.ngRecords > 0) {
                state = NextArchiveState(
                    state, pulseNg ? ArchiveEvent::JudgedNgPulsed : ArchiveEvent::JudgedNgHeld);
                m_cameras[c]->RenderResultImage(detect, false, pass.doorTriggered);
            } else {
                state = NextArchiveState(state, ArchiveEvent::NotArchived);
            }
        }
        // An NG with a re-detection to come stays armed: the last judgement counts.
    }
    // Outside pulse mode an NG pass ends here, so its images stay held and the counts file is not
    // written until a later pass gets through.
    if (pass.ng && !s.pulseMode) {
        return;
    }
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        // Goes over every detection, not just the judged one, so images held back by earlier
        // passes leave now too.
        for (int k = 0; k < kMaxDetections; ++k) {
            ArchiveState& state = m_states[c][size_t(k)];
            const bool ok = QueuesOkImage(state);
            const bool ngImage = QueuesNgImage(state);
            if (ok || ngImage) {
                m_services.QueueArchive(static_cast<int>(c), k, ok, ngImage);
                state = NextArchiveState(state, ArchiveEvent::Queued);
            }
        }
    }
    if (pass.stage == 1) {
        m_services.WriteCounts();
    }
}
