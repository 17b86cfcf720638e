/*
 * Runs the save of an edited parameter set and carries the outcome to the cameras and the
 * operator. RunSaveProcedure copies the current and the edited set, lets the session accept or
 * refuse the edit, then acts on the result. A declined save sends the old values back to the
 * cameras, while a successful one pushes trigger mode and frame rate where they changed, calls
 * applySaved and shows the restart notes.
 */
#include "ui/pages/ParameterSave.h"

#include <QtDebug>

#include "app/TextCatalogue.h"
#include "camera/CameraInterface.h"
#include "camera/CameraStation.h"
#include "ui/pages/PageServices.h"

namespace {

constexpr int kMsgNoAlgorithm = 232;
constexpr int kMsgSaveFailed = 920;
constexpr int kMsgRegionsNotCopied = 1030;

// auto_exposure and auto_shading have no camera index, so a difference in either one makes this
// true for every camera.
bool CameraDiffers(const SystemParams& a, const SystemParams& b, int c) {
    return a.exposure[c] != b.exposure[c] || a.gain[c] != b.gain[c] ||
           a.clarity[c] != b.clarity[c] || a.truth[c] != b.truth[c] || a.gamma[c] != b.gamma[c] ||
           a.mirror_horizontal[c] != b.mirror_horizontal[c] ||
           a.mirror_vertical[c] != b.mirror_vertical[c] || a.auto_exposure != b.auto_exposure ||
           a.auto_shading != b.auto_shading;
}

}  // namespace

void ReapplyCameraSettings(const PageServices& services, const SystemParams& from,
                           const SystemParams& shown) {
    for (size_t c = 0; c < services.stations.size() && c < size_t(kMaxCameras); ++c) {
        CameraStation* station = services.stations[c];
        if (!station || !CameraDiffers(from, shown, int(c))) {
            continue;
        }
        // One differing value sends the whole group again: if just the gain of camera 1 was
        // edited, its exposure, mirror and the rest are pushed too.
        station->pushExposure(from);
        station->pushGain(from);
        station->pushSharpness(from);
        station->pushContrast(from);
        station->pushGamma(from);
        station->pushMirror(from);
        station->pushAutoShading(from);
    }
}

ParameterEditSession::Outcome RunSaveProcedure(const PageServices& services) {
    ParameterEditSession& session = *services.session;
    // Both sets are copies taken before accept(), because a successful save changes what current()
    // returns and the old values are still needed for the comparisons below.
    const SystemParams before = session.current();
    const SystemParams shown = session.edit();
    const ParameterEditSession::Result result = session.accept(
        services.cameraCount, [&](int message) { return services.question(message); });
    switch (result.outcome) {
        case ParameterEditSession::Outcome::NoAlgorithm:
            services.message(kMsgNoAlgorithm);
            break;
        case ParameterEditSession::Outcome::Declined:
            ReapplyCameraSettings(services, before, shown);
            break;
        case ParameterEditSession::Outcome::SaveFailed:
            qWarning() << "Parameters not saved; the edit copy is kept";
            services.message(kMsgSaveFailed);
            break;
        case ParameterEditSession::Outcome::Saved: {
            const SystemParams& now = session.current();
            for (CameraStation* station : services.stations) {
                if (!station) {
                    continue;
                }
                // The trigger mode goes straight to the camera object, so it needs one that exists
                // and a station that is open.
                if (now.external_trigger != before.external_trigger && station->camera() &&
                    station->isOpen()) {
                    station->camera()->setTriggerMode(now.external_trigger != 0);
                }
                if (now.acquisition_speed != before.acquisition_speed) {
                    station->pushFrameRate(now);
                }
            }
            // applySaved receives the previous set, since the new one is already current. A false
            // return adds a message, but the outcome stays Saved.
            if (services.applySaved && !services.applySaved(before)) {
                services.message(kMsgRegionsNotCopied);
            }
            for (int note : result.restartNotes) {
                services.message(note);
            }
            break;
        }
        case ParameterEditSession::Outcome::Unchanged:
            break;
    }
    return result.outcome;
}
