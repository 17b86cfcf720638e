/*
 * Serves frames of a fixed size from picture files in place of a real camera. open() sizes m_frame
 * and loads picture 0, nextSimulatedFrame() switches pictures, and copyLatestFrame() hands out
 * m_frame after an occasional check for a changed file. open() must come first, because
 * loadImage() copies nothing into an empty m_frame.
 */
#include "camera/simulate/SimulatedCamera.h"

#include <QFileInfo>
#include <QImage>
#include <QtDebug>
#include <algorithm>
#include <cstring>

#include "app/DeploySettings.h"
#include "app/Limits.h"
#include "app/WorkDirLayout.h"

SimulatedCamera::SimulatedCamera(QObject* parent) : CameraInterface(parent) {}

int SimulatedCamera::SimulatedCameraCount() {
    const int count = DeploySettings::Value(QStringLiteral("simulation/cameras"), 2).toInt();
    // A setting of 0 or one that is not a number, which toInt() reads as 0, still gives one
    // camera.
    return std::clamp(count, 1, kMaxCameras);
}

QList<CameraDeviceInfo> SimulatedCamera::enumerate() {
    QList<CameraDeviceInfo> devices;
    const int count = SimulatedCameraCount();
    for (int index = 0; index < count; ++index) {
        CameraDeviceInfo info;
        info.index = index;
        info.typeId = QString::fromLatin1(kSimulatedCameraId);
        devices.append(info);
    }
    return devices;
}

std::unique_ptr<CameraInterface> SimulatedCamera::createFor(const CameraDeviceInfo& info) {
    auto camera = std::make_unique<SimulatedCamera>();
    camera->m_info = info;
    return camera;
}

bool SimulatedCamera::open() {
    // Filled with zeros, so the frame is black if the first picture cannot be used.
    m_frame.assign(FrameLength(kWidth, kHeight, m_colour), 0);
    // Shows its first picture from the start (and follows changes to it) rather than a black
    // frame until the first manual trigger; the alternation of nextSimulatedFrame is unchanged.
    m_currentPath = imagePath(0);
    loadImage(m_currentPath);
    return true;
}

void SimulatedCamera::resolution(int& width, int& height) {
    width = kWidth;
    height = kHeight;
}

bool SimulatedCamera::takeFrameCount(int& frames) {
    frames = 0;
    return false;
}

QString SimulatedCamera::imagePath(int k) const {
    return WorkDirLayout::current().simulatedCameraImage(m_info.index, k);
}

void SimulatedCamera::nextSimulatedFrame() {
    m_currentPath = imagePath(m_counter);
    // Alternates between 0 and 1: 1 - 0 = 1, then 1 - 1 = 0.
    m_counter = 1 - m_counter;
    loadImage(m_currentPath);
}

bool SimulatedCamera::loadImage(const QString& path) {
    const QFileInfo file(path);
    // Noted before the checks that can fail, so an unusable file is not decoded again until it
    // changes.
    m_currentModified = file.exists() ? file.lastModified() : QDateTime();
    if (m_frame.empty()) {
        return false;
    }
    QImage image(path);
    // Pictures of another size are refused, not scaled, and the previous frame stays.
    if (image.isNull() || image.width() != kWidth || image.height() != kHeight) {
        return false;
    }
    // An image of the frame's pixel size is copied as it is; one of another depth is converted
    // first so that the copy never reads past its end.
    const int depth = m_colour ? 32 : 8;
    if (image.depth() != depth) {
        image = image.convertToFormat(m_colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    }
    const int rowBytes = kWidth * depth / 8;
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(m_frame.data() + y * rowBytes, image.constScanLine(y), rowBytes);
    }
    return true;
}

bool SimulatedCamera::reloadIfChanged() {
    if (m_currentPath.isEmpty()) {
        return false;
    }
    const QFileInfo file(m_currentPath);
    const QDateTime modified = file.exists() ? file.lastModified() : QDateTime();
    // A missing file counts as a null time, so a deletion is noticed once and the last good
    // picture stays.
    if (modified == m_currentModified) {
        return false;
    }
    return loadImage(m_currentPath);
}

bool SimulatedCamera::copyLatestFrame(uchar* buffer) {
    // Limits file checks to one per kReloadCheckMs, however often frames are fetched.
    if (!m_sinceCheck.isValid() || m_sinceCheck.elapsed() >= kReloadCheckMs) {
        m_sinceCheck.start();
        reloadIfChanged();
    }
    if (!m_frame.empty()) {
        // buffer must have room for the whole frame as sized in open().
        std::memcpy(buffer, m_frame.data(), m_frame.size());
    }
    return false;
}
