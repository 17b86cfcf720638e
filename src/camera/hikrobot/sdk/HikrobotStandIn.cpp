// Stand-in for the Hikrobot camera library: devices of the stand-in bus under "hikcamera_IID".
// Device properties: "manufacturer" (default "Hikrobot"), "model" (default ending in "M",
// monochrome); feature values are kept as properties "f:<feature>".
#include <QMutex>
#include <cstring>

#include "camera/CameraTypes.h"
#include "camera/hikrobot/sdk/HikrobotSdk.h"
#include "camera/sdk/StandInHandles.h"

namespace {

// Built on first use and shared by the functions below, so a handle number issued by one call
// resolves to the same device in the next.
StandInHandles& Devices() {
    static StandInHandles handles(kHikCameraId);
    return handles;
}

// A handle is a number in pointer form: MV_CC_CreateHandle casts the value from Devices().open to
// void*, and this casts it back. It must never be dereferenced.
int Id(void* handle) {
    return int(reinterpret_cast<quintptr>(handle));
}

QByteArray Serial(void* handle) {
    return Devices().serial(Id(handle));
}

// The setters and the grabbing calls log and act first and take their result from here, so a call
// on an absent device is still logged before it returns MV_E_HANDLE.
int Status(void* handle) {
    return Devices().present(Id(handle)) ? int(MV_OK) : int(MV_E_HANDLE);
}

// The "f:" prefix keeps features apart from device properties: the feature "Gain" is kept as
// "f:Gain". The key is the serial, not the handle, so the value belongs to the device. Callers
// test isValid() where an unset feature needs a default.
QVariant Feature(void* handle, const char* key) {
    return Devices().bus().property(Serial(handle), QStringLiteral("f:") + QLatin1String(key));
}

void SetFeature(void* handle, const char* key, const QVariant& value) {
    Devices().bus().setProperty(Serial(handle), QStringLiteral("f:") + QLatin1String(key), value);
}

// Clearing the field first and copying at most capacity - 1 bytes guarantees a terminating zero:
// with a capacity of 16, a text of 20 bytes keeps its first 15. The capacity must be at least 1.
void Text(char* destination, int capacity, const QByteArray& text) {
    std::memset(destination, 0, size_t(capacity));
    std::memcpy(destination, text.constData(), size_t(qMin(int(text.size()), capacity - 1)));
}

// Held while g_records is filled. The returned list points into that table, so the records outlive
// the call, but the next enumeration overwrites them.
QMutex g_listLock;
MV_CC_DEVICE_INFO g_records[256];

}  // namespace

extern "C" {

int MV_CC_EnumDevices(unsigned int, MV_CC_DEVICE_INFO_LIST* list) {
    // Taken before the lock, so g_listLock is not held while the bus is asked.
    const QList<StandInBus::Device> present = Devices().bus().presentDevices();
    QMutexLocker locker(&g_listLock);
    list->deviceCount = 0;
    for (const StandInBus::Device& device : present) {
        // The bound is the size of g_records. Devices beyond it are left out and the call still
        // returns MV_OK.
        if (list->deviceCount >= 256) {
            break;
        }
        MV_CC_DEVICE_INFO& record = g_records[list->deviceCount];
        record.transportLayer = MV_GIGE_DEVICE;
        Text(record.manufacturerName, sizeof record.manufacturerName,
             device.properties.value(QStringLiteral("manufacturer"), QStringLiteral("Hikrobot"))
                 .toString()
                 .toLatin1());
        Text(record.serialNumber, sizeof record.serialNumber, device.serial);
        Text(record.modelName, sizeof record.modelName,
             device.properties.value(QStringLiteral("model"), QStringLiteral("MV-CA050-10GM"))
                 .toString()
                 .toLatin1());
        list->devices[list->deviceCount++] = &record;
    }
    return MV_OK;
}

int MV_CC_CreateHandle(void** handle, const MV_CC_DEVICE_INFO* device) {
    // qstrnlen keeps the read inside the field even when the serial fills it without a terminator.
    const QByteArray serial(device->serialNumber,
                            int(qstrnlen(device->serialNumber, sizeof device->serialNumber)));
    // On failure *handle is left untouched, so the caller must go by the return value.
    if (!Devices().bus().isPresent(serial)) {
        return int(MV_E_HANDLE);
    }
    *handle = reinterpret_cast<void*>(quintptr(Devices().open(serial)));
    Devices().log(Id(*handle), "MV_CC_CreateHandle");
    return MV_OK;
}

int MV_CC_DestroyHandle(void* handle) {
    // Logged before close, while the handle number is still open.
    Devices().log(Id(handle), "MV_CC_DestroyHandle");
    Devices().close(Id(handle));
    return MV_OK;
}

int MV_CC_OpenDevice(void* handle, unsigned int accessMode, unsigned short) {
    Devices().log(Id(handle), "MV_CC_OpenDevice", accessMode);
    StandInBus::Device device;
    // find comes first because it fills the device that the other two conditions read. The access
    // mode is only logged and plays no part in the decision.
    if (!Devices().bus().find(Serial(handle), &device) || !device.present || device.openFails) {
        return int(MV_E_ACCESS_DENIED);
    }
    return MV_OK;
}

int MV_CC_CloseDevice(void* handle) {
    Devices().log(Id(handle), "MV_CC_CloseDevice");
    // The stream is stopped before its callback is replaced by an empty one. The handle itself
    // stays open until MV_CC_DestroyHandle.
    Devices().bus().stopStream(Serial(handle));
    Devices().bus().setCallback(Serial(handle), {});
    Devices().bus().setLinkCallback(Serial(handle), {});
    return MV_OK;
}

int MV_CC_RegisterImageCallBack(void* handle, MV_ImageCallback callback, void* user) {
    Devices().log(Id(handle), "MV_CC_RegisterImageCallBack");
    // The callback and user pointer are captured by value, so user must stay valid until
    // MV_CC_CloseDevice clears the callback. One byte per pixel is reported as Mono8, any other
    // depth as packed RGB8. The info record lives on the stack and must be copied if it is needed
    // after the callback.
    Devices().bus().setCallback(Serial(handle), [=](const uchar* data, int length, int width,
                                                    int height, int bytesPerPixel) {
        MV_FRAME_OUT_INFO_EX info{static_cast<unsigned short>(width),
                                  static_cast<unsigned short>(height),
                                  bytesPerPixel == 1 ? unsigned(PixelType_Gvsp_Mono8)
                                                     : unsigned(PixelType_Gvsp_RGB8_Packed),
                                  unsigned(length)};
        callback(const_cast<uchar*>(data), &info, user);
    });
    return Status(handle);
}

int MV_CC_RegisterExceptionCallBack(void* handle, MV_ExceptionCallback callback, void* user) {
    Devices().log(Id(handle), "MV_CC_RegisterExceptionCallBack");
    Devices().bus().setLinkCallback(Serial(handle), [=](bool present) {
        // Only the loss of the device is forwarded; its return raises no exception callback.
        if (!present) {
            callback(MV_EXCEPTION_DEV_DISCONNECT, user);
        }
    });
    return Status(handle);
}

int MV_CC_StartGrabbing(void* handle) {
    Devices().log(Id(handle), "MV_CC_StartGrabbing");
    Devices().bus().startStream(Serial(handle));
    return Status(handle);
}

int MV_CC_StopGrabbing(void* handle) {
    Devices().log(Id(handle), "MV_CC_StopGrabbing");
    Devices().bus().stopStream(Serial(handle));
    return Status(handle);
}

int MV_CC_GetStringValue(void* handle, const char* key, MVCC_STRINGVALUE* value) {
    QByteArray text = Feature(handle, key).toString().toLatin1();
    // A stored feature wins. Otherwise the model property is used, with the same default as in
    // MV_CC_EnumDevices, so both report the same name.
    if (qstrcmp(key, "DeviceModelName") == 0 && text.isEmpty()) {
        StandInBus::Device device;
        Devices().bus().find(Serial(handle), &device);
        text = device.properties.value(QStringLiteral("model"), QStringLiteral("MV-CA050-10GM"))
                   .toString()
                   .toLatin1();
    }
    Text(value->text, sizeof value->text, text);
    return Status(handle);
}

int MV_CC_GetIntValue(void* handle, const char* key, MVCC_INTVALUE* value) {
    StandInBus::Device device;
    Devices().bus().find(Serial(handle), &device);
    unsigned current = Feature(handle, key).toUInt();
    // Width and Height come from the bus device and take precedence over a stored feature; other
    // keys give the stored number.
    if (qstrcmp(key, "Width") == 0) {
        current = unsigned(device.width);
    } else if (qstrcmp(key, "Height") == 0) {
        current = unsigned(device.height);
    }
    *value = MVCC_INTVALUE{current, 1u << 16, 0};
    return Status(handle);
}

int MV_CC_SetIntValue(void* handle, const char* key, unsigned int value) {
    Devices().log(Id(handle), "MV_CC_SetIntValue", key, value);
    SetFeature(handle, key, value);
    return Status(handle);
}

int MV_CC_GetFloatValue(void* handle, const char* key, MVCC_FLOATVALUE* value) {
    const QVariant stored = Feature(handle, key);
    // A feature that was never set reads as its maximum: 60 for AcquisitionFrameRate, 100 for
    // other keys.
    const float maximum = qstrcmp(key, "AcquisitionFrameRate") == 0 ? 60.0f : 100.0f;
    *value = MVCC_FLOATVALUE{stored.isValid() ? stored.toFloat() : maximum, maximum, 0.0f};
    return Status(handle);
}

int MV_CC_SetFloatValue(void* handle, const char* key, float value) {
    Devices().log(Id(handle), "MV_CC_SetFloatValue", key, value);
    SetFeature(handle, key, value);
    return Status(handle);
}

int MV_CC_SetEnumValue(void* handle, const char* key, unsigned int value) {
    Devices().log(Id(handle), "MV_CC_SetEnumValue", key, value);
    SetFeature(handle, key, value);
    return Status(handle);
}

int MV_CC_SetBoolValue(void* handle, const char* key, bool value) {
    Devices().log(Id(handle), "MV_CC_SetBoolValue", key, value);
    SetFeature(handle, key, value);
    return Status(handle);
}

int MV_CC_SetCommandValue(void* handle, const char* key) {
    // The log entry is the command's only effect.
    Devices().log(Id(handle), "MV_CC_SetCommandValue", key);
    return Status(handle);
}

int MV_CC_ConvertPixelType(void*, MV_CC_PIXEL_CONVERT_PARAM* request) {
    const unsigned pixels = unsigned(request->width) * request->height;
    const bool grey = request->srcPixelType == PixelType_Gvsp_Mono8;
    // Both sizes are checked before anything is written. For 4 x 2 pixels the destination needs 24
    // bytes and the source 8 if grey, otherwise 24.
    if (request->dstBufferSize < pixels * 3 || request->srcDataLength < pixels * (grey ? 1 : 3)) {
        return int(MV_E_HANDLE);
    }
    for (unsigned k = 0; k < pixels; ++k) {
        for (unsigned c = 0; c < 3; ++c) {
            // A grey value is repeated in three channels: source byte 5 fills bytes 15, 16 and 17.
            // Other sources are copied with their channel order unchanged.
            request->dstBuffer[3 * k + c] =
                grey ? request->srcData[k] : request->srcData[3 * k + c];
        }
    }
    return MV_OK;
}

int MV_CC_GetGain(void* handle, MVCC_FLOATVALUE* value) {
    return MV_CC_GetFloatValue(handle, "Gain", value);
}

int MV_CC_GetExposureTime(void* handle, MVCC_FLOATVALUE* value) {
    const int status = MV_CC_GetFloatValue(handle, "ExposureTime", value);
    // Replaces the general maximum after the read, so an exposure time never set still reads 100,
    // but with a maximum of 1000000.
    value->maximum = 1000000.0f;
    return status;
}

int MV_CC_GetSharpness(void* handle, MVCC_INTVALUE* value) {
    // Unlike the general float features, an unset sharpness reads 0, not its maximum.
    const QVariant stored = Feature(handle, "Sharpness");
    *value = MVCC_INTVALUE{stored.isValid() ? stored.toUInt() : 0u, 100u, 0u};
    return Status(handle);
}

int MV_CC_GetGamma(void* handle, MVCC_FLOATVALUE* value) {
    // An unset gamma reads 1.0, which is neutral.
    const QVariant stored = Feature(handle, "Gamma");
    *value = MVCC_FLOATVALUE{stored.isValid() ? stored.toFloat() : 1.0f, 4.0f, 0.0f};
    return Status(handle);
}
}
