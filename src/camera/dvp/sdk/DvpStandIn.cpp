// Stand-in for the DVP camera library: devices of the stand-in bus under "do3thinkcamera_IID".
// The friendly name is the property "name" (default "DVP-<serial>"); stored values are
// properties of the same name as the setter.
#include <cstring>

#include "camera/CameraTypes.h"
#include "camera/dvp/sdk/DvpSdk.h"
#include "camera/sdk/StandInHandles.h"

namespace {

// Built on the first call and shared by the functions below, so handles, log and stored properties
// live in one place. C++ makes the initialisation of a local static thread-safe.
StandInHandles& Devices() {
    static StandInHandles handles(kDo3thinkCameraId);
    return handles;
}

// Used for listing as well as for opening, so both work from the same text. A device with serial
// 123 and no name property becomes "DVP-123".
QByteArray FriendlyName(const StandInBus::Device& device) {
    return device.properties
        .value(QStringLiteral("name"), QStringLiteral("DVP-") + QString::fromLatin1(device.serial))
        .toString()
        .toLatin1();
}

// Most calls do their work first and ask for this status last, so a failed status does not mean
// that nothing was logged or stored.
dvpStatus Status(dvpHandle handle) {
    return Devices().present(int(handle)) ? DVP_STATUS_OK : DVP_STATUS_FAILED;
}

// Values are kept per serial on the bus, not per handle.
void Store(dvpHandle handle, const char* key, const QVariant& value) {
    Devices().bus().setProperty(Devices().serial(int(handle)), QString::fromLatin1(key), value);
}

// The getters take an invalid QVariant to mean that nothing was set and answer with their
// fallback, for example 10000 for the exposure.
QVariant Stored(dvpHandle handle, const char* key) {
    return Devices().bus().property(Devices().serial(int(handle)), QString::fromLatin1(key));
}

}  // namespace

extern "C" {

dvpStatus dvpRefresh(unsigned int* count) {
    *count = unsigned(Devices().bus().presentDevices().size());
    return DVP_STATUS_OK;
}

// The index refers to the devices present at this moment. The list is fetched anew on each call,
// so an index can mean another device if one came or went since dvpRefresh.
dvpStatus dvpEnum(unsigned int index, dvpCameraInfo* info) {
    const QList<StandInBus::Device> present = Devices().bus().presentDevices();
    if (int(index) >= present.size()) {
        return DVP_STATUS_FAILED;
    }
    // Clearing the record first and copying at most 63 bytes of each text guarantees a closing
    // zero: of a 70-byte name, 63 bytes are copied and the 64th stays 0.
    std::memset(info->bytes, 0, sizeof info->bytes);
    const QByteArray name = FriendlyName(present[int(index)]);
    const QByteArray& serial = present[int(index)].serial;
    std::memcpy(info->bytes + kDvpFriendlyNameOffset, name.constData(),
                size_t(qMin(int(name.size()), kDvpTextBytes - 1)));
    std::memcpy(info->bytes + kDvpSerialOffset, serial.constData(),
                size_t(qMin(int(serial.size()), kDvpTextBytes - 1)));
    return DVP_STATUS_OK;
}

dvpStatus dvpOpenByName(const char* friendlyName, int mode, dvpHandle* handle) {
    for (const StandInBus::Device& device : Devices().bus().presentDevices()) {
        // A device set to fail on opening is passed over and the search goes on, so a later device
        // of the same name can still be opened. The handle is written only on success.
        if (FriendlyName(device) == friendlyName && !device.openFails) {
            *handle = dvpHandle(Devices().open(device.serial));
            Devices().log(int(*handle), "dvpOpenByName", mode);
            return DVP_STATUS_OK;
        }
    }
    return DVP_STATUS_FAILED;
}

dvpStatus dvpClose(dvpHandle handle) {
    Devices().log(int(handle), "dvpClose");
    // The serial is looked up before the handle is closed, because the bus calls below are keyed
    // by it. Dropping both callbacks also drops the context pointers they captured, so the caller
    // may release its object afterwards.
    const QByteArray serial = Devices().serial(int(handle));
    Devices().bus().stopStream(serial);
    Devices().bus().setCallback(serial, {});
    Devices().bus().setLinkCallback(serial, {});
    Devices().close(int(handle));
    return DVP_STATUS_OK;
}

// The answer is in the output value; the status is success even for a device that has gone.
dvpStatus dvpIsValid(dvpHandle handle, bool* valid) {
    *valid = Devices().present(int(handle));
    return DVP_STATUS_OK;
}

// Reads the "streaming" property written by dvpStart and dvpStop. A device that was never started
// has no such value and counts as stopped.
dvpStatus dvpGetStreamState(dvpHandle handle, int* state) {
    *state =
        Stored(handle, "streaming").toBool() ? DVP_STREAM_STATE_STARTED : DVP_STREAM_STATE_STOPED;
    return Status(handle);
}

dvpStatus dvpStart(dvpHandle handle) {
    Devices().log(int(handle), "dvpStart");
    // Set before the stream starts, so that a state query made from a frame callback already reads
    // started.
    Store(handle, "streaming", true);
    Devices().bus().startStream(Devices().serial(int(handle)));
    return Status(handle);
}

dvpStatus dvpStop(dvpHandle handle) {
    Devices().log(int(handle), "dvpStop");
    Store(handle, "streaming", false);
    Devices().bus().stopStream(Devices().serial(int(handle)));
    return Status(handle);
}

dvpStatus dvpGetSensorInfo(dvpHandle handle, dvpSensorInfo* info) {
    std::memset(info, 0, sizeof *info);
    return Status(handle);
}

// Generates a setter that logs its call and stores the value under its own name. For example,
// dvpSetGamma with 120 stores 120 as property "dvpSetGamma", which is where dvpGetGamma looks. The
// two names must stay in step, since the getter macro is given the setter's name.
#define MM_DVP_SET(Name, Type)                            \
    dvpStatus Name(dvpHandle handle, Type value) {        \
        Devices().log(int(handle), #Name, value);         \
        Store(handle, #Name, QVariant::fromValue(value)); \
        return Status(handle);                            \
    }
MM_DVP_SET(dvpSetGammaState, bool)
MM_DVP_SET(dvpSetContrastState, bool)
MM_DVP_SET(dvpSetSharpnessState, bool)
MM_DVP_SET(dvpSetTargetFormat, int)
MM_DVP_SET(dvpSetAeOperation, int)
MM_DVP_SET(dvpSetLinkTimeout, unsigned int)
MM_DVP_SET(dvpSetTriggerState, bool)
MM_DVP_SET(dvpSetTriggerSource, int)
MM_DVP_SET(dvpSetExposure, double)
MM_DVP_SET(dvpSetAnalogGain, float)
MM_DVP_SET(dvpSetSharpness, int)
MM_DVP_SET(dvpSetContrast, int)
MM_DVP_SET(dvpSetGamma, int)
#undef MM_DVP_SET

#define MM_DVP_GET(Name, Setter, Type, Fallback)                           \
    dvpStatus Name(dvpHandle handle, Type* value) {                        \
        const QVariant stored = Stored(handle, #Setter);                   \
        *value = stored.isValid() ? stored.value<Type>() : Type(Fallback); \
        return Status(handle);                                             \
    }
MM_DVP_GET(dvpGetExposure, dvpSetExposure, double, 10000)
MM_DVP_GET(dvpGetAnalogGain, dvpSetAnalogGain, float, 1)
MM_DVP_GET(dvpGetSharpness, dvpSetSharpness, int, 0)
MM_DVP_GET(dvpGetContrast, dvpSetContrast, int, 0)
MM_DVP_GET(dvpGetGamma, dvpSetGamma, int, 100)
#undef MM_DVP_GET

dvpStatus dvpSetConfigString(dvpHandle handle, const char* key, const char* value) {
    // Key and value go to the log only; they are not stored and cannot be read back.
    Devices().log(int(handle), "dvpSetConfigString", key, value);
    return Status(handle);
}

// Reports the full device area whatever dvpSetRoi was given, because that call keeps no region.
dvpStatus dvpGetRoi(dvpHandle handle, dvpRegion* region) {
    StandInBus::Device device;
    Devices().bus().find(Devices().serial(int(handle)), &device);
    *region = dvpRegion{0, 0, device.width, device.height};
    return Status(handle);
}

dvpStatus dvpSetRoi(dvpHandle handle, dvpRegion region) {
    // The log entry holds width and height, not the offset.
    Devices().log(int(handle), "dvpSetRoi", region.w, region.h);
    return Status(handle);
}

dvpStatus dvpRegisterEventCallback(dvpHandle handle, dvpEventCallback callback, int event,
                                   void* context) {
    Devices().log(int(handle), "dvpRegisterEventCallback", event);
    // The lambda copies callback, event and context because it runs after this function has
    // returned. The context must stay valid until dvpClose removes the lambda.
    Devices().bus().setLinkCallback(Devices().serial(int(handle)), [=](bool present) {
        // Only the loss of the device is reported; its return raises no event.
        if (!present) {
            callback(handle, event, context, 0);
        }
    });
    return Status(handle);
}

dvpStatus dvpRegisterStreamCallback(dvpHandle handle, dvpStreamCallback callback, int event,
                                    void* context) {
    Devices().log(int(handle), "dvpRegisterStreamCallback", event);
    Devices().bus().setCallback(
        Devices().serial(int(handle)),
        [=](const uchar* data, int length, int width, int height, int bytesPerPixel) {
            // One byte per pixel is announced as mono, any other depth as BGR24. The frame record
            // lives on the stack, so the callback must not keep its address.
            dvpFrame frame{bytesPerPixel == 1 ? DVP_FORMAT_MONO : DVP_FORMAT_BGR24, width, height,
                           unsigned(length)};
            // The cast only fits the callback's signature, which takes a non-const pointer.
            callback(handle, event, context, &frame, const_cast<uchar*>(data));
        });
    return Status(handle);
}

dvpStatus dvpLoadDefault(dvpHandle handle) {
    Devices().log(int(handle), "dvpLoadDefault");
    // Storing an invalid value brings the getters back to their fallbacks: exposure 10000, gain 1,
    // sharpness and contrast 0, gamma 100. Other stored settings, such as trigger and target
    // format, stay as they are.
    for (const char* key : {"dvpSetExposure", "dvpSetAnalogGain", "dvpSetSharpness",
                            "dvpSetContrast", "dvpSetGamma"}) {
        Store(handle, key, QVariant());
    }
    return Status(handle);
}
}
