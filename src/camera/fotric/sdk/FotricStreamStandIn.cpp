// Stand-in for the Fotric stream library: the stream at (host, port) is the stand-in bus device
// of "fotriccamera_IID" with that address and property "streamPort" (or whose serial is the
// host). Grey bus frames arrive as raw values grey x 16.
#include <QMutex>
#include <cstring>
#include <vector>

#include "camera/CameraTypes.h"
#include "camera/fotric/sdk/FotricStreamSdk.h"
#include "camera/sdk/StandInHandles.h"

namespace {

StandInHandles& Streams() {
    static StandInHandles handles(kFotricCameraId);
    return handles;
}

// The handle is the integer id from StandInHandles widened to pointer size, not a real address.
int Id(streamsdk_handle handle) {
    return int(reinterpret_cast<quintptr>(handle));
}

}  // namespace

extern "C" {

// Takes the first present device whose address and streamPort both match, or whose serial equals
// the given address. With no match it returns -1 and leaves *handle untouched.
int streamsdk_create_stream(const char* address, int port, streamsdk_handle* handle) {
    QByteArray serial;
    for (const StandInBus::Device& device : Streams().bus().presentDevices()) {
        if ((device.address == address &&
             device.properties.value(QStringLiteral("streamPort")).toInt() == port) ||
            device.serial == address) {
            serial = device.serial;
            break;
        }
    }
    if (serial.isEmpty()) {
        return -1;
    }
    *handle = reinterpret_cast<streamsdk_handle>(quintptr(Streams().open(serial)));
    Streams().log(Id(*handle), "streamsdk_create_stream", port);
    return 0;
}

int streamsdk_start_stream(streamsdk_handle handle, const char* path, int maxPacketSize,
                           streamsdk_frame_callback callback, void* user) {
    Streams().log(Id(handle), "streamsdk_start_stream", path, maxPacketSize);
    const QByteArray serial = Streams().serial(Id(handle));
    // The callback is set before startStream(), so the first frame already has a receiver. path
    // and maxPacketSize are only logged.
    Streams().bus().setCallback(serial, [=](const uchar* data, int length, int width, int height,
                                            int bytesPerPixel) {
        if (bytesPerPixel == 2) {
            callback(0, reinterpret_cast<const unsigned short*>(data), width, height, length, user);
            return;
        }
        // Later frames on the same thread reuse this buffer, so the receiver must copy what it
        // wants to keep before it returns.
        thread_local std::vector<unsigned short> raw;
        // The smaller count keeps the loop inside both the data and the image. A full 640 x 480
        // grey frame gives 307200 values, reported as 614400 bytes; grey 255 becomes 4080.
        const int count = qMin(length, width * height);
        raw.resize(size_t(count));
        for (int k = 0; k < count; ++k) {
            raw[size_t(k)] = static_cast<unsigned short>(data[k] * 16);
        }
        callback(0, raw.data(), width, height, count * 2, user);
    });
    Streams().bus().startStream(serial);
    return Streams().present(Id(handle)) ? 0 : -1;
}

int streamsdk_stop_h264_decoder(streamsdk_handle) {
    return 0;
}

int streamsdk_destroy_h264_decoder(streamsdk_handle) {
    return 0;
}

int streamsdk_stop_stream(streamsdk_handle handle) {
    Streams().log(Id(handle), "streamsdk_stop_stream");
    const QByteArray serial = Streams().serial(Id(handle));
    Streams().bus().stopStream(serial);
    // Cleared after the stop; this also drops the captured user pointer.
    Streams().bus().setCallback(serial, {});
    return 0;
}

int streamsdk_destroy_stream(streamsdk_handle handle) {
    Streams().close(Id(handle));
    return 0;
}
}
