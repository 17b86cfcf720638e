/*
 * Logs in to network cameras, decodes their live stream into frames and measures temperatures in
 * configured regions. open must succeed before startGrab, since it picks the channel, sizes the
 * buffers and creates the worker. Stream bytes then pass through OnStream to the player, OnDecoded
 * copies each accepted picture into m_decoded under m_decodedLock, and the worker runs
 * convertDecoded to deliver it. Separately, setDetectionContext writes regions to the device as
 * numbered rules and remembers how to read each one, which queryTemperature relies on. stopGrab
 * ends the stream; close also ends the worker and the login.
 */
#include "camera/hikthermal/HikThermalCamera.h"

#include <QJsonObject>
#include <QStringList>
#include <QtDebug>
#include <cstring>

#include "app/DeploySettings.h"
#include "roi/CameraRegionTable.h"
#include "roi/RoiRect.h"

namespace {

struct FrameSize {
    int code, width, height;
};
constexpr FrameSize kFrameSizes[] = {
    {1, 352, 288},  {3, 704, 576},   {12, 384, 288},  {16, 640, 480}, {17, 1600, 1200},
    {18, 800, 600}, {19, 1280, 720}, {20, 1280, 960}, {76, 640, 512}, {98, 2688, 1520}};

// memcpy allows offsets that are not aligned for T. Name T explicitly, because its size decides
// how many bytes are overwritten: Put<quint16> changes two, Put<qint32> four. The caller must keep
// offset + sizeof(T) inside the block.
template <typename T>
void Put(uchar* bytes, int offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

template <typename T>
T Get(const uchar* bytes, int offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// "host" or "host:port" from the deployment settings.
int Login(const QByteArray& address, NET_DVR_DEVICEINFO_V40* device) {
    const QList<QByteArray> parts = address.split(':');
    bool portGiven = false;
    const int port = parts.size() == 2 ? parts[1].toInt(&portGiven) : 0;
    const QByteArray user =
        DeploySettings::Value(QStringLiteral("hikthermal/user"), QStringLiteral("admin"))
            .toString()
            .toLatin1();
    const QByteArray password =
        DeploySettings::Value(QStringLiteral("hikthermal/password")).toString().toLatin1();
    NET_DVR_USER_LOGIN_INFO login = {};
    // The structure starts zeroed and at most size - 1 bytes are copied, so the three text fields
    // stay terminated; longer texts are cut.
    std::strncpy(login.deviceAddress, parts.value(0).constData(), sizeof login.deviceAddress - 1);
    // "cam:8001" gives port 8001, while "cam", "cam:0" and "cam:abc" fall back to kPort. An
    // address with more than one colon also gets kPort, because only exactly two parts are
    // searched for a port.
    login.port = portGiven && port > 0 && port < 65536 ? port : HikThermalCamera::kPort;
    std::strncpy(login.userName, user.constData(), sizeof login.userName - 1);
    std::strncpy(login.password, password.constData(), sizeof login.password - 1);
    // Zero selects a blocking login, so the return value is already the user id, or negative on
    // failure.
    login.useAsynLogin = 0;
    return NET_DVR_Login_V40(&login, device);
}

int ChannelCount(int userId) {
    // Starts zeroed, so a query that writes nothing yields 0. Callers test only for 2 and then
    // treat the device as having one channel.
    uchar config[kDeviceConfigBytes] = {};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(userId, NET_DVR_GET_DEVICECFG, 1, config, sizeof config, &returned);
    return config[kDeviceChannelCountOffset];
}

}  // namespace

// Leaves width and height untouched when the code is unknown, so the caller has to supply a
// fallback, as open does. Code 19, for example, gives 1280 x 720.
bool HikThermalCamera::FrameSizeOf(int code, int* width, int* height) {
    for (const FrameSize& size : kFrameSizes) {
        if (size.code == code) {
            *width = size.width;
            *height = size.height;
            return true;
        }
    }
    return false;
}

HikThermalCamera::~HikThermalCamera() {
    stopGrab();
    // The id is negative before open, after a failed login and after close, so the logout runs
    // only for a live login.
    if (m_userId >= 0) {
        close();
    }
}

QStringList HikThermalCamera::ConfiguredAddresses() {
    const QVariant value = DeploySettings::Value(QStringLiteral("hikthermal/addresses"));
    // The setting may hold a list or one comma-separated string; both end up as the same trimmed
    // list.
    QStringList addresses = value.type() == QVariant::StringList
                                ? value.toStringList()
                                : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& address : addresses) {
        address = address.trimmed();
    }
    // Has to follow the trimming: in "a, ,b" the middle entry is a space, which SkipEmptyParts
    // keeps and only trimming makes empty.
    addresses.removeAll(QString());
    return addresses;
}

QList<CameraDeviceInfo> HikThermalCamera::enumerate() {
    QList<CameraDeviceInfo> records;
    // Only the cameras the plant named are contacted.
    const QStringList addresses = ConfiguredAddresses();
    // Returns before NET_DVR_Init, so without configured addresses the library is not even
    // initialised.
    if (addresses.isEmpty()) {
        return records;
    }
    NET_DVR_Init();
    for (const QString& text : addresses) {
        const QByteArray address = text.toLatin1();
        NET_DVR_DEVICEINFO_V40 device = {};
        const int userId = Login(address, &device);
        // One camera that cannot be reached is logged and skipped; the remaining addresses are
        // still tried.
        if (userId < 0) {
            qWarning().noquote() << "thermal camera" << text
                                 << "login failed, error code:" << NET_DVR_GetLastError();
            continue;
        }
        CameraDeviceInfo info;
        // The size before the append is the index the record will get.
        info.sequence = records.size();
        info.typeId = QString::fromLatin1(kHikIRCameraId);
        info.setSerial(QByteArray(device.serialNumber,
                                  int(qstrnlen(device.serialNumber, sizeof device.serialNumber))));
        info.setAddress(address);
        info.label = QStringLiteral("IRCamera");
        records.append(info);
        // A two-channel device is listed twice with the same serial and address. Only the label
        // and sequence differ, and open compares the label with "RGBCamera" to choose the channel,
        // so the two texts must stay equal.
        if (ChannelCount(userId) == 2) {
            info.sequence = records.size();
            info.label = QStringLiteral("RGBCamera");
            records.append(info);
        }
        // This login served only to identify the device; open logs in again.
        NET_DVR_Logout(userId);
    }
    // With cameras found, the library stays initialised, because open does not call NET_DVR_Init
    // itself.
    if (records.isEmpty()) {
        NET_DVR_Cleanup();
    }
    NET_DVR_SetLogToFile(0, "./sdkLog1", 0);
    NET_DVR_SetLogPrint(0);
    return records;
}

// Only the record is copied here. The device is not contacted until open, which logs in at the
// record's address.
std::unique_ptr<CameraInterface> HikThermalCamera::createFor(const CameraDeviceInfo& info) {
    auto camera = std::make_unique<HikThermalCamera>();
    camera->m_info = info;
    return camera;
}

bool HikThermalCamera::open() {
    NET_DVR_SetConnectTime(2000, 1);
    // Lets the library restore a lost connection by itself, trying every 10000 ms. This is why
    // reconnect only checks for new pictures and does not log in.
    NET_DVR_SetReconnect(10000, 1);
    NET_DVR_DEVICEINFO_V40 device = {};
    m_userId = Login(QByteArray(m_info.address), &device);
    if (m_userId < 0) {
        qWarning().noquote()
            << QStringLiteral("Login DVR failed ... LastError[%1]").arg(NET_DVR_GetLastError());
        return false;
    }
    // On two-channel devices the visible picture is channel 1 and the thermal one channel 2.
    // Others keep the member defaults, channel 1 and thermal.
    if (ChannelCount(m_userId) == 2) {
        const bool visible = m_info.label == QLatin1String("RGBCamera");
        m_channel = visible ? 1 : 2;
        m_kind = visible ? kCameraVisible : kCameraThermal;
    }
    // The whole block is read, one field changed and the block written back, so the other settings
    // keep the values the device reported.
    std::vector<uchar> frontEnd(kFrontEndBytes, 0);
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(m_userId, NET_DVR_GET_FRONTEND_PARAM, m_channel, frontEnd.data(),
                         kFrontEndBytes, &returned);
    Put<qint32>(frontEnd.data(), 28, 0);
    NET_DVR_SetDVRConfig(m_userId, NET_DVR_SET_FRONTEND_PARAM, m_channel, frontEnd.data(),
                         kFrontEndBytes);

    uchar condition[kCompressionConditionBytes] = {};
    // The block begins with its own size, followed by the channel.
    Put<qint32>(condition, 0, kCompressionConditionBytes);
    Put<qint32>(condition, 4, m_channel);
    uchar compression[kCompressionBytes] = {};
    qint32 status = 0;
    NET_DVR_GetDeviceConfig(m_userId, NET_DVR_GET_COMPRESSCFG, 1, condition, sizeof condition,
                            &status, compression, sizeof compression);
    // The single byte at offset 9 cannot hold codes above 255, so a 32-bit field takes over from
    // 255 upward. With 0 in the wide field and 76 in the byte, the code is 76 and the size 640 x
    // 512.
    const qint32 wide = Get<qint32>(compression, 36);
    const int code = wide >= 255 ? wide : compression[9];
    if (!FrameSizeOf(code, &m_width, &m_height)) {
        m_width = 1920;
        m_height = 1080;
    }
    // Only created here; startGrab starts it. The lambda captures this, so the thread must have
    // ended before the object goes away, which close ensures by waiting.
    m_worker = std::make_unique<HikThermalStreamThread>([this] { convertDecoded(); });
    allocateFrames();
    {
        std::lock_guard<std::mutex> locker(m_decodedLock);
        // Four bytes per pixel leave ample room for a YUV 4:2:0 picture, which needs about one and
        // a half. The size must be settled by now, since OnDecoded checks against it.
        m_decoded.assign(size_t(m_width) * m_height * 4, 0);
        m_decodedReady = false;
    }
    m_connected = true;
    if (m_kind == kCameraThermal) {
        setUpThermometry();
    }
    return true;
}

// Reads the current block, edits it and writes it back. With setAll a fixed set of fields is
// rewritten, as done once from open; without it only the contrast byte changes, so setContrast
// leaves the other settings as they were read.
void HikThermalCamera::storeBasicParameters(bool setAll) {
    std::vector<uchar> basic(kBasicParamBytes, 0);
    std::vector<char> status(8192, 0);
    qint32 channel = m_channel;
    NET_DVR_STD_CONFIG config = {
        &channel, 4, nullptr, 0, basic.data(), kBasicParamBytes, status.data(), int(status.size())};
    if (NET_DVR_GetSTDConfig(m_userId, NET_DVR_GET_THERMOMETRY_BASICPARAM, &config)) {
        qInfo() << "测温基本参数配置 get is successful!";
    } else {
        qWarning().noquote() << QStringLiteral("测温基本参数配置 get failed, error code: %1")
                                    .arg(NET_DVR_GetLastError());
    }
    uchar* b = basic.data();
    if (setAll) {
        Put<quint16>(b, 4, 1);
        b[8] = 0;
        b[11] = 0;
        Put<float>(b, 12, 0.2f);
        b[16] = 2;
        Put<qint32>(b, 40, 28);
        b[49] = 1;
        Put<quint16>(b, 50, 1);
        Put<float>(b, 52, 26.0f);
        b[72] = b[73] = b[74] = b[75] = 1;
        b[84] = 255;
    }
    // Clamped only for the device: a level of 5 is written as 2 and -1 as 0, while m_contrastLevel
    // keeps the given value.
    b[7] = uchar(qBound(0, m_contrastLevel, 2));
    NET_DVR_STD_CONFIG store = {
        &channel, 4, b, kBasicParamBytes, nullptr, 0, status.data(), int(status.size())};
    if (NET_DVR_SetSTDConfig(m_userId, NET_DVR_SET_THERMOMETRY_BASICPARAM, &store)) {
        qInfo() << "测温基本参数配置set is successful!";
    } else {
        qWarning().noquote() << QStringLiteral("测温基本参数配置set failed, error code: %1")
                                    .arg(NET_DVR_GetLastError());
    }
}

// No step here aborts the sequence, so a device that refuses a setting still opens, and the
// remaining settings are still sent.
void HikThermalCamera::setUpThermometry() {
    uchar mode[kThermometryModeBytes] = {};
    Put<qint32>(mode, 0, kThermometryModeBytes);
    mode[4] = 1;
    qint32 channel = m_channel;
    std::vector<char> status(8192, 0);
    NET_DVR_STD_CONFIG config = {&channel, 4, mode,          kThermometryModeBytes,
                                 nullptr,  0, status.data(), int(status.size())};
    if (!NET_DVR_SetSTDConfig(m_userId, NET_DVR_SET_THERMOMETRY_MODE, &config)) {
        qWarning() << "测温基本参数配置set failed, error code:" << NET_DVR_GetLastError();
    }
    storeBasicParameters(true);

    uchar record[kChannelRecordBytes] = {};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(m_userId, NET_DVR_GET_CHANNEL_RECORD, m_channel, record, sizeof record,
                         &returned);
    Put<quint16>(record, 4, 2);
    NET_DVR_SetDVRConfig(m_userId, NET_DVR_SET_CHANNEL_RECORD, m_channel, record, sizeof record);

    std::vector<uchar> picture(kPictureBytes, 0);
    NET_DVR_GetDVRConfig(m_userId, NET_DVR_GET_PICCFG, m_channel, picture.data(), kPictureBytes,
                         &returned);
    // Both fields are cleared within the block just read, which must therefore reach at least four
    // bytes past offset 7676.
    Put<qint32>(picture.data(), 104, 0);
    Put<qint32>(picture.data(), 7676, 0);
    NET_DVR_SetDVRConfig(m_userId, NET_DVR_SET_PICCFG, m_channel, picture.data(), kPictureBytes);
}

bool HikThermalCamera::startGrab() {
    // A second call while the preview runs changes nothing and reports success.
    if (m_playHandle >= 0) {
        return true;
    }
    // No worker means that open has not succeeded, or that close has run since.
    if (!m_worker) {
        return false;
    }
    const NET_DVR_PREVIEWINFO preview = {m_channel, 0, nullptr};
    // The library takes a plain function, so this travels as the user pointer and OnStream casts
    // it back.
    m_playHandle = NET_DVR_RealPlay_V40(m_userId, &preview, &HikThermalCamera::OnStream, this);
    if (m_playHandle < 0) {
        qWarning().noquote()
            << QStringLiteral("Login DVR failed ... LastError[%1]").arg(NET_DVR_GetLastError());
        return false;
    }
    // Set before the start, so the flag is already true when the thread's code first runs.
    m_worker->setRunning(true);
    m_worker->start(QThread::InheritPriority);
    return true;
}

void HikThermalCamera::OnStream(int, unsigned int type, unsigned char* buffer, unsigned int size,
                                void* user) {
    auto* self = static_cast<HikThermalCamera*>(user);
    // The stream header must come first, as it opens the player port. Stream data arriving while
    // m_port is still negative is ignored.
    if (type == NET_DVR_SYSHEAD && self->m_port < 0) {
        int port = -1;
        if (!PlayM4_GetPort(&port)) {
            return;
        }
        PlayM4_SetStreamOpenMode(port, STREAME_REALTIME);
        PlayM4_OpenStream(port, buffer, size, 46086480);
        PlayM4_SetDisplayCallBackEx(port, &HikThermalCamera::OnDecoded, self);
        PlayM4_SetDisplayBuf(port, 1);
        if (!PlayM4_Play(port, nullptr)) {
            qWarning() << "PlayM4_Play failed:" << PlayM4_GetLastError(port);
            return;
        }
        // Published last, once playing has begun, so OnStream never feeds data to a port that is
        // only half set up.
        self->m_port = port;
    } else if (type == NET_DVR_STREAMDATA && size > 0 && self->m_port >= 0) {
        // A full input buffer gets a pause of 2 ms, which gives the decoder time to drain it. The
        // packet is not submitted again.
        if (!PlayM4_InputData(self->m_port, buffer, size) &&
            PlayM4_GetLastError(self->m_port) == PLAYM4_BUF_OVER) {
            QThread::msleep(2);
        }
    }
}

// A picture of another size, or shorter than a whole YUV 4:2:0 picture, is refused: the decoded
// buffer is sized from the device's resolution code and is never written past its end.
void HikThermalCamera::OnDecoded(DISPLAY_INFO* info) {
    auto* self = static_cast<HikThermalCamera*>(info->user);
    if (!self) {
        return;
    }
    // One full luma plane and two chroma planes of half width and half height. For 640 x 512 this
    // is 327680 + 2 * 81920 = 491520 bytes.
    const qint64 needed = qint64(self->m_width) * self->m_height +
                          2 * qint64(self->m_width / 2) * (self->m_height / 2);
    if (!self->acceptFrame(info->width, info->height, 1, 1, info->size, needed)) {
        return;
    }
    std::lock_guard<std::mutex> locker(self->m_decodedLock);
    if (qint64(self->m_decoded.size()) < needed) {
        return;
    }
    std::memcpy(self->m_decoded.data(), info->buffer, size_t(needed));
    // Two flags with separate readers: m_decodedReady tells the worker to convert, m_haveDecoded
    // serves the connection checks. Either can be cleared without disturbing the other.
    self->m_decodedReady = true;
    self->m_haveDecoded = true;
}

void HikThermalCamera::convertDecoded() {
    // Held through conversion and delivery, so OnDecoded cannot overwrite the picture halfway; it
    // waits instead.
    std::lock_guard<std::mutex> locker(m_decodedLock);
    // Without a new picture the pass does nothing, so a picture is delivered only once.
    if (!m_decodedReady) {
        return;
    }
    const int w = m_width;
    const int h = m_height;
    const uchar* luma = m_decoded.data();
    // The planes lie back to back: luma, then the V plane, then the U plane. For 640 x 512 they
    // start at 0, 327680 and 409600. Swapping the two chroma pointers would exchange red and blue
    // tints.
    const uchar* first = luma + size_t(w) * h;
    const uchar* second = first + size_t(w / 2) * (h / 2);
    uchar* out = m_conversion.data();
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Each block of 2 x 2 pixels shares one chroma sample. With a width of 640, row 3 and
            // column 5 use sample 1 * 320 + 2 = 322.
            const int chroma = (r / 2) * (w / 2) + (c / 2);
            const double y = luma[r * w + c];
            // A chroma value of 128 is neutral: with both at 128 and a luma of 100, blue, green
            // and red are all 100. The clamps below are needed because strong chroma can push a
            // channel outside 0 to 255.
            const double v = first[chroma] - 128.0;
            const double u = second[chroma] - 128.0;
            const int b = qBound(0, int(y + 1.732446 * u), 255);
            const int g = qBound(0, int(y - 0.698001 * u - 0.703125 * v), 255);
            const int red = qBound(0, int(y + 1.370705 * v), 255);
            // Colour output takes four bytes per pixel in the order blue, green, red, zero; grey
            // output takes one, weighted from the clamped channels.
            if (m_colour) {
                uchar* p = out + 4 * (size_t(r) * w + c);
                p[0] = uchar(b);
                p[1] = uchar(g);
                p[2] = uchar(red);
                p[3] = 0;
            } else {
                out[size_t(r) * w + c] = uchar(int(0.587 * g + 0.299 * red + 0.114 * b));
            }
        }
    }
    deliver(out);
    m_decodedReady = false;
}

void HikThermalCamera::stopGrab() {
    if (m_playHandle < 0) {
        return;
    }
    // The preview is stopped before the player port is released, because it is the source of the
    // port's data.
    NET_DVR_StopRealPlay(m_playHandle);
    m_playHandle = -1;
    // Takes the port and marks it as gone in one step, so it is released only once. The player is
    // then stopped, its stream closed and the port freed, in reverse order of the set-up.
    const int port = m_port.exchange(-1);
    if (port >= 0) {
        PlayM4_Stop(port);
        PlayM4_CloseStream(port);
        PlayM4_FreePort(port);
    }
    if (m_worker) {
        // Only asks the thread to finish; close is what waits for it.
        m_worker->setRunning(false);
    }
}

void HikThermalCamera::close() {
    stopGrab();
    NET_DVR_Logout(m_userId);
    m_userId = -2;
    if (m_worker) {
        // Repeated here because stopGrab returns early when no preview is active. The wait has to
        // precede the reset: a QThread must not be destroyed while running, and this one calls
        // back into the camera.
        m_worker->setRunning(false);
        m_worker->wait();
        m_worker.reset();
    }
}

// The worker clears the decoded-ready flag every 30 ms, so the connection state asks whether
// pictures were decoded since the previous question instead.
bool HikThermalCamera::isConnected() {
    ++m_missCount;
    if (m_missCount >= 3) {
        m_haveDecoded = false;
        return false;
    }
    return m_haveDecoded.exchange(false);
}

bool HikThermalCamera::reconnect() {
    // Pictures decoded since the camera was declared lost mean the stream is back.
    const bool back = m_haveDecoded.exchange(false);
    if (back) {
        m_missCount = 0;
    }
    return back;
}

QJsonObject HikThermalCamera::autoAdjust(bool start) {
    if (start) {
        // Starts a single focusing run on the device. The returned object is empty in either case,
        // so callers learn nothing about the outcome.
        NET_DVR_FocusOnePush(m_userId, m_channel);
    }
    return QJsonObject();
}

void HikThermalCamera::setContrast(int level) {
    // Remembered even without a login; open then writes it to a thermal camera through
    // setUpThermometry.
    m_contrastLevel = level;
    if (m_kind == kCameraThermal && m_userId >= 0) {
        storeBasicParameters(false);
    }
}

void HikThermalCamera::attachView(QObject* view, quintptr windowHandle) {
    m_view = view;
    m_windowHandle = windowHandle;
}

void HikThermalCamera::setDetectionContext(const QVariant& context, int flag) {
    auto* table = context.value<CameraRegionTable*>();
    if (flag != 0 || !table || m_kind != kCameraThermal || m_userId < 0) {
        return;
    }
    std::vector<uchar> preset(kPresetBytes, 0);
    std::vector<char> status(8192, 0);
    qint32 condition[2] = {m_channel, 1};
    NET_DVR_STD_CONFIG get = {condition,     sizeof condition, nullptr,       0,
                              preset.data(), kPresetBytes,     status.data(), int(status.size())};
    if (NET_DVR_GetSTDConfig(m_userId, NET_DVR_GET_THERMOMETRY_PRESETINFO, &get)) {
        qInfo() << "NET_DVR_SET_THERMOMETRY_PRESETINFO is successful!";
    } else {
        qWarning().noquote() << QStringLiteral(
                                    "NET_DVR_SET_THERMOMETRY_PRESETINFO failed, error code: %1")
                                    .arg(NET_DVR_GetLastError());
    }
    // Forgets what the previous regions asked for, so a region without a rule is left with type 0
    // and no compensation.
    std::memset(m_type, 0, sizeof m_type);
    std::memset(m_compensation, 0, sizeof m_compensation);
    // Rules are rebuilt from the regions alone: entries of regions that are gone are cleared.
    std::memset(preset.data() + kPresetHeadBytes, 0, size_t(kPresetRules) * kPresetRuleBytes);
    const float w = float(m_width);
    const float h = float(m_height);
    for (int d = 0; d < 2; ++d) {
        // Ten rule entries per detection (entries 10 d .. 10 d + 9); further regions get none.
        for (int i = 0; i < qMin(10, table->RegionCount(d)); ++i) {
            const auto* rect = dynamic_cast<const RoiRect*>(table->Region(d, i));
            if (table->function[d][i] != kFuncTemperature || !rect) {
                continue;
            }
            m_type[d][i] = TemperatureHigh(table->paramB[d][i]);
            m_compensation[d][i] = TemperatureHigh(table->paramA[d][i]);
            // The entry follows from the region's own position, with gaps left for skipped
            // regions. Region 3 of detection 1 is entry 13 with rule id 14, the same number
            // queryTemperature computes.
            const int k = 10 * d + i;
            uchar* e = preset.data() + kPresetHeadBytes + k * kPresetRuleBytes;
            e[kRuleEnabled] = 1;
            e[kRuleId] = uchar(k + 1);
            Put<quint16>(e, kRuleDistance, quint16(m_distance & 0xFFFF));
            // paramA carries two values: its low 16 bits are the emissivity in hundredths, so 95
            // becomes 0.95, and the part taken by TemperatureHigh is the compensation.
            Put<float>(e, kRuleEmissivity, float(table->paramA[d][i] & 0xFFFF) / 100.0f);
            e[kRuleDistanceUnit] = 2;
            e[kRuleReflectiveEnabled] = 1;
            Put<float>(e, kRuleReflectiveTemperature, float(TemperatureHigh(table->paramC[d][i])));
            // The index is at most 9, so the name is a single digit; the bytes after it are
            // already zero.
            const QByteArray name = QByteArray::number(i);
            std::memcpy(e + kRuleName, name.constData(), size_t(name.size()));
            const QRect r = rect->rect;
            // Detection 0 measures at one point, the middle of the rectangle, given as a fraction
            // of the picture. With left 100, right 299 and a width of 640, x is 199.5 / 640, about
            // 0.312.
            if (d == 0) {
                e[kRuleType] = 0;
                Put<float>(e, kRulePoint, (r.left() + r.right()) / 2.0f / w);
                Put<float>(e, kRulePoint + 4, (r.top() + r.bottom()) / 2.0f / h);
            } else {
                // Detection 1 measures over an area given by four corners in clockwise order. Each
                // takes 8 bytes, x then y, so corner 2 starts 16 bytes after kRuleCorners.
                e[kRuleType] = 1;
                const QPoint corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(),
                                           r.bottomLeft()};
                for (int n = 0; n < 4; ++n) {
                    Put<float>(e, kRuleCorners + 8 * n, corners[n].x() / w);
                    Put<float>(e, kRuleCorners + 8 * n + 4, corners[n].y() / h);
                }
            }
        }
    }
    NET_DVR_STD_CONFIG set = {condition, sizeof condition, preset.data(),     kPresetBytes, nullptr,
                              0,         status.data(),    int(status.size())};
    if (NET_DVR_SetSTDConfig(m_userId, NET_DVR_SET_THERMOMETRY_PRESETINFO, &set)) {
        qInfo() << "预置点设置 is successful!";
    } else {
        qWarning().noquote()
            << QStringLiteral("预置点 failed, error code: %1").arg(NET_DVR_GetLastError());
    }
}

void HikThermalCamera::queryTemperature(const QVariant& request, QVariant& result, int flag) {
    if (flag != 0) {
        return;
    }
    const QJsonObject query = request.toJsonObject();
    const int d = query.value(QStringLiteral("detect")).toInt();
    const int i = query.value(QStringLiteral("funcNO")).toInt();
    if (d < 0 || d > 1 || i < 0 || i >= 10) {
        result = QVariant();  // no reading: the region cannot be decided
        return;
    }
    uchar reading[kRealtimeTemperatureBytes] = {};
    unsigned returned = 0;
    const int k = i + 10 * d;
    // The id is tested first, so a camera that is not logged in is never asked. The rule number is
    // k + 1 because rule ids start at 1.
    if (m_userId < 0 || !NET_DVR_GetDVRConfig(m_userId, NET_DVR_GET_REALTIME_THERMOMETRY, k + 1,
                                              reading, sizeof reading, &returned)) {
        qWarning().noquote()
            << QStringLiteral("获取温度失败, error code: %1").arg(NET_DVR_GetLastError());
        result = QVariant();  // no reading: the region cannot be decided
        return;
    }
    const int type = m_type[d][i];
    // The type remembered by setDetectionContext selects one of three floats in the reading: type
    // 1 at offset 8, type 2 at offset 0, otherwise offset 4. The compensation is added and the sum
    // cut towards zero, so 36.8 with a compensation of 2 gives 38.
    const int offset = type == 1 ? 8 : type == 2 ? 0 : 4;
    result = int(Get<float>(reading, offset) + m_compensation[d][i]);
}
