/*
 * Drives a camera through the DVP library: enumerate() lists the devices, createFor() ties a
 * record to its library entry, open() configures the device and registers the callbacks, and
 * startGrab() lets frames flow. OnStream thins and checks the frames and hands them to the base
 * class, while OnEvent only clears the connected flag for isConnected() to report. enumerate()
 * must come before createFor(), since a record's index points into g_devices. Colour output must
 * be set before open(), which derives the pixel format and the buffer sizes from it.
 */
#include "camera/dvp/DvpCamera.h"

#include <QtDebug>
#include <vector>

namespace {

std::vector<dvpCameraInfo> g_devices;

// The length is bounded by the field size, so a text that fills the field without a NUL is not
// read past its end.
QByteArray Text(const dvpCameraInfo& info, int offset) {
    return QByteArray(info.bytes + offset, int(qstrnlen(info.bytes + offset, kDvpTextBytes)));
}

}  // namespace

DvpCamera::~DvpCamera() {
    if (m_opened) {
        close();
    }
}

QList<CameraDeviceInfo> DvpCamera::enumerate() {
    QList<CameraDeviceInfo> records;
    unsigned count = 0;
    if (dvpRefresh(&count) != DVP_STATUS_OK) {
        qWarning() << "Do3thinkCamera find camera fail";
        return records;
    }
    g_devices.clear();
    for (unsigned i = 0; i < count && i < unsigned(kMaxDevices); ++i) {
        dvpCameraInfo info = {};
        if (dvpEnum(i, &info) != DVP_STATUS_OK) {
            qWarning() << "Do3thinkCamera Enumerate fail!";
            continue;
        }
        g_devices.push_back(info);
        CameraDeviceInfo record;
        // Counts the entries kept, not the library's numbers: if the second of three devices
        // fails, the other two get 0 and 1, which are also their places in g_devices.
        record.index = records.size();
        record.typeId = QString::fromLatin1(kDo3thinkCameraId);
        record.setSerial(Text(info, kDvpSerialOffset));
        records.append(record);
    }
    return records;
}

int DvpCamera::deviceCount() {
    unsigned count = 0;
    return dvpRefresh(&count) == DVP_STATUS_OK ? int(count) : 0;
}

std::unique_ptr<CameraInterface> DvpCamera::createFor(const CameraDeviceInfo& info) {
    auto camera = std::make_unique<DvpCamera>();
    camera->m_info = info;
    if (info.index >= 0 && size_t(info.index) < g_devices.size()) {
        camera->m_device = g_devices[size_t(info.index)];
    }
    return camera;
}

void DvpCamera::configure() {
    dvpSetGammaState(m_handle, true);
    dvpSetContrastState(m_handle, true);
    dvpSetSharpnessState(m_handle, true);
    // Must agree with OnStream, which expects 3 bytes per pixel with colour and 1 without.
    dvpSetTargetFormat(m_handle, m_colour ? DVP_FORMAT_BGR24 : DVP_FORMAT_MONO);
    dvpSetConfigString(m_handle, "HdrEnable", "false");
    dvpSetAeOperation(m_handle, 0);
}

bool DvpCamera::open() {
    const QByteArray name = Text(m_device, kDvpFriendlyNameOffset);
    if (dvpOpenByName(name.constData(), DVP_OPEN_NORMAL, &m_handle) != DVP_STATUS_OK) {
        qWarning().noquote() << "DVP camera" << serialNumber() << "could not be opened";
        return false;
    }
    m_opened = true;
    dvpSensorInfo sensor = {};
    dvpGetSensorInfo(m_handle, &sensor);
    configure();
    dvpGetRoi(m_handle, &m_region);
    m_width = m_region.w;
    m_height = m_region.h;
    dvpSetLinkTimeout(m_handle, 500);
    dvpRegisterEventCallback(m_handle, &DvpCamera::OnEvent, DVP_EVENT_DISCONNECTED, this);
    dvpRegisterStreamCallback(m_handle, &DvpCamera::OnStream, DVP_STREAM_EVENT_PROCESSED, this);
    m_connected = true;
    allocateFrames();
    return true;
}

int DvpCamera::OnEvent(dvpHandle, int, void* context, int) {
    static_cast<DvpCamera*>(context)->m_connected = false;
    return 0;
}

int DvpCamera::OnStream(dvpHandle, int, void* context, dvpFrame* frame, void* data) {
    auto* self = static_cast<DvpCamera*>(context);
    // Drops m_decimation frames for each one passed on: with 2, the third, sixth and ninth get
    // through; with 0, every frame does. Dropped frames do not reach the frame count.
    if (++self->m_skip <= self->m_decimation) {
        return 0;
    }
    self->m_skip = 0;
    const bool colourFrame = frame->format == DVP_FORMAT_BGR24;
    const qint64 pixels = qint64(self->m_width) * self->m_height;
    const int expected = self->m_colour ? 3 : 1;
    // A colour frame of 1920 x 1080 needs 6,220,800 bytes. A refused frame is not delivered, so it
    // is not counted either.
    if (!self->acceptFrame(frame->width, frame->height, colourFrame ? 3 : 1, expected,
                           frame->length, pixels * expected)) {
        return 0;
    }
    if (self->m_colour) {
        self->deliverColour(static_cast<const uchar*>(data), false);
    } else {
        self->deliver(static_cast<const uchar*>(data));
    }
    return 0;
}

void DvpCamera::close() {
    dvpClose(m_handle);
    // Keeps the destructor from closing the handle again after release() or an explicit close().
    m_opened = false;
}

bool DvpCamera::startGrab() {
    bool valid = false;
    dvpIsValid(m_handle, &valid);
    int state = 0;
    if (!valid || dvpGetStreamState(m_handle, &state) != DVP_STATUS_OK) {
        return false;
    }
    // A stream that is already running is left alone and still gives true, so repeated starts do
    // no harm.
    if (state == DVP_STREAM_STATE_STOPED) {
        dvpStart(m_handle);
    }
    return true;
}

void DvpCamera::stopGrab() {
    bool valid = false;
    dvpIsValid(m_handle, &valid);
    int state = 0;
    if (valid && dvpGetStreamState(m_handle, &state) == DVP_STATUS_OK &&
        state == DVP_STREAM_STATE_STARTED) {
        dvpStop(m_handle);
    }
}

void DvpCamera::release() {
    stopGrab();
    close();
}

bool DvpCamera::reconnect() {
    m_connected = false;
    bool connected = open();
    const bool started = connected && startGrab();
    // open() has already set the connected flag; the value stored below also requires startGrab()
    // to succeed.
    connected = connected && started;
    m_connected = connected;
    return connected;
}

void DvpCamera::setTriggerMode(bool external) {
    dvpSetTriggerState(m_handle, external);
    dvpSetTriggerSource(m_handle, 1);
}

void DvpCamera::setExposure(int milliseconds) {
    // The library value is 1000 times the milliseconds, so 5 is passed as 5000;
    // loadDefaultsAndRead() divides by the same factor.
    dvpSetExposure(m_handle, milliseconds * 1000.0);
}

void DvpCamera::setGain(int level) {
    dvpSetAnalogGain(m_handle, float(level));
}

void DvpCamera::setSharpness(int level) {
    dvpSetSharpness(m_handle, level);
}

void DvpCamera::setContrast(int level) {
    dvpSetContrast(m_handle, level);
}

void DvpCamera::setGamma(int level) {
    dvpSetGamma(m_handle, level);
}

void DvpCamera::setAutoShading(bool on) {
    dvpSetConfigString(m_handle, "HdrEnable", on ? "true" : "false");
}

void DvpCamera::loadDefaultsAndRead(int* table, int c) {
    stopGrab();
    dvpLoadDefault(m_handle);
    configure();
    // Restores the region read by open(), because the frame buffers were sized for it and
    // acceptFrame() refuses other sizes.
    dvpSetRoi(m_handle, m_region);
    double exposure = 0;
    float gain = 0;
    int sharpness = 0;
    int contrast = 0;
    int gamma = 0;
    dvpGetExposure(m_handle, &exposure);
    dvpGetAnalogGain(m_handle, &gain);
    dvpGetSharpness(m_handle, &sharpness);
    dvpGetContrast(m_handle, &contrast);
    dvpGetGamma(m_handle, &gamma);
    // The table holds blocks of eight, one entry per camera position. For c = 2 the exposure goes
    // to 2, gain to 10, sharpness to 18, contrast to 26 and gamma to 34. Fractions are cut off, so
    // an exposure of 5999 is stored as 5.
    table[c] = int(exposure / 1000);
    table[c + 8] = int(gain);
    table[c + 16] = sharpness;
    table[c + 32] = gamma;
    table[c + 24] = contrast;
    startGrab();
}
