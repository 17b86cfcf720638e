// Stand-in for the Hikvision network and player libraries: devices of the stand-in bus under
// "hikircamera_IID", each at its address "192.168.<n>.64" (the local address "192.168.<n>.10" is
// reported for it). Device properties: "user" (default admin) and "password" (default: any) the
// login needs, "channels" (1 or 2), "resolutionCode" (default 16),
// "t<rule id>" the rule's three readings (a list of reals; no entry = the reading fails).
// The live stream carries the bus frames as an 8-byte size head and planar YUV 4:2:0, which
// the stand-in player hands on as the decoded picture.
#include <QHash>
#include <QMutex>
#include <cstring>
#include <vector>

#include "camera/CameraTypes.h"
#include "camera/hikthermal/sdk/HikThermalSdk.h"
#include "camera/sdk/StandInHandles.h"

namespace {

// A function-local static is built on first use, so every entry point shares one handle table and
// start-up order between source files does not matter.
StandInHandles& Devices() {
    static StandInHandles handles(kHikIRCameraId);
    return handles;
}

// Kept per thread: a failure must be read with NET_DVR_GetLastError on the thread that made the
// call. Successful calls do not reset it.
thread_local unsigned g_lastError = 0;

// Returns 0 so that a caller can record the error and report failure in one statement.
BOOL Fail(unsigned error) {
    g_lastError = error;
    return 0;
}

BOOL Status(int userId) {
    return Devices().present(userId) ? 1 : Fail(7);  // 7: network failure
}

// The fallback applies only when the property is not set. A set value that is not a number becomes
// 0 through toInt.
int Property(int userId, const char* key, int fallback) {
    const QVariant value =
        Devices().bus().property(Devices().serial(userId), QString::fromLatin1(key));
    return value.isValid() ? value.toInt() : fallback;
}

// The user id is kept so that NET_DVR_StopRealPlay, which gets only the play handle, can find the
// device again.
struct Play {
    int userId = 0;
    REALDATACALLBACK callback = nullptr;
    void* user = nullptr;
};
struct Port {
    DISPLAYCBFUN callback = nullptr;
    void* user = nullptr;
};
// Guards both tables and both counters. It is not recursive, so it is released before a callback
// runs: a stream callback may feed PlayM4_InputData, which takes the same lock.
QMutex g_lock;
QHash<int, Play> g_plays;
QHash<int, Port> g_ports;
// Both counters are incremented before use, so the first handle is 1, and a released number is not
// handed out again.
int g_nextPlay = 0;
int g_nextPort = 0;

}  // namespace

extern "C" {

BOOL NET_DVR_Init() {
    return 1;
}

BOOL NET_DVR_Cleanup() {
    return 1;
}

// Reports one local address for each subnet that has a present device, at most 16, which is the
// size of the caller's array.
BOOL NET_DVR_GetLocalIP(char addresses[16][16], unsigned int* count, BOOL* bind) {
    *count = 0;
    *bind = 0;
    for (const StandInBus::Device& device : Devices().bus().presentDevices()) {
        const QList<QByteArray> parts = device.address.split('.');
        if (parts.size() != 4 || *count >= 16) {
            continue;
        }
        const QByteArray local = "192.168." + parts[2] + ".10";
        bool seen = false;
        for (unsigned k = 0; k < *count; ++k) {
            seen = seen || local == addresses[k];
        }
        if (!seen) {
            // Clearing all 16 bytes and copying at most 15 keeps the text terminated.
            std::memset(addresses[*count], 0, 16);
            std::memcpy(addresses[*count], local.constData(), size_t(qMin(15, int(local.size()))));
            ++*count;
        }
    }
    return 1;
}

// Binding, timeouts and reconnection have no counterpart on the bus, so this call and the next two
// accept any values without effect.
BOOL NET_DVR_SetValidIP(unsigned int, BOOL) {
    return 1;
}

BOOL NET_DVR_SetConnectTime(unsigned int, unsigned int) {
    return 1;
}

BOOL NET_DVR_SetReconnect(unsigned int, BOOL) {
    return 1;
}

// Returns a user id for the first present device that matches address, port 8000, user and
// password and is not set to fail on opening. Any mismatch ends the same way, with -1 and error 7.
int NET_DVR_Login_V40(NET_DVR_USER_LOGIN_INFO* login, NET_DVR_DEVICEINFO_V40* device) {
    for (const StandInBus::Device& candidate : Devices().bus().presentDevices()) {
        const QVariant user = Devices().bus().property(candidate.serial, QStringLiteral("user"));
        const QVariant password =
            Devices().bus().property(candidate.serial, QStringLiteral("password"));
        const QByteArray wantedUser =
            user.isValid() ? user.toString().toLatin1() : QByteArray("admin");
        const bool userOk = wantedUser == QByteArray(login->userName);
        const bool passwordOk =
            !password.isValid() || password.toString().toLatin1() == login->password;
        if (candidate.address == login->deviceAddress && !candidate.openFails && userOk &&
            passwordOk && login->port == 8000) {
            // The record holds 48 bytes, so 47 are copied at most and the last stays zero as
            // terminator.
            std::memset(device->serialNumber, 0, sizeof device->serialNumber);
            std::memcpy(device->serialNumber, candidate.serial.constData(),
                        size_t(qMin(47, int(candidate.serial.size()))));
            const int userId = Devices().open(candidate.serial);
            Devices().log(userId, "NET_DVR_Login_V40");
            return userId;
        }
    }
    g_lastError = 7;
    return -1;
}

BOOL NET_DVR_Logout(int userId) {
    Devices().log(userId, "NET_DVR_Logout");
    Devices().close(userId);
    return 1;
}

unsigned int NET_DVR_GetLastError() {
    return g_lastError;
}

// Clears the whole output first, so a command without a branch of its own succeeds with an
// all-zero record.
BOOL NET_DVR_GetDVRConfig(int userId, unsigned int command, int channel, void* out,
                          unsigned int outSize, unsigned int* returned) {
    if (!Status(userId)) {
        return 0;
    }
    auto* bytes = static_cast<uchar*>(out);
    std::memset(out, 0, outSize);
    *returned = outSize;
    // The size check keeps the write at byte 124 inside the caller's buffer.
    if (command == NET_DVR_GET_DEVICECFG && outSize >= kDeviceConfigBytes) {
        bytes[kDeviceChannelCountOffset] = uchar(Property(userId, "channels", 1));
        return 1;
    }
    // For this command the channel argument carries the rule id: rule 2 reads the properties "t2"
    // and "rule2".
    if (command == NET_DVR_GET_REALTIME_THERMOMETRY && outSize >= kRealtimeTemperatureBytes) {
        const QVariantList readings =
            Devices()
                .bus()
                .property(Devices().serial(userId), QStringLiteral("t%1").arg(channel))
                .toList();
        const QVariant rule = Devices().bus().property(Devices().serial(userId),
                                                       QStringLiteral("rule%1").arg(channel));
        // Readings alone are not enough. The "rule" property must exist too, and
        // NET_DVR_SetSTDConfig writes it when a preset enables that rule, so a rule has to be
        // configured before it can be read.
        if (readings.size() != 3 || !rule.isValid()) {
            return Fail(23);  // no such rule
        }
        // The three readings go to bytes 0, 4 and 8 as floats, and the rest of the record stays
        // zero. memcpy avoids any demand on the alignment of the buffer.
        for (int k = 0; k < 3; ++k) {
            const float value = readings[k].toFloat();
            std::memcpy(bytes + 4 * k, &value, 4);
        }
        return 1;
    }
    return 1;
}

// The call is logged before the presence check, so attempts on an absent device are logged as
// well. The data itself is not kept, and a later NET_DVR_GetDVRConfig does not reflect it.
BOOL NET_DVR_SetDVRConfig(int userId, unsigned int command, int channel, const void*,
                          unsigned int inSize) {
    Devices().log(userId, "NET_DVR_SetDVRConfig", command, channel, inSize);
    return Status(userId);
}

BOOL NET_DVR_GetDeviceConfig(int userId, unsigned int command, unsigned int, const void*,
                             unsigned int, void*, void* out, unsigned int outSize) {
    if (!Status(userId)) {
        return 0;
    }
    std::memset(out, 0, outSize);
    if (command == NET_DVR_GET_COMPRESSCFG && outSize >= kCompressionBytes) {
        const int code = Property(userId, "resolutionCode", 16);
        auto* bytes = static_cast<uchar*>(out);
        // A code up to 254 fits the single byte at offset 9. From 255 on it is written as a 32-bit
        // value at offset 36 and byte 9 stays zero, so a reader has to consider both places.
        if (code >= 255) {
            std::memcpy(bytes + 36, &code, 4);
        } else {
            bytes[9] = uchar(code);
        }
    }
    return 1;
}

BOOL NET_DVR_GetSTDConfig(int userId, unsigned int command, NET_DVR_STD_CONFIG* config) {
    if (!Status(userId)) {
        return 0;
    }
    std::memset(config->out, 0, size_t(config->outSize));
    if (command == NET_DVR_GET_THERMOMETRY_PRESETINFO) {
        const QByteArray stored = Devices()
                                      .bus()
                                      .property(Devices().serial(userId), QStringLiteral("preset"))
                                      .toByteArray();
        // Copies no more than either side holds. A shorter stored preset leaves a zero tail, and
        // with none stored the whole record reads as zero, which means no rule is enabled.
        std::memcpy(config->out, stored.constData(),
                    size_t(qMin(int(stored.size()), config->outSize)));
    }
    return 1;
}

BOOL NET_DVR_SetSTDConfig(int userId, unsigned int command, NET_DVR_STD_CONFIG* config) {
    Devices().log(userId, "NET_DVR_SetSTDConfig", command, config->inSize);
    if (!Status(userId)) {
        return 0;
    }
    const QByteArray serial = Devices().serial(userId);
    // A deep copy, since the properties set below must outlive the caller's buffer.
    const QByteArray in(static_cast<const char*>(config->in), config->inSize);
    if (command == NET_DVR_SET_THERMOMETRY_BASICPARAM) {
        Devices().bus().setProperty(serial, QStringLiteral("basic"), in);
    }
    if (command == NET_DVR_SET_THERMOMETRY_PRESETINFO && config->inSize >= kPresetBytes) {
        Devices().bus().setProperty(serial, QStringLiteral("preset"), in);
        for (int k = 0; k < kPresetRules; ++k) {
            // Rule 3 is k = 2 and starts at byte 8 + 2 * 204 = 416. The last entry ends at 8 + 40
            // * 204 = 8168, which is why the size was checked first.
            const char* entry = in.constData() + kPresetHeadBytes + k * kPresetRuleBytes;
            const int id = uchar(entry[kRuleId]);
            // An entry counts only when it is enabled and its id matches its position. Otherwise
            // an invalid QVariant is written, which is what the temperature query tests for before
            // it fails with error 23.
            Devices().bus().setProperty(serial, QStringLiteral("rule%1").arg(k + 1),
                                        entry[kRuleEnabled] && id == k + 1
                                            ? QVariant(QByteArray(entry, kPresetRuleBytes))
                                            : QVariant());
        }
    }
    return 1;
}

// Calls back once with the stream head before it returns, on the caller's thread, so the callback
// must be ready before the caller knows the play handle. Pictures follow through the bus.
int NET_DVR_RealPlay_V40(int userId, const NET_DVR_PREVIEWINFO* preview, REALDATACALLBACK callback,
                         void* user) {
    Devices().log(userId, "NET_DVR_RealPlay_V40", preview->channel);
    if (!Status(userId)) {
        return -1;
    }
    int playHandle;
    {
        QMutexLocker locker(&g_lock);
        playHandle = ++g_nextPlay;
        g_plays.insert(playHandle, Play{userId, callback, user});
    }
    unsigned char header[40] = {'I', 'M', 'K', 'H'};
    callback(playHandle, NET_DVR_SYSHEAD, header, sizeof header, user);
    const QByteArray serial = Devices().serial(userId);
    // The handler runs after this function has returned, so it captures the handle, callback and
    // user pointer by value. It is installed before the stream starts so that no early picture is
    // missed.
    Devices().bus().setCallback(
        serial, [=](const uchar* data, int length, int width, int height, int bytesPerPixel) {
            // Luma from the picture (as far as it arrived), neutral chroma.
            thread_local std::vector<uchar> packet;
            const int lumaBytes = width * height;
            const int arrived = bytesPerPixel == 1 ? qMin(length, lumaBytes) : 0;
            // For 640 x 480, luma is 307200 bytes and the two chroma planes add 2 * 320 * 240 =
            // 153600, which makes 460800 and a packet of 460808 with the size head.
            const int full = lumaBytes + 2 * ((width / 2) * (height / 2));
            // A picture cut short is passed on short and without chroma: 100000 luma bytes give a
            // packet of 100008. Pictures with more than one byte per pixel count as nothing
            // arrived.
            const int size = arrived < lumaBytes ? arrived : full;
            packet.assign(size_t(8 + size), 128);
            std::memcpy(packet.data(), &width, 4);
            std::memcpy(packet.data() + 4, &height, 4);
            std::memcpy(packet.data() + 8, data, size_t(arrived));
            callback(playHandle, NET_DVR_STREAMDATA, packet.data(), unsigned(packet.size()), user);
        });
    Devices().bus().startStream(serial);
    return playHandle;
}

// Taking the entry out under the lock makes a second stop with the same handle return 0 without
// touching the bus.
BOOL NET_DVR_StopRealPlay(int playHandle) {
    Play play;
    {
        QMutexLocker locker(&g_lock);
        if (!g_plays.contains(playHandle)) {
            return 0;
        }
        play = g_plays.take(playHandle);
    }
    Devices().log(play.userId, "NET_DVR_StopRealPlay");
    const QByteArray serial = Devices().serial(play.userId);
    // The stream is stopped before its handler is removed.
    Devices().bus().stopStream(serial);
    Devices().bus().setCallback(serial, {});
    return 1;
}

BOOL NET_DVR_FocusOnePush(int userId, int channel) {
    Devices().log(userId, "NET_DVR_FocusOnePush", channel);
    return Status(userId);
}

BOOL NET_DVR_SetLogToFile(unsigned int, const char*, BOOL) {
    return 1;
}

BOOL NET_DVR_SetLogPrint(BOOL) {
    return 1;
}

// Registers the port at once with no callback, so PlayM4_Play and PlayM4_InputData already accept
// it.
BOOL PlayM4_GetPort(int* port) {
    QMutexLocker locker(&g_lock);
    *port = ++g_nextPort;
    g_ports.insert(*port, Port());
    return 1;
}

BOOL PlayM4_SetStreamOpenMode(int, unsigned int) {
    return 1;
}

BOOL PlayM4_OpenStream(int, unsigned char*, unsigned int, unsigned int) {
    return 1;
}

BOOL PlayM4_SetDisplayCallBackEx(int port, DISPLAYCBFUN callback, void* user) {
    QMutexLocker locker(&g_lock);
    g_ports[port] = Port{callback, user};
    return 1;
}

BOOL PlayM4_SetDisplayBuf(int, unsigned int) {
    return 1;
}

BOOL PlayM4_Play(int port, void*) {
    QMutexLocker locker(&g_lock);
    return g_ports.contains(port) ? 1 : 0;
}

// Hands the picture on at once, on the calling thread. A packet of exactly 8 bytes is accepted and
// gives a picture of size 0, so the display callback must check the size against width and height.
BOOL PlayM4_InputData(int port, unsigned char* buffer, unsigned int size) {
    Port target;
    {
        QMutexLocker locker(&g_lock);
        if (!g_ports.contains(port) || size < 8) {
            return 0;
        }
        // Copies the target so that the callback can run without the lock.
        target = g_ports.value(port);
    }
    int width = 0;
    int height = 0;
    std::memcpy(&width, buffer, 4);
    std::memcpy(&height, buffer + 4, 4);
    // The picture is not copied: the buffer points just past the size head in the caller's packet,
    // so a callback that needs it later must copy it.
    DISPLAY_INFO info{port,       reinterpret_cast<char*>(buffer + 8), int(size - 8), width, height,
                      target.user};
    if (target.callback) {
        target.callback(&info);
    }
    return 1;
}

unsigned int PlayM4_GetLastError(int) {
    return 0;
}

BOOL PlayM4_Stop(int) {
    return 1;
}

BOOL PlayM4_CloseStream(int) {
    return 1;
}

// Once the port is removed, PlayM4_InputData returns 0 for it.
BOOL PlayM4_FreePort(int port) {
    QMutexLocker locker(&g_lock);
    g_ports.remove(port);
    return 1;
}
}
