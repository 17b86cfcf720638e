#pragma once

#include <QMetaType>
#include <QString>
#include <cstring>

// Kind of a camera: bit 1 set = thermal (temperature-measuring), 0 = simulated.
enum CAMERA_TYPE { kCameraSimulated = 0, kCameraVisible = 1, kCameraThermal = 2 };
Q_DECLARE_METATYPE(CAMERA_TYPE)

inline bool IsThermalCamera(CAMERA_TYPE type) {
    return (static_cast<int>(type) & 2) != 0;
}
inline bool IsSimulatedCamera(CAMERA_TYPE type) {
    return type == kCameraSimulated;
}

// Registers CAMERA_TYPE with the meta-type system under that name. Harmless when called again.
void RegisterCameraMetaTypes();

// Family identifiers (CameraDeviceInfo::typeId, CameraInterface::typeId).
inline const char* const kMindCameraId = "mindcamera_IID";
inline const char* const kHikCameraId = "hikcamera_IID";
inline const char* const kDo3thinkCameraId = "do3thinkcamera_IID";
inline const char* const kHikIRCameraId = "hikircamera_IID";
inline const char* const kFotricCameraId = "fotriccamera_IID";
inline const char* const kSimulatedCameraId = "simulatecamera_IID";

// One discovered device, produced by enumerate() and consumed by createFor().
struct CameraDeviceInfo {
    static constexpr int kSerialBytes = 64;
    static constexpr int kAddressBytes = 129;

    int index = -1;     // position in its own driver's enumeration result
    int sequence = -1;  // Hikvision thermal only: numbers all such devices found, from 0
    QString typeId;     // family identifier; selects the driver in the registry
    char serial[kSerialBytes] = {};    // NUL-terminated serial number as the SDK reports it
    char address[kAddressBytes] = {};  // network address (Hikvision thermal), else empty
    QString label;                     // Hikvision thermal only: "IRCamera" or "RGBCamera"

    QString serialText() const { return QString::fromLatin1(serial); }
    // Copies at most 63 bytes and always terminates.
    void setSerial(const QByteArray& text) { CopyText(serial, kSerialBytes, text); }
    void setAddress(const QByteArray& text) { CopyText(address, kAddressBytes, text); }

    // True when the serial equals the text byte for byte up to and including the terminating NUL.
    bool serialEquals(const QByteArray& text) const {
        return std::strncmp(serial, text.constData(), kSerialBytes) == 0 &&
               text.size() < kSerialBytes;
    }

  private:
    static void CopyText(char* dst, int capacity, const QByteArray& text) {
        const int n = qMin(text.size(), capacity - 1);
        std::memset(dst, 0, capacity);
        std::memcpy(dst, text.constData(), n);
    }
};

// Frame length in bytes: width x height, 4 bytes per pixel (blue, green, red, unused) with colour.
inline int FrameLength(int width, int height, bool colour) {
    return width * height * (colour ? 4 : 1);
}
