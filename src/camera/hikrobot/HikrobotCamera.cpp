/*
 * Drives Hikrobot cameras from enumeration to delivered frames. Enumerate() fills the shared list
 * g_filtered, from which createFor(), open() and reconnect() pick a device, so a listing has to
 * come before the first open. open() creates the handle that the later calls work on and registers
 * the callbacks. Frames then arrive in OnFrame, are checked, converted if colour is wanted and
 * passed to deliver(). The setters map the station's levels onto the ranges the camera reports,
 * and loadDefaultsAndRead() maps them back.
 */
#include "camera/hikrobot/HikrobotCamera.h"

#include <QtDebug>

namespace {

// Shares of the highest frame rate the camera reports, indexed by the frame rate setting.
constexpr double kFrameRateFactor[6] = {1.0, 0.66, 0.5, 0.33, 0.25, 0.125};

// Devices that passed the maker filter in the last enumeration.
QList<const MV_CC_DEVICE_INFO*> g_filtered;

// The length is bounded by the field size, so a serial that fills all 16 characters without a
// terminator is still read correctly.
QByteArray SerialOf(const MV_CC_DEVICE_INFO* device) {
    return QByteArray(device->serialNumber,
                      int(qstrnlen(device->serialNumber, sizeof device->serialNumber)));
}

// The match is case-sensitive and may sit anywhere in the maker's name.
bool Qualifies(const MV_CC_DEVICE_INFO* device) {
    const QByteArray maker(
        device->manufacturerName,
        int(qstrnlen(device->manufacturerName, sizeof device->manufacturerName)));
    return maker.contains("Hik") || maker.contains("GEV");
}

void Enumerate() {
    // Cleared before the library is asked, so a failed enumeration leaves an empty list rather
    // than the devices of the previous one.
    g_filtered.clear();
    static MV_CC_DEVICE_INFO_LIST list;
    list = {};
    if (MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &list) != MV_OK) {
        return;
    }
    // The second bound is the size of the devices array and holds even if the library counts more.
    for (unsigned i = 0; i < list.deviceCount && i < 256; ++i) {
        if (list.devices[i] && Qualifies(list.devices[i])) {
            // Only the pointer is stored; the device record itself is not copied.
            g_filtered.append(list.devices[i]);
        }
    }
}

}  // namespace

HikrobotCamera::~HikrobotCamera() {
    if (m_handle) {
        close();
    }
}

QList<CameraDeviceInfo> HikrobotCamera::enumerate() {
    Enumerate();
    QList<CameraDeviceInfo> records;
    for (int j = 0; j < g_filtered.size(); ++j) {
        CameraDeviceInfo info;
        // The index counts positions in the filtered list, not in the library's: if the library's
        // first device is filtered out, its second one gets index 0.
        info.index = j;
        info.typeId = QString::fromLatin1(kHikCameraId);
        info.setSerial(SerialOf(g_filtered[j]));
        records.append(info);
    }
    return records;
}

// Binds the new camera to the listed device with the same serial. If the serial is shorter than 9
// bytes or not in the list, m_device stays null and open() takes the first listed device that
// opens.
std::unique_ptr<CameraInterface> HikrobotCamera::createFor(const CameraDeviceInfo& info) {
    auto camera = std::make_unique<HikrobotCamera>();
    camera->m_info = info;
    camera->m_serial = QByteArray(info.serial);
    if (camera->m_serial.size() >= 9) {
        for (const MV_CC_DEVICE_INFO* device : g_filtered) {
            if (SerialOf(device) == camera->m_serial) {
                camera->m_device = device;
                break;
            }
        }
    }
    return camera;
}

// Creates a handle and opens the device for exclusive access. On either failure m_handle is null
// again, which the destructor relies on to tell whether there is something to close.
bool HikrobotCamera::openDevice(const MV_CC_DEVICE_INFO* device) {
    int status = MV_CC_CreateHandle(&m_handle, device);
    if (status != MV_OK) {
        m_handle = nullptr;
        return false;
    }
    status = MV_CC_OpenDevice(m_handle, MV_ACCESS_Exclusive, 0);
    if (status != MV_OK) {
        // The cast prints the status as its bit pattern: a denied access reads 80000203 instead of
        // a negative number.
        qWarning().noquote() << QStringLiteral("camera open error : %1")
                                    .arg(unsigned(status), 8, 16, QLatin1Char('0'));
        MV_CC_DestroyHandle(m_handle);
        m_handle = nullptr;
        return false;
    }
    return true;
}

// A bound device is the only one tried. Without one, the listed devices are tried in order, and an
// empty list makes the call fail.
bool HikrobotCamera::open() {
    if (m_device) {
        if (!openDevice(m_device)) {
            return false;
        }
    } else {
        bool opened = false;
        for (const MV_CC_DEVICE_INFO* device : g_filtered) {
            if (openDevice(device)) {
                m_device = device;
                // The serial is taken over so that reconnect() later looks for this same camera.
                m_serial = SerialOf(device);
                opened = true;
                break;
            }
        }
        if (!opened) {
            return false;
        }
    }
    MV_CC_RegisterImageCallBack(m_handle, &HikrobotCamera::OnFrame, this);
    MV_CC_RegisterExceptionCallBack(m_handle, &HikrobotCamera::OnException, this);
    MVCC_STRINGVALUE model = {};
    MV_CC_GetStringValue(m_handle, "DeviceModelName", &model);
    const QByteArray modelName(model.text);
    // A model name ending in M counts as monochrome. OnFrame and loadDefaultsAndRead() use colour
    // only when this flag and m_colour are both set.
    m_colourSensor = !modelName.endsWith('M');
    MVCC_INTVALUE width = {};
    MVCC_INTVALUE height = {};
    MV_CC_GetIntValue(m_handle, "Width", &width);
    MV_CC_GetIntValue(m_handle, "Height", &height);
    m_width = int(width.current);
    m_height = int(height.current);
    // Loading a user set replaces current feature values, so the two enable switches are written
    // after it. The results are not checked, so a camera lacking one of these features still
    // opens.
    MV_CC_SetEnumValue(m_handle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(m_handle, "UserSetLoad");
    MV_CC_SetBoolValue(m_handle, "SharpnessEnable", true);
    MV_CC_SetBoolValue(m_handle, "GammaEnable", true);
    // In milliseconds. A GigE camera frees its control channel after this time without a
    // heartbeat, so a short value lets it be opened again soon after a lost link.
    MV_CC_SetIntValue(m_handle, "GevHeartbeatTimeout", 1000);
    allocateFrames();
    m_connected = true;
    return true;
}

// Called by the library with the object that open() registered as user. A frame that is refused or
// cannot be converted is dropped without reaching deliver().
void HikrobotCamera::OnFrame(unsigned char* data, MV_FRAME_OUT_INFO_EX* info, void* user) {
    auto* self = static_cast<HikrobotCamera*>(user);
    if (!data || !info || !self) {
        return;
    }
    // Widening the first factor makes the whole product 64-bit.
    const qint64 pixels = qint64(self->m_width) * self->m_height;
    const bool grey = info->pixelType == PixelType_Gvsp_Mono8;
    const bool convert = self->m_colour && self->m_colourSensor;
    // Grey: min(reported length, pixel count) bytes; a shorter frame is refused, not padded.
    if (!self->acceptFrame(info->width, info->height, grey ? 1 : 3, convert ? (grey ? 1 : 3) : 1,
                           info->frameLength, convert && !grey ? pixels * 3 : pixels)) {
        return;
    }
    if (!convert) {
        self->deliver(data);
        return;
    }
    // The conversion runs on the callback thread into a scratch area at the back of the
    // conversion buffer (3 of its 4 bytes per pixel), then is spread out in place.
    MV_CC_PIXEL_CONVERT_PARAM request = {};
    request.width = info->width;
    request.height = info->height;
    request.srcPixelType = info->pixelType;
    request.srcData = data;
    request.srcDataLength = info->frameLength;
    request.dstPixelType = PixelType_Gvsp_RGB8_Packed;
    // With 4 pixels the buffer has 16 bytes and the scratch area takes bytes 4 to 15.
    uchar* scratch = self->m_conversion.data() + pixels;
    request.dstBuffer = scratch;
    request.dstBufferSize = unsigned(pixels * 3);
    if (MV_CC_ConvertPixelType(self->m_handle, &request) != MV_OK) {
        return;
    }
    uchar* out = self->m_conversion.data();
    // Going upwards is what makes the in-place spread work: output pixel k ends at byte 4k + 3,
    // always before the next unread triple at pixels + 3k + 3. It can overlap its own triple, as
    // with 4 pixels, where pixel 3 reads bytes 13 to 15 and writes 12 to 15, so all three values
    // are read before the first write.
    for (qint64 k = 0; k < pixels; ++k) {
        const uchar r = scratch[3 * k];
        const uchar g = scratch[3 * k + 1];
        const uchar b = scratch[3 * k + 2];
        out[4 * k] = b;
        out[4 * k + 1] = g;
        out[4 * k + 2] = r;
        out[4 * k + 3] = 0;
    }
    self->deliver(out);
}

void HikrobotCamera::OnException(unsigned int messageType, void* user) {
    auto* self = static_cast<HikrobotCamera*>(user);
    // Other exception types are ignored. The handle is left alone here; only the flag tells the
    // rest of the program about the loss.
    if (messageType == MV_EXCEPTION_DEV_DISCONNECT && self) {
        self->m_connected = false;
        qWarning().noquote()
            << QStringLiteral("camera %1 disconnect").arg(QString::fromLatin1(self->m_serial));
    }
}

// The device is closed before its handle is destroyed, and the null pointer keeps the destructor
// from closing it twice.
void HikrobotCamera::close() {
    MV_CC_CloseDevice(m_handle);
    MV_CC_DestroyHandle(m_handle);
    m_handle = nullptr;
}

bool HikrobotCamera::startGrab() {
    return MV_CC_StartGrabbing(m_handle) == MV_OK;
}

void HikrobotCamera::stopGrab() {
    MV_CC_StopGrabbing(m_handle);
}

void HikrobotCamera::release() {
    stopGrab();
    close();
}

// Lists the devices afresh and looks for the stored serial, since the camera may now have another
// record or position. Returns false if it is not listed.
bool HikrobotCamera::reconnect() {
    m_connected = false;
    Enumerate();
    m_device = nullptr;
    for (const MV_CC_DEVICE_INFO* device : g_filtered) {
        if (SerialOf(device) == m_serial) {
            m_device = device;
            break;
        }
    }
    if (!m_device) {
        return false;
    }
    bool connected = open();
    const bool started = startGrab();
    connected = connected && started;
    // Overrides the true that open() has set, so a camera that opens but does not start grabbing
    // counts as disconnected.
    m_connected = connected;
    return connected;
}

void HikrobotCamera::setTriggerMode(bool external) {
    if (external) {
        MV_CC_SetEnumValue(m_handle, "TriggerMode", 1);
        MV_CC_SetEnumValue(m_handle, "TriggerSource", 0);
    } else {
        // The trigger source keeps its setting; only the mode is switched off.
        MV_CC_SetEnumValue(m_handle, "TriggerMode", 0);
    }
}

void HikrobotCamera::setExposure(int milliseconds) {
    // The feature is in microseconds: 20 ms is written as 20000.
    MV_CC_SetFloatValue(m_handle, "ExposureTime", float(milliseconds * 1000.0));
}

void HikrobotCamera::setGain(int level) {
    MVCC_FLOATVALUE gain = {};
    MV_CC_GetGain(m_handle, &gain);
    // Automatic gain goes off first, as it would otherwise keep changing the value written next.
    MV_CC_SetEnumValue(m_handle, "GainAuto", 0);
    // The factor is 1/64, so levels 0 to 64 span the range: with a range of 0 to 16, level 32
    // gives 8.
    MV_CC_SetFloatValue(m_handle, "Gain",
                        (gain.maximum - gain.minimum) * 0.015625f * float(level) + gain.minimum);
}

void HikrobotCamera::setSharpness(int level) {
    MVCC_INTVALUE sharpness = {};
    MV_CC_GetSharpness(m_handle, &sharpness);
    // Levels 0 to 100 span the range. The feature is an integer, so fractions are cut off: with 0
    // to 15, level 50 gives 7.5 and writes 7.
    const float value =
        float(int(sharpness.maximum) - int(sharpness.minimum)) / 100.0f * float(level) +
        float(sharpness.minimum);
    MV_CC_SetIntValue(m_handle, "Sharpness", unsigned(int(value)));
}

void HikrobotCamera::setGamma(int level) {
    MVCC_FLOATVALUE gamma = {};
    MV_CC_GetGamma(m_handle, &gamma);
    // Levels 0 to 250 span the range: with 0 to 4, level 125 gives 2.
    MV_CC_SetFloatValue(m_handle, "Gamma",
                        (gamma.maximum - gamma.minimum) / 250.0f * float(level) + gamma.minimum);
}

void HikrobotCamera::setFrameRateIndex(int index) {
    MVCC_FLOATVALUE rate = {};
    MV_CC_GetFloatValue(m_handle, "AcquisitionFrameRate", &rate);
    // Keeps the index inside the factor table: 9 becomes 5, and with a maximum of 80 the rate is
    // set to 10. Scaling the maximum, not the current rate, keeps repeated calls from compounding.
    const int i = qBound(0, index, 5);
    MV_CC_SetFloatValue(m_handle, "AcquisitionFrameRate",
                        float(kFrameRateFactor[i] * double(rate.maximum)));
}

// Restores the default set, then stores the resulting values as station levels, using the setters'
// formulas in reverse. Writes table[c], [c + 8], [c + 16] and [c + 32], so the table needs at
// least c + 33 entries; [c + 24] is left untouched.
void HikrobotCamera::loadDefaultsAndRead(int* table, int c) {
    // GenICam cameras lock the pixel format while streaming, so grabbing stops before the change
    // and resumes after it.
    stopGrab();
    MV_CC_SetEnumValue(m_handle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(m_handle, "UserSetLoad");
    MV_CC_SetEnumValue(m_handle, "PixelFormat",
                       m_colourSensor && m_colour ? PixelType_Gvsp_BayerRG8 : PixelType_Gvsp_Mono8);
    startGrab();
    MVCC_FLOATVALUE exposure = {};
    MVCC_FLOATVALUE gain = {};
    MVCC_INTVALUE sharpness = {};
    MVCC_FLOATVALUE gamma = {};
    MV_CC_GetExposureTime(m_handle, &exposure);
    MV_CC_GetGain(m_handle, &gain);
    MV_CC_GetSharpness(m_handle, &sharpness);
    MV_CC_GetGamma(m_handle, &gamma);
    // Microseconds to whole milliseconds, cut off: 15500 becomes 15.
    table[c] = int(exposure.current / 1000);
    const double gainStep = (gain.maximum - gain.minimum) * 0.015625;
    // With a range of 0 to 16 the step is 0.25, so a gain of 8 reads as level 32. A range without
    // width gives level 0 instead of a division by zero, as for the two values below.
    table[c + 8] = gainStep > 0 ? int((gain.current - gain.minimum) / gainStep) : 0;
    const double sharpnessStep = (double(sharpness.maximum) - sharpness.minimum) / 100;
    table[c + 16] = sharpnessStep > 0
                        ? int((double(sharpness.current) - sharpness.minimum) / sharpnessStep)
                        : 0;
    const double gammaStep = (gamma.maximum - gamma.minimum) / 250.0;
    table[c + 32] = gammaStep > 0 ? int((gamma.current - gamma.minimum) / gammaStep) : 0;
}
