// Stand-in for the MindVision camera library: devices of the stand-in bus under
// "mindcamera_IID". Device properties: "monochrome" (bool), "gainMin"/"gainMax" (default 16 ..
// 64), sharpness 0 .. 100, contrast 0 .. 200, gamma 0 .. 250 ("<name>Min"/"<name>Max").
#include <QHash>
#include <cstring>
#include <vector>

#include "camera/CameraTypes.h"
#include "camera/mindvision/sdk/MindVisionSdk.h"
#include "camera/sdk/StandInHandles.h"

namespace {

// The function-local static is built on the first call, and C++ makes that initialisation
// thread-safe. Every entry point below goes through this one table, so a handle given out by
// CameraInit resolves in all of them.
StandInHandles& Devices() {
    static StandInHandles handles(kMindCameraId);
    return handles;
}

// Looks the value up on the bus by the handle's serial. An unknown serial and an unset key both
// come back as an invalid QVariant and yield the fallback, while a stored 0 is valid and is
// returned as 0.
int Property(int handle, const char* key, int fallback) {
    const QVariant value =
        Devices().bus().property(Devices().serial(handle), QString::fromLatin1(key));
    return value.isValid() ? value.toInt() : fallback;
}

// The value is kept with the bus device, not with the handle, so it outlives CameraUnInit and is
// seen by the next handle opened on the same serial.
void Store(int handle, const char* key, const QVariant& value) {
    Devices().bus().setProperty(Devices().serial(handle), QString::fromLatin1(key), value);
}

// Presence is looked up afresh on each call. Callers ask for it last, so with the cable out a
// setter has already logged and stored its value when it reports failure.
CameraSdkStatus Status(int handle) {
    return Devices().present(handle) ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
}

// Output format per handle, read by CameraImageProcess on the callback thread.
QMutex g_formatLock;
// Entries stay after CameraUnInit. Handle numbers are not reused, so a later handle cannot pick up
// an old format.
QHash<int, unsigned> g_format;

}  // namespace

extern "C" {

// There is no handle here, hence no device whose call log could take the call.
CameraSdkStatus CameraSetSysOption(const char*, const char*) {
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraEnumerateDevice(tSdkCameraDevInfo* list, int* count) {
    const QList<StandInBus::Device> present = Devices().bus().presentDevices();
    // count carries the capacity of list in and the number of filled entries out: room for 2 with
    // 3 devices present fills the first 2 in the order they were added.
    const int n = qMin(*count, int(present.size()));
    for (int i = 0; i < n; ++i) {
        // Clearing first and copying at most kMindSerialBytes - 1 bytes keeps a zero behind the
        // serial, which is where CameraInit stops reading.
        std::memset(list[i].bytes, 0, sizeof list[i].bytes);
        const QByteArray& serial = present[i].serial;
        std::memcpy(list[i].bytes + kMindSerialOffset, serial.constData(),
                    size_t(qMin(int(serial.size()), kMindSerialBytes - 1)));
    }
    *count = n;
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraInit(const tSdkCameraDevInfo* info, int, int, CameraHandle* handle) {
    // The length is bounded by the field size, so the read ends inside the field even when no zero
    // byte is found.
    const QByteArray serial(info->bytes + kMindSerialOffset,
                            int(qstrnlen(info->bytes + kMindSerialOffset, kMindSerialBytes)));
    StandInBus::Device device;
    // A device that is unknown, unplugged or set to fail gives an error before a handle is made;
    // *handle is then left as it was.
    if (!Devices().bus().find(serial, &device) || !device.present || device.openFails) {
        return CAMERA_STATUS_FAILED;
    }
    *handle = Devices().open(serial);
    // Logging has to follow open(), because log() finds the device through the handle.
    Devices().log(*handle, "CameraInit");
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraUnInit(CameraHandle handle) {
    // The order matters: each step up to close() finds the serial through the handle, so the
    // handle must be dropped last. The pump is stopped before the callbacks are unhooked.
    Devices().log(handle, "CameraUnInit");
    Devices().bus().stopStream(Devices().serial(handle));
    // An empty callback makes the bus wait for a delivery in flight, so the frame callback's
    // context may be freed afterwards. For the same reason this must not be called from inside
    // that callback: it would wait for itself.
    Devices().bus().setCallback(Devices().serial(handle), {});
    Devices().bus().setLinkCallback(Devices().serial(handle), {});
    Devices().close(handle);
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraGetCapability(CameraHandle handle, tSdkCameraCapbility* capability) {
    StandInBus::Device device;
    // The result is not needed: for an unknown serial device keeps its defaults, 1920 x 1080 and
    // colour, and Status() reports the failure.
    Devices().bus().find(Devices().serial(handle), &device);
    capability->isMonochrome = device.properties.value(QStringLiteral("monochrome")).toBool();
    capability->maxWidth = device.width;
    capability->maxHeight = device.height;
    capability->sharpnessMin = Property(handle, "sharpnessMin", 0);
    capability->sharpnessMax = Property(handle, "sharpnessMax", 100);
    capability->contrastMin = Property(handle, "contrastMin", 0);
    capability->contrastMax = Property(handle, "contrastMax", 200);
    capability->gammaMin = Property(handle, "gammaMin", 0);
    capability->gammaMax = Property(handle, "gammaMax", 250);
    return Status(handle);
}

CameraSdkStatus CameraGetImageResolution(CameraHandle handle, tSdkImageResolution* resolution) {
    StandInBus::Device device;
    // One mode is offered, index 0, with the device's full size in both size pairs.
    Devices().bus().find(Devices().serial(handle), &device);
    *resolution =
        tSdkImageResolution{0, device.width, device.height, device.width, device.height, 0, 0};
    return Status(handle);
}

CameraSdkStatus CameraSetImageResolution(CameraHandle handle,
                                         const tSdkImageResolution* resolution) {
    // The request goes to the call log alone; CameraGetImageResolution keeps reporting the
    // device's own size.
    Devices().log(handle, "CameraSetImageResolution", resolution->index, resolution->width,
                  resolution->height);
    return Status(handle);
}

CameraSdkStatus CameraSetIspOutFormat(CameraHandle handle, unsigned int format) {
    // Logged in hexadecimal without a prefix, so a format of 255 would appear as "ff".
    Devices().log(handle, "CameraSetIspOutFormat", QString::number(format, 16));
    QMutexLocker locker(&g_formatLock);
    g_format[handle] = format;
    return Status(handle);
}

CameraSdkStatus CameraSetMonochrome(CameraHandle handle, int on) {
    Devices().log(handle, "CameraSetMonochrome", on);
    return Status(handle);
}

CameraSdkStatus CameraSetMediaType(CameraHandle handle, int index) {
    Devices().log(handle, "CameraSetMediaType", index);
    return Status(handle);
}

CameraSdkStatus CameraSetConnectionStatusCallback(CameraHandle handle,
                                                  CAMERA_CONNECTION_STATUS_CALLBACK callback,
                                                  void* context) {
    Devices().log(handle, "CameraSetConnectionStatusCallback");
    // Everything is captured by value because the lambda runs later, on the thread that calls
    // pullCable() or plugIn(). context must therefore stay valid while the hook is set. A null
    // callback leaves a hook that does nothing.
    Devices().bus().setLinkCallback(Devices().serial(handle), [=](bool present) {
        if (callback) {
            callback(handle, present ? 1u : 0u, context);
        }
    });
    return Status(handle);
}

CameraSdkStatus CameraSetCallbackFunction(CameraHandle handle, CAMERA_SNAP_PROC callback,
                                          void* context) {
    // The log shows 1 for hooking and 0 for unhooking.
    Devices().log(handle, "CameraSetCallbackFunction", callback != nullptr);
    const QByteArray serial = Devices().serial(handle);
    // Unhooking waits for a running delivery and succeeds even with the cable out, so shutdown
    // works after a disconnect.
    if (!callback) {
        Devices().bus().setCallback(serial, {});
        return CAMERA_STATUS_SUCCESS;
    }
    Devices().bus().setCallback(
        serial, [=](const uchar* data, int length, int width, int height, int bytesPerPixel) {
            // The head lives on the delivering thread's stack and is valid just for the duration
            // of the callback. length is passed on unchanged, so a frame cut short is recognised
            // later by CameraImageProcess.
            tSdkFrameHead head{width, height,
                               bytesPerPixel == 1 ? unsigned(CAMERA_MEDIA_TYPE_MONO8)
                                                  : unsigned(CAMERA_MEDIA_TYPE_RGB8),
                               unsigned(length)};
            // The cast fits the callback's signature. The receiver should not write to data: the
            // picture pump sends the same buffer for each frame.
            callback(handle, const_cast<uchar*>(data), &head, context);
        });
    return Status(handle);
}

CameraSdkStatus CameraCommonCall(CameraHandle handle, const char* command) {
    Devices().log(handle, "CameraCommonCall", command);
    return Status(handle);
}

// Raw grey or RGB in, the output format chosen by CameraSetIspOutFormat out (the caller sized
// `out` for the frame head's picture).
CameraSdkStatus CameraImageProcess(CameraHandle handle, unsigned char* raw, unsigned char* out,
                                   tSdkFrameHead* head) {
    unsigned format;
    {
        // The lock covers the lookup alone, so a long conversion does not hold up
        // CameraSetIspOutFormat. Without a chosen format the output is grey.
        QMutexLocker locker(&g_formatLock);
        format = g_format.value(handle, CAMERA_MEDIA_TYPE_MONO8);
    }
    const int pixels = head->width * head->height;
    const bool rawGrey = head->mediaType == CAMERA_MEDIA_TYPE_MONO8;
    // Refuses a frame with fewer bytes than its picture needs, before raw is read: 640 x 480 takes
    // 307200 bytes in grey and 921600 in RGB. A longer buffer is accepted.
    if (qint64(head->bytes) < qint64(pixels) * (rawGrey ? 1 : 3)) {
        return CAMERA_STATUS_FAILED;
    }
    for (int k = 0; k < pixels; ++k) {
        if (format == CAMERA_MEDIA_TYPE_MONO8) {
            // Colour becomes grey by the plain mean with integer division: 10, 20 and 40 give 70 /
            // 3 = 23.
            out[k] = rawGrey ? raw[k] : uchar((raw[3 * k] + raw[3 * k + 1] + raw[3 * k + 2]) / 3);
        } else {
            // A grey pixel is repeated in all three channels: pixel 5 fills out[15] to out[17].
            // Colour is copied in the order it came.
            for (int c = 0; c < 3; ++c) {
                out[3 * k + c] = rawGrey ? raw[k] : raw[3 * k + c];
            }
        }
    }
    // From here the head describes out, not raw; bytes keeps the raw length. Processing the same
    // raw frame again needs a head with its original media type.
    head->mediaType = format;
    return CAMERA_STATUS_SUCCESS;
}

CameraSdkStatus CameraPlay(CameraHandle handle) {
    Devices().log(handle, "CameraPlay");
    // Starts nothing for a device without a picture or a frame rate; its frames then come from
    // deliverFrame() calls.
    Devices().bus().startStream(Devices().serial(handle));
    return Status(handle);
}

CameraSdkStatus CameraStop(CameraHandle handle) {
    Devices().log(handle, "CameraStop");
    // Returns after the pump's last delivery has ended. The frame callback stays hooked, so
    // CameraPlay can resume without setting it again.
    Devices().bus().stopStream(Devices().serial(handle));
    return Status(handle);
}

CameraSdkStatus CameraSetTriggerMode(CameraHandle handle, int mode) {
    // The mode has no effect on the pump, which keeps its own rate.
    Devices().log(handle, "CameraSetTriggerMode", mode);
    return Status(handle);
}

CameraSdkStatus CameraSetExposureTime(CameraHandle handle, double microseconds) {
    Devices().log(handle, "CameraSetExposureTime", microseconds);
    Store(handle, "exposure", microseconds);
    return Status(handle);
}

CameraSdkStatus CameraGetExposureTime(CameraHandle handle, double* microseconds) {
    // Read directly because Property() would cut the value to an int. Until an exposure is stored
    // the answer is 10000 microseconds.
    const QVariant value =
        Devices().bus().property(Devices().serial(handle), QStringLiteral("exposure"));
    *microseconds = value.isValid() ? value.toDouble() : 10000.0;
    return Status(handle);
}

CameraSdkStatus CameraSetAnalogGain(CameraHandle handle, int gain) {
    Devices().log(handle, "CameraSetAnalogGain", gain);
    // Stored as given, without limiting it to gainMin .. gainMax.
    Store(handle, "gain", gain);
    return Status(handle);
}

CameraSdkStatus CameraGetAnalogGain(CameraHandle handle, int* gain) {
    *gain = Property(handle, "gain", Property(handle, "gainMin", 16));
    return Status(handle);
}

CameraSdkStatus CameraGetAeAnalogGainRange(CameraHandle handle, int* minimum, int* maximum) {
    *minimum = Property(handle, "gainMin", 16);
    *maximum = Property(handle, "gainMax", 64);
    return Status(handle);
}

// Defines a setter and getter pair per value; #Name puts the function's real name in the call log.
// Values are stored without a range check.
#define MM_STANDIN_VALUE(Name, key, fallback)                          \
    CameraSdkStatus CameraSet##Name(CameraHandle handle, int value) {  \
        Devices().log(handle, "CameraSet" #Name, value);               \
        Store(handle, key, value);                                     \
        return Status(handle);                                         \
    }                                                                  \
    CameraSdkStatus CameraGet##Name(CameraHandle handle, int* value) { \
        *value = Property(handle, key, fallback);                      \
        return Status(handle);                                         \
    }
// The third argument is what the getter returns until a value is set or after CameraLoadParameter.
MM_STANDIN_VALUE(Sharpness, "sharpness", 0)
MM_STANDIN_VALUE(Contrast, "contrast", 100)
MM_STANDIN_VALUE(Gamma, "gamma", 100)
#undef MM_STANDIN_VALUE

CameraSdkStatus CameraSetAeState(CameraHandle handle, int on) {
    // This setter and those down to CameraSetFrameSpeed just log their arguments. Switching auto
    // exposure on therefore leaves the stored exposure and gain unchanged.
    Devices().log(handle, "CameraSetAeState", on);
    return Status(handle);
}

CameraSdkStatus CameraSetAeTarget(CameraHandle handle, int target) {
    Devices().log(handle, "CameraSetAeTarget", target);
    return Status(handle);
}

CameraSdkStatus CameraSetAeExposureRange(CameraHandle handle, double minimum, double maximum) {
    Devices().log(handle, "CameraSetAeExposureRange", minimum, maximum);
    return Status(handle);
}

CameraSdkStatus CameraSetAntiFlick(CameraHandle handle, int on) {
    Devices().log(handle, "CameraSetAntiFlick", on);
    return Status(handle);
}

CameraSdkStatus CameraSetWbMode(CameraHandle handle, int manual) {
    Devices().log(handle, "CameraSetWbMode", manual);
    return Status(handle);
}

CameraSdkStatus CameraSetOnceWB(CameraHandle handle) {
    Devices().log(handle, "CameraSetOnceWB");
    return Status(handle);
}

CameraSdkStatus CameraSetMirror(CameraHandle handle, int direction, int on) {
    Devices().log(handle, "CameraSetMirror", direction, on);
    return Status(handle);
}

CameraSdkStatus CameraSetFrameSpeed(CameraHandle handle, int speed) {
    Devices().log(handle, "CameraSetFrameSpeed", speed);
    return Status(handle);
}

CameraSdkStatus CameraLoadParameter(CameraHandle handle, int team) {
    Devices().log(handle, "CameraLoadParameter", team);
    // Storing an invalid QVariant makes each getter return its fallback again. The range keys such
    // as "gainMin" are kept, so with a gainMin of 20 the gain reads 20 afterwards. A value added
    // with its own key must be listed here to be reset too.
    for (const char* key : {"exposure", "gain", "sharpness", "contrast", "gamma"}) {
        Store(handle, key, QVariant());
    }
    return Status(handle);
}
}
