/*
 * Runs one camera position: it sizes the frame buffers once, pushes stored parameters to the
 * camera, copies frames out for detection and display, and checks the camera once a second. Two
 * flags steer it: m_open gates the parameter pushes and the shutdown, while m_online follows
 * losses and reconnections. A lost camera keeps m_open set, so the parameter push after a
 * reconnection is not turned away. start() has to be called for frames to flow, because the
 * constructor starts neither the acquisition nor the watch timer.
 */
#include "camera/CameraStation.h"

#include <QDateTime>
#include <QJsonObject>
#include <cmath>
#include <cstring>

#include "app/TextCatalogue.h"
#include "camera/CameraRecords.h"
#include "params/SystemParams.h"

CameraStation::CameraStation(int position, std::unique_ptr<CameraInterface> camera, bool colour,
                             const SystemParams& params, QObject* parent)
    : QObject(parent),
      committed(position),
      working(position),
      m_position(position),
      m_camera(std::move(camera)),
      m_colour(colour),
      m_params(params) {
    m_watchTimer.setInterval(1000);
    connect(&m_watchTimer, &QTimer::timeout, this, &CameraStation::watchCamera);
    if (!m_camera) {
        // A position without a camera counts as lost: the cycle holds the clamp for it. Its
        // buffers have the nominal size, so the detection has frames to refuse.
        m_online = false;
        m_width = 1920;
        m_height = 1080;
        const int length = FrameLength(m_width, m_height, m_colour);
        m_acquisition.assign(length, 0);
        m_display.assign(length, 0);
        return;
    }
    m_open = true;
    m_familyText = m_camera->typeId();
    m_serialText = m_camera->serialNumber().left(CameraDeviceInfo::kSerialBytes);
    m_camera->resolution(m_width, m_height);
    const CAMERA_TYPE type = m_camera->cameraType();
    m_thermal = IsThermalCamera(type);
    m_simulated = IsSimulatedCamera(type);
    // copyLatestFrame() gets a bare pointer and no length, so this buffer must be as large as the
    // driver's own frame. 1920 x 1080 gives 8,294,400 bytes with colour and 2,073,600 without.
    const int length = FrameLength(m_width, m_height, m_colour);
    m_acquisition.assign(length, 0);
    m_display.assign(length, 0);
}

CameraStation::~CameraStation() {
    m_watchTimer.stop();
}

void CameraStation::start(QObject* view, quintptr windowHandle, const SystemParams& params) {
    if (m_camera) {
        m_camera->attachView(view, windowHandle);
        applyCameraParameters(params);
        if (m_position >= 0 && m_position < kMaxCameras) {
            m_camera->setTargetDistance(params.target_distance[m_position]);
        }
        // The variant holds the address of the committed table, so regions that loadRegions()
        // refills in place are reachable through it without another call.
        m_camera->setDetectionContext(QVariant::fromValue(&committed), 0);
        // For a position within range applyCameraParameters() has already started the stream; this
        // start also covers a position it turned away.
        if (m_open) {
            m_grabbing = true;
            m_camera->startGrab();
        }
    }
    m_watchTimer.start();
}

void CameraStation::applyCameraParameters(const SystemParams& p) {
    const int c = m_position;
    if (!m_open || !m_camera || c < 0 || c >= kMaxCameras) {
        return;
    }
    CameraInterface& cam = *m_camera;
    cam.setTriggerMode(false);
    cam.setExposure(p.exposure[c]);
    cam.setGain(p.gain[c]);
    cam.setContrast(p.truth[c]);
    cam.setSharpness(p.clarity[c]);
    cam.setGamma(p.gamma[c]);
    cam.setAutoShading(p.auto_shading != 0);
    cam.setAutoExposure(p.auto_exposure != 0);
    restartGrab(p);
    cam.setMirror(p.mirror_horizontal[c] != 0, p.mirror_vertical[c] != 0);
}

// The callers have checked m_camera, which is used here without a test. m_grabbing follows the
// stream, and watchCamera() looks for a loss only while it is true.
void CameraStation::restartGrab(const SystemParams& p) {
    m_grabbing = false;
    m_camera->stopGrab();
    m_camera->setFrameRateIndex(p.acquisition_speed);
    m_grabbing = true;
    m_camera->startGrab();
}

void CameraStation::pushMirror(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setMirror(p.mirror_horizontal[m_position] != 0,
                            p.mirror_vertical[m_position] != 0);
    }
}

void CameraStation::pushSharpness(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setSharpness(p.clarity[m_position]);
    }
}

void CameraStation::pushAutoShading(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setAutoShading(p.auto_shading != 0);
    }
}

void CameraStation::pushFrameRate(const SystemParams& p) {
    if (m_open && m_camera) {
        restartGrab(p);
    }
}

void CameraStation::pushExposure(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setExposure(p.exposure[m_position]);
    }
}

void CameraStation::pushGain(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setGain(p.gain[m_position]);
    }
}

void CameraStation::pushContrast(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setContrast(p.truth[m_position]);
    }
}

void CameraStation::pushGamma(const SystemParams& p) {
    if (m_open && m_camera) {
        m_camera->setGamma(p.gamma[m_position]);
    }
}

bool CameraStation::pullFrame(bool display) {
    if (!m_camera || m_acquisition.empty()) {
        return false;
    }
    const bool fresh = m_camera->copyLatestFrame(m_acquisition.data());
    if (fresh) {
        // Counts pulls that brought something new, so several frames arriving between two pulls
        // add only one here.
        ++m_receivedFrames;
    }
    // The display copy is made even without a fresh frame: the previous picture is then painted
    // again with a new time.
    if (display) {
        std::memcpy(m_display.data(), m_acquisition.data(), m_acquisition.size());
        m_displayTimeMs = QDateTime::currentMSecsSinceEpoch();
        emit repaintRequested();
    }
    return fresh;
}

// One tick can report a loss and go straight on to the first reconnection attempt, because
// m_online is tested again below. While the camera stays away, each further tick tries once more.
void CameraStation::watchCamera() {
    if (!m_camera) {
        return;
    }
    int frames = 0;
    const bool arrived = m_camera->takeFrameCount(frames);
    m_lastFrameCount = frames;
    emit frameRateChanged(frames);
    if (!arrived && m_grabbing && m_online) {
        // A camera waiting for an external trigger delivers nothing and stays online.
        m_online = m_camera->isConnected();
        if (m_online) {
            return;
        }
        m_camera->release();
        emit repaintRequested();
        emit onlineChanged(false);
        // The counter starts at 1 and is raised after the record, so the first loss is written as
        // 1 and the second as 2.
        WriteCameraRecord(UiText(332).arg(m_lostCounter).arg(m_serialText));
        ++m_lostCounter;
    }
    if (!m_online) {
        m_online = m_camera->reconnect();
        if (m_online) {
            emit onlineChanged(true);
            // m_params refers to the live record, so values changed while the camera was away are
            // applied now. This also restarts the stream.
            applyCameraParameters(m_params);
        }
    }
}

std::optional<int> CameraStation::regionTemperature(int d, int i) {
    if (!m_camera || !m_thermal || !m_online) {
        return std::nullopt;
    }
    const QJsonObject request{{QStringLiteral("detect"), d}, {QStringLiteral("funcNO"), i}};
    // A driver without a reading leaves the result invalid.
    QVariant result;
    m_camera->queryTemperature(request, result, 0);
    bool number = false;
    const double value = result.toDouble(&number);
    // NaN and infinity are turned away too, since converting them to int is undefined.
    if (!result.isValid() || !number || !std::isfinite(value)) {
        return std::nullopt;
    }
    // Truncates toward zero: 36.9 becomes 36 and -0.5 becomes 0.
    return static_cast<int>(value);
}

void CameraStation::whiteBalanceIfColour() {
    if (m_open && m_camera && m_colour) {
        m_camera->whiteBalanceOnce();
    }
}

// A second call returns at once, because m_open is already false by then. The parameter pushes
// become no-ops for the same reason.
void CameraStation::shutdownCamera() {
    if (!m_open || !m_camera) {
        return;
    }
    m_grabbing = false;
    m_camera->stopGrab();
    m_camera->close();
    m_open = false;
}

QList<int> CameraStation::loadRegions() {
    const QList<int> bad = committed.Load(m_width, m_height);
    // Edits in the working copy that were not committed are lost here.
    working.CopyFrom(committed);
    return bad;
}
