/*
 * Drives one camera through the library handle that opening it yields. Enumeration refills a
 * device list shared by all instances, and creating a camera copies its record out by index, so
 * the two belong together. Opening reads the capabilities first, because resolution, output
 * format, buffer sizes and the level scaling depend on them. Once grabbing starts, each raw frame
 * is checked, processed into one reused buffer and delivered from the callback. Reconnecting finds
 * the device again by serial number.
 */
#include "camera/mindvision/MindVisionCamera.h"

#include <QtDebug>
#include <cstring>

namespace {

// Driver-wide device list, refilled by every enumeration.
tSdkCameraDevInfo g_devices[MindVisionCamera::kMaxDevices];
// Number of valid records in the list. Records beyond it may be left over from an earlier
// enumeration.
int g_deviceCount = 0;

// The length is bounded because the text may fill its 32 bytes without a terminator.
QByteArray SerialOf(const tSdkCameraDevInfo& device) {
    const char* text = device.bytes + kMindSerialOffset;
    return QByteArray(text, int(qstrnlen(text, kMindSerialBytes)));
}

int Enumerate() {
    // The count goes in as the capacity of the list and comes back as the number of devices found.
    // On failure it is set to 0, so callers loop over nothing.
    g_deviceCount = MindVisionCamera::kMaxDevices;
    if (CameraEnumerateDevice(g_devices, &g_deviceCount) != CAMERA_STATUS_SUCCESS) {
        g_deviceCount = 0;
    }
    return g_deviceCount;
}

}  // namespace

MindVisionCamera::~MindVisionCamera() {
    if (m_handle > 0) {
        close();
    }
}

QList<CameraDeviceInfo> MindVisionCamera::enumerate() {
    CameraSetSysOption("IpCheck", "repair");
    QList<CameraDeviceInfo> records;
    const int count = Enumerate();
    for (int i = 0; i < count; ++i) {
        CameraDeviceInfo info;
        // The index is the position in the shared list, so it is good only until the next
        // enumeration.
        info.index = i;
        info.typeId = QString::fromLatin1(kMindCameraId);
        info.setSerial(SerialOf(g_devices[i]));
        records.append(info);
    }
    return records;
}

int MindVisionCamera::deviceCount() {
    return Enumerate();
}

std::unique_ptr<CameraInterface> MindVisionCamera::createFor(const CameraDeviceInfo& info) {
    auto camera = std::make_unique<MindVisionCamera>();
    camera->m_info = info;
    // With an index outside the current list the device record stays zeroed, but a camera is still
    // returned. Copying the record keeps it unaffected by later enumerations.
    if (info.index >= 0 && info.index < g_deviceCount) {
        camera->m_device = g_devices[info.index];
    }
    return camera;
}

bool MindVisionCamera::open() {
    if (CameraInit(&m_device, -1, -1, &m_handle) != CAMERA_STATUS_SUCCESS) {
        qWarning().noquote() << "MindVision camera" << serialNumber() << "could not be opened";
        // Zero marks the camera as not open; the destructor and startGrab() test for it.
        m_handle = 0;
        return false;
    }
    CameraGetCapability(m_handle, &m_capability);
    m_colourSensor = !m_capability.isMonochrome;
    applyResolution();
    applyOutputFormat();
    // The callbacks are static, so the object travels as the context pointer and must outlive the
    // registration.
    CameraSetConnectionStatusCallback(m_handle, &MindVisionCamera::OnConnection, this);
    CameraSetCallbackFunction(m_handle, &MindVisionCamera::OnFrame, this);
    CameraCommonCall(m_handle, "set_online_detect_interval(500)");
    CameraSetAeState(m_handle, false);
    CameraCommonCall(m_handle, "set_awdr_enable(false)");
    allocateFrames();
    // Four bytes per pixel leave room for the three of RGB8. The cast makes the product size_t,
    // and the size is known only after applyResolution().
    m_isp.assign(size_t(m_width) * m_height * 4, 0);
    m_connected = true;
    return true;
}

void MindVisionCamera::applyResolution() {
    tSdkImageResolution current = {};
    CameraGetImageResolution(m_handle, &current);
    // Asks for the full sensor area with no offset. The same size is then kept as the frame size
    // that OnFrame() expects.
    const tSdkImageResolution custom = {255,
                                        m_capability.maxWidth,
                                        m_capability.maxHeight,
                                        m_capability.maxWidth,
                                        m_capability.maxHeight,
                                        0,
                                        0};
    CameraSetImageResolution(m_handle, &custom);
    m_width = m_capability.maxWidth;
    m_height = m_capability.maxHeight;
}

// Chooses between a monochrome sensor, a colour sensor in colour, and a colour sensor delivering
// grey. The output format decides how many bytes per pixel CameraImageProcess writes.
void MindVisionCamera::applyOutputFormat() {
    if (!m_colourSensor) {
        CameraSetIspOutFormat(m_handle, CAMERA_MEDIA_TYPE_MONO8);
        CameraSetMonochrome(m_handle, false);
    } else if (m_colour) {
        CameraSetMediaType(m_handle, 0);
        CameraSetIspOutFormat(m_handle, CAMERA_MEDIA_TYPE_RGB8);
    } else {
        CameraSetMediaType(m_handle, 1);
        CameraSetIspOutFormat(m_handle, CAMERA_MEDIA_TYPE_MONO8);
    }
}

void MindVisionCamera::OnFrame(CameraHandle handle, unsigned char* raw, tSdkFrameHead* head,
                               void* context) {
    auto* self = static_cast<MindVisionCamera*>(context);
    const int rawBytesPerPixel = head->mediaType == CAMERA_MEDIA_TYPE_MONO8 ? 1 : 3;
    // Computed in 64 bits. A 1280 x 1024 mono frame is expected to have 1310720 bytes, and any
    // other media type three times that, 3932160.
    const qint64 pixels = qint64(self->m_width) * self->m_height;
    // The order matters: a frame that acceptFrame() refuses never reaches the image processing,
    // which writes into the shared buffer.
    if (!self->acceptFrame(head->width, head->height, rawBytesPerPixel, rawBytesPerPixel,
                           head->bytes, pixels * rawBytesPerPixel) ||
        CameraImageProcess(handle, raw, self->m_isp.data(), head) != CAMERA_STATUS_SUCCESS) {
        return;
    }
    if (self->m_colour) {
        self->deliverColour(self->m_isp.data(), true);
    } else {
        self->deliver(self->m_isp.data());
    }
}

void MindVisionCamera::OnConnection(CameraHandle, unsigned int status, void* context) {
    // Other status values leave the connection flag as it is.
    if (status == 0 || status == 1) {
        static_cast<MindVisionCamera*>(context)->m_connected = status == 1;
    }
}

void MindVisionCamera::close() {
    if (m_handle > 0) {
        CameraUnInit(m_handle);
    }
    CameraSetCallbackFunction(m_handle, nullptr, nullptr);
    m_handle = 0;
}

bool MindVisionCamera::startGrab() {
    if (m_handle < 1) {
        return false;
    }
    CameraPlay(m_handle);
    return true;
}

void MindVisionCamera::stopGrab() {
    CameraStop(m_handle);
}

void MindVisionCamera::release() {
    // Grabbing stops first, because close() resets the handle that CameraStop needs.
    stopGrab();
    close();
}

bool MindVisionCamera::reconnect() {
    m_connected = false;
    const int count = Enumerate();
    // The serial number is compared because a device may have another index after the new
    // enumeration. If it is not found, the camera stays marked as disconnected.
    const QByteArray serial = m_info.serial;
    for (int i = 0; i < count; ++i) {
        if (SerialOf(g_devices[i]) == serial) {
            m_device = g_devices[i];
            bool connected = open();
            // Runs even when open() failed; the handle is then 0 and startGrab() returns false.
            const bool started = startGrab();
            connected = connected && started;
            // open() has already set the flag to true, so it is overwritten with the result of
            // both steps.
            m_connected = connected;
            return connected;
        }
    }
    return false;
}

void MindVisionCamera::setTriggerMode(bool external) {
    CameraSetTriggerMode(m_handle, external ? 2 : 0);
}

void MindVisionCamera::setExposure(int milliseconds) {
    // Milliseconds to microseconds: 20 becomes 20000.
    CameraSetExposureTime(m_handle, milliseconds * 1000.0);
}

void MindVisionCamera::setGain(int level) {
    int minimum = 0;
    int maximum = 0;
    CameraGetAeAnalogGainRange(m_handle, &minimum, &maximum);
    // 0.015625 is 1/64, so level 64 reaches the maximum. With a range of 16 to 144, level 32 gives
    // 128 * 0.5 + 16 = 80.
    CameraSetAnalogGain(m_handle, int((maximum - minimum) * 0.015625 * level + minimum));
}

int MindVisionCamera::Scaled(int level, int minimum, int maximum, int scale) {
    // The division truncates: for 0 to 250 on a scale of 100 the step is 2, so level 100 gives 200
    // and not 250.
    const int step = (maximum - minimum) / scale;
    return step * level + minimum;
}

int MindVisionCamera::Level(int value, int minimum, int maximum, int scale) {
    const int step = (maximum - minimum) / scale;
    // A zero step would divide by zero, so it reads as level 0. With the range above, both 200 and
    // 201 read as level 100.
    return step == 0 ? 0 : (value - minimum) / step;
}

// The scales of 100, 200 and 250 used here and in the next two setters must match those in
// loadDefaultsAndRead(), or levels read back would differ from levels set.
void MindVisionCamera::setSharpness(int level) {
    CameraSetSharpness(m_handle,
                       Scaled(level, m_capability.sharpnessMin, m_capability.sharpnessMax, 100));
}

void MindVisionCamera::setContrast(int level) {
    CameraSetContrast(m_handle,
                      Scaled(level, m_capability.contrastMin, m_capability.contrastMax, 200));
}

void MindVisionCamera::setGamma(int level) {
    CameraSetGamma(m_handle, Scaled(level, m_capability.gammaMin, m_capability.gammaMax, 250));
}

void MindVisionCamera::setAutoShading(bool on) {
    CameraCommonCall(m_handle, on ? "set_awdr_enable(true)" : "set_awdr_enable(false)");
}

void MindVisionCamera::whiteBalanceOnce() {
    CameraSetOnceWB(m_handle);
}

void MindVisionCamera::setMirror(bool horizontal, bool vertical) {
    CameraSetMirror(m_handle, 0, horizontal);
    CameraSetMirror(m_handle, 1, vertical);
}

void MindVisionCamera::setFrameRateIndex(int index) {
    CameraSetFrameSpeed(m_handle, m_colour ? index + 1 : index);
}

// Called twice: starting turns automatic exposure on and returns an empty object, stopping returns
// what it settled on. The exposure returned is in microseconds, while setExposure() takes
// milliseconds.
QJsonObject MindVisionCamera::autoAdjust(bool start) {
    if (start) {
        CameraSetAeState(m_handle, true);
        CameraSetAeTarget(m_handle, 120);
        CameraSetAeExposureRange(m_handle, 0.0, 100000.0);
        CameraSetAntiFlick(m_handle, true);
        return QJsonObject();
    }
    CameraSetAeState(m_handle, false);
    double exposure = 0;
    int gain = 0;
    CameraGetExposureTime(m_handle, &exposure);
    CameraGetAnalogGain(m_handle, &gain);
    return QJsonObject{{QStringLiteral("ExposureTime"), exposure}, {QStringLiteral("Gain"), gain}};
}

// Fills column c of a table with eight entries per row: for c = 2 exposure goes to 2, gain to 10,
// sharpness to 18, contrast to 26 and gamma to 34.
void MindVisionCamera::loadDefaultsAndRead(int* table, int c) {
    stopGrab();
    CameraLoadParameter(m_handle, 255);
    // Loading parameters can replace the resolution and output format, so both are applied again
    // before frames flow.
    applyResolution();
    if (m_colourSensor) {
        CameraSetWbMode(m_handle, 0);
    }
    applyOutputFormat();
    // The table holds levels only, not the automatic-exposure flag: exposure stays manual, as
    // open() leaves it.
    CameraSetAeState(m_handle, false);
    CameraSetMirror(m_handle, 0, false);
    CameraSetMirror(m_handle, 1, false);
    CameraSetFrameSpeed(m_handle, 0);
    double exposure = 0;
    int gain = 0;
    int minimum = 0;
    int maximum = 0;
    int sharpness = 0;
    int contrast = 0;
    int gamma = 0;
    CameraGetExposureTime(m_handle, &exposure);
    CameraGetAnalogGain(m_handle, &gain);
    CameraGetAeAnalogGainRange(m_handle, &minimum, &maximum);
    CameraGetSharpness(m_handle, &sharpness);
    CameraGetContrast(m_handle, &contrast);
    CameraGetGamma(m_handle, &gamma);
    // Whole milliseconds, rounded down: 15500 microseconds become 15.
    table[c] = int(exposure / 1000);
    const double gainStep = (maximum - minimum) * 0.015625;
    // The inverse of setGain(): a gain of 80 in the range 16 to 144 gives 64 / 2 = 32. An empty
    // range gives 0 and avoids a division by zero.
    table[c + 8] = gainStep > 0 ? int((gain - minimum) / gainStep) : 0;
    table[c + 16] = Level(sharpness, m_capability.sharpnessMin, m_capability.sharpnessMax, 100);
    table[c + 24] = Level(contrast, m_capability.contrastMin, m_capability.contrastMax, 200);
    table[c + 32] = Level(gamma, m_capability.gammaMin, m_capability.gammaMax, 250);
    startGrab();
}
