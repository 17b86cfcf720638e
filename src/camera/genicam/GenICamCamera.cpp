/*
 * Drives one GenICam camera through Aravis, and lists the cameras that can be opened. open() goes
 * through openDevice(), a serial number check, configure() and createStream(), in that order;
 * startGrab() then starts acquisition. Frames arrive on the stream thread in takeBuffer(), which
 * checks them and parks the newest in m_latest under m_lock; copyLatestFrame() takes it from
 * there, converts it and gives the buffer back to the stream. isConnected() turns false on lost
 * control or on a frame timeout, and reconnect() then closes everything and opens the camera
 * again.
 */
#include "camera/genicam/GenICamCamera.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtDebug>
#include <chrono>
#include <cmath>

#include "app/DeploySettings.h"
#include "camera/genicam/GenICamFrame.h"

// Qt's keyword macros clash with names in the GLib headers Aravis pulls in.
#undef signals
#undef slots
#include <arv.h>

namespace {

// Reads the message and resets the pointer to null, because GLib expects a null GError before the
// next call. With no error set the text is "failed".
QString TakeError(GError*& error) {
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("failed");
    g_clear_error(&error);
    return text;
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Used for frame arrival stamps: unlike the wall clock of NowMs(), it does not jump when the
// system time is changed.
qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsIpv4(const QByteArray& address) {
    QHostAddress host;
    return host.setAddress(QString::fromLatin1(address)) &&
           host.protocol() == QAbstractSocket::IPv4Protocol;
}

// The local address on the camera's subnet (127.0.0.1 for a camera on the loopback).
QByteArray LocalAddressFor(const QByteArray& camera, const QString& configured) {
    // A configured address wins and is not compared with the camera's subnet.
    if (!configured.isEmpty()) {
        return configured.toLatin1();
    }
    const QHostAddress target(QString::fromLatin1(camera));
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            // The first IPv4 entry whose prefix covers the camera is taken; with a /24 prefix the
            // first three octets must agree.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                target.isInSubnet(entry.ip(), entry.prefixLength())) {
                return entry.ip().toString().toLatin1();
            }
        }
    }
    // Empty means that no interface reaches the camera directly; openDevice() gives up on it.
    return QByteArray();
}

// One GigE Vision register read (the version register) with a short timeout. Opening a camera
// that does not answer blocks for several seconds of retries; the watch timer asks every second
// while a camera is lost, on the GUI thread.
bool AnswersGvcp(const QByteArray& local, const QByteArray& camera, int timeoutMs) {
    constexpr quint16 kGvcpPort = 3956;
    constexpr quint16 kRequestId = 0x0790;
    QUdpSocket socket;
    // Port 0 lets the system pick a free port, and binding to the local address sends the request
    // out from the camera's side.
    if (!socket.bind(QHostAddress(QString::fromLatin1(local)), 0)) {
        return false;
    }
    const char request[12] = {
        0x42, 0x01, 0x00, char(0x80), 0x00, 0x04, char(kRequestId >> 8), char(kRequestId & 0xff),
        0,    0,    0,    0};
    if (socket.writeDatagram(request, sizeof request, QHostAddress(QString::fromLatin1(camera)),
                             kGvcpPort) != qint64(sizeof request)) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Loops until the deadline because a datagram that is not the expected answer is dropped and
    // the wait goes on with the time that is left.
    while (timer.elapsed() < timeoutMs) {
        if (!socket.hasPendingDatagrams() &&
            !socket.waitForReadyRead(int(timeoutMs - timer.elapsed()))) {
            continue;
        }
        char reply[64];
        const qint64 n = socket.readDatagram(reply, sizeof reply);
        // Joins two bytes, high byte first: 0x07 and 0x90 give 0x0790, the request id that the
        // reply must repeat.
        const auto word = [&](int at) {
            return quint16((uchar(reply[at]) << 8) | uchar(reply[at + 1]));
        };
        // The length test comes first: a failed read gives -1, and a short one leaves the later
        // bytes of reply unset.
        if (n >= 8 && word(2) == 0x0081 && word(6) == kRequestId) {
            return true;
        }
    }
    return false;
}

}  // namespace

GenICamCamera::Settings GenICamCamera::Settings::FromDeployment() {
    Settings s;
    s.discover = DeploySettings::Value(QStringLiteral("genicam/discover"), false).toBool();
    const QVariant cameras = DeploySettings::Value(QStringLiteral("genicam/cameras"));
    // Joining and splitting again accepts both a real list and one string with commas: "a, b" and
    // the list "a", "b" both give two addresses. Blank parts are dropped.
    for (const QString& part : cameras.toStringList()
                                   .join(QLatin1Char(','))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty()) {
            s.addresses << part.trimmed();
        }
    }
    s.localAddress = DeploySettings::Value(QStringLiteral("genicam/local_address")).toString();
    s.triggerSource =
        DeploySettings::Value(QStringLiteral("genicam/trigger_source"), QStringLiteral("Line0"))
            .toString();
    s.frameTimeoutMs =
        DeploySettings::Value(QStringLiteral("genicam/frame_timeout_ms"), 3000).toInt();
    s.width = DeploySettings::Value(QStringLiteral("genicam/width"), 1920).toInt();
    s.height = DeploySettings::Value(QStringLiteral("genicam/height"), 1080).toInt();
    return s;
}

// Built without a device: such an object can enumerate(), and createFor() then makes one camera
// object per device with the same settings.
GenICamCamera::GenICamCamera(QObject* parent)
    : GenICamCamera(Settings::FromDeployment(), CameraDeviceInfo(), parent) {}

GenICamCamera::GenICamCamera(const Settings& settings, const CameraDeviceInfo& info,
                             QObject* parent)
    : CameraInterface(parent), m_settings(settings) {
    m_info = info;
}

GenICamCamera::~GenICamCamera() {
    // stopGrab() must come first, since it needs m_camera, which close() releases.
    stopGrab();
    close();
}

std::unique_ptr<CameraInterface> GenICamCamera::createFor(const CameraDeviceInfo& info) {
    return std::make_unique<GenICamCamera>(m_settings, info);
}

// An IPv4 address is probed and then opened from the matching local interface. Other text is tried
// as an Aravis device id, and only with discovery switched on. The caller owns the returned
// device; null means that it was not opened.
ArvDevice* GenICamCamera::openDevice(const QByteArray& address, const QByteArray& discoveredId) {
    GError* error = nullptr;
    ArvDevice* device = nullptr;
    if (IsIpv4(address)) {
        const QByteArray local = LocalAddressFor(address, m_settings.localAddress);
        if (local.isEmpty()) {
            qWarning().noquote() << "GenICam camera" << address
                                 << ": no local interface on its subnet";
            return nullptr;
        }
        if (!AnswersGvcp(local, address, kProbeTimeoutMs)) {
            if (!m_silentProbe) {  // once per loss, not every second
                qWarning().noquote() << "GenICam camera" << address << "does not answer";
            }
            // Set on the first silent probe and cleared by the next answer, so each new loss is
            // logged once.
            m_silentProbe = true;
            return nullptr;
        }
        m_silentProbe = false;
        GInetAddress* localAddress = g_inet_address_new_from_string(local.constData());
        GInetAddress* cameraAddress = g_inet_address_new_from_string(address.constData());
        if (localAddress && cameraAddress) {
            device = arv_gv_device_new(localAddress, cameraAddress, &error);
        }
        g_clear_object(&localAddress);
        g_clear_object(&cameraAddress);
    } else if (m_settings.discover && !discoveredId.isEmpty()) {
        device = arv_open_device(discoveredId.constData(), &error);
    }
    if (!device) {
        // error is still null when neither branch tried to open anything; TakeError() copes with
        // that.
        qWarning().noquote() << "GenICam camera" << address << "not opened:" << TakeError(error);
    }
    return device;
}

// Discovered cameras come first, then the named ones. A serial already in the list is skipped, so
// a camera found both ways keeps its discovered address.
QList<CameraDeviceInfo> GenICamCamera::enumerate() {
    QList<CameraDeviceInfo> found;
    auto add = [&](const QByteArray& serial, const QByteArray& address) {
        for (const CameraDeviceInfo& known : found) {
            if (known.serialEquals(serial)) {
                return;
            }
        }
        CameraDeviceInfo info;
        info.index = found.size();
        info.typeId = QString::fromLatin1(kGenICamCameraId);
        info.setSerial(serial);
        info.setAddress(address);
        found << info;
    };
    if (m_settings.discover) {
        arv_update_device_list();
        for (unsigned k = 0; k < arv_get_n_devices(); ++k) {
            const char* serial = arv_get_device_serial_nbr(k);
            const char* address = arv_get_device_address(k);
            const char* id = arv_get_device_id(k);
            // A camera without an IPv4 address stores its Aravis id in the address field; open()
            // later passes that field as both address and id, which leads openDevice() to
            // arv_open_device().
            const QByteArray where =
                address && IsIpv4(address) ? QByteArray(address) : QByteArray(id ? id : "");
            add(QByteArray(serial ? serial : ""), where);
        }
    }
    // Named cameras: asked for their serial number directly, nothing else is contacted.
    for (const QString& address : m_settings.addresses) {
        ArvDevice* device = openDevice(address.toLatin1(), QByteArray());
        if (!device) {
            continue;
        }
        GError* error = nullptr;
        // Older cameras name it DeviceID: the camera object knows both.
        ArvCamera* camera = arv_camera_new_with_device(device, &error);
        // If the camera object could not be made, serial stays null and error still holds the
        // reason, which the warning below prints.
        const char* serial = camera ? arv_camera_get_device_serial_number(camera, &error) : nullptr;
        if (serial) {
            add(QByteArray(serial), address.toLatin1());
        } else {
            qWarning().noquote() << "GenICam camera" << address
                                 << "gave no serial number:" << TakeError(error);
        }
        // The camera object holds its own reference to the device, so both are released here. The
        // serial was copied into a QByteArray before this, as its text belongs to Aravis.
        g_clear_object(&camera);
        g_object_unref(device);
    }
    m_deviceCount = found.size();
    return found;
}

// Any failing step calls close(), so a false result leaves no device, camera or stream behind.
// Acquisition is not started here.
bool GenICamCamera::open() {
    close();
    const QByteArray address(m_info.address);
    m_device = openDevice(address, address);
    if (!m_device) {
        return false;
    }
    GError* error = nullptr;
    m_camera = arv_camera_new_with_device(m_device, &error);
    if (!m_camera) {
        qWarning().noquote() << "GenICam camera" << address << ":" << TakeError(error);
        close();
        return false;
    }
    const char* serial = arv_camera_get_device_serial_number(m_camera, &error);
    // An address can pass to another camera; comparing serials keeps this object from showing the
    // wrong one.
    if (!serial || !m_info.serialEquals(QByteArray(serial))) {
        qWarning().noquote() << "GenICam camera at" << address << "reports serial"
                             << (serial ? serial : TakeError(error).toLatin1().constData())
                             << ", bound to" << m_info.serialText() << ": not opened";
        g_clear_error(&error);
        close();
        return false;
    }
    // configure() must precede createStream(): the buffer size is asked from the camera and
    // depends on the region and pixel format set there.
    if (!configure() || !createStream()) {
        close();
        return false;
    }
    m_lostHandler =
        g_signal_connect(m_device, "control-lost", G_CALLBACK(&GenICamCamera::OnControlLost), this);
    // Set only after every step has succeeded, since isConnected() relies on it.
    m_connected = true;
    qInfo().noquote() << "GenICam camera" << m_info.serialText() << "at" << address << "open,"
                      << m_width << "x" << m_height;
    return true;
}

// Size, pixel format and free-running acquisition.
bool GenICamCamera::configure() {
    GError* error = nullptr;
    if (arv_camera_is_gv_device(m_camera)) {
        // Lets Aravis find a packet size that gets through the network. A failure is ignored and
        // the current size stays.
        arv_camera_gv_auto_packet_size(m_camera, &error);
        g_clear_error(&error);
    }
    // After the first successful pass the camera is asked for the size it had then, not for the
    // configured one, so a reopened camera keeps fitting the buffers.
    const int wantWidth = m_sizeFixed ? m_width : m_settings.width;
    const int wantHeight = m_sizeFixed ? m_height : m_settings.height;
    if (wantWidth > 0 && wantHeight > 0) {
        // An error is dropped because the region is read back below, and the size the camera
        // really uses is what counts. A width or height of 0 leaves the camera's own region.
        arv_camera_set_region(m_camera, 0, 0, wantWidth, wantHeight, &error);
        g_clear_error(&error);
    }
    gint x = 0, y = 0, width = 0, height = 0;
    arv_camera_get_region(m_camera, &x, &y, &width, &height, &error);
    if (error) {
        qWarning().noquote() << "GenICam camera: no image size:" << TakeError(error);
        return false;
    }
    if (m_sizeFixed && (width != m_width || height != m_height)) {
        // Its frames will be refused: the station's buffers are of the first size.
        qWarning().noquote() << "GenICam camera" << m_info.serialText() << "now" << width << "x"
                             << height << ", was" << m_width << "x" << m_height;
    } else {
        m_width = width;
        m_height = height;
        m_sizeFixed = true;
    }
    // Colour: the camera's own blue-green-red layout where it has one.
    const quint32 wanted[] = {kPixelBgra8, kPixelBgr8, kPixelRgb8, kPixelMono8};
    const quint32 grey[] = {kPixelMono8};
    const quint32* choices = m_colour ? wanted : grey;
    const int count = m_colour ? 4 : 1;
    m_pixelFormat = 0;
    // Tries the formats in order of preference and stops at the first that the camera both accepts
    // and reports back. A grey camera is offered Mono8 alone; a colour camera falls back to it
    // last.
    for (int k = 0; k < count && !m_pixelFormat; ++k) {
        arv_camera_set_pixel_format(m_camera, choices[k], &error);
        if (!error && arv_camera_get_pixel_format(m_camera, nullptr) == choices[k]) {
            m_pixelFormat = choices[k];
        }
        g_clear_error(&error);
    }
    if (!m_pixelFormat) {
        qWarning().noquote() << "GenICam camera" << m_info.serialText()
                             << "offers no usable pixel format";
        return false;
    }
    arv_camera_set_acquisition_mode(m_camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    g_clear_error(&error);
    // Applies the remembered trigger choice again, because a camera that was reopened or reset to
    // its defaults may have lost it.
    setTriggerMode(m_external);
    return true;
}

bool GenICamCamera::createStream() {
    GError* error = nullptr;
    m_stream = arv_camera_create_stream(m_camera, nullptr, nullptr, &error);
    if (!m_stream) {
        qWarning().noquote() << "GenICam camera: no stream:" << TakeError(error);
        return false;
    }
    const guint payload = arv_camera_get_payload(m_camera, &error);
    g_clear_error(&error);
    // The stream takes ownership of the buffers pushed. They circulate from here on: a buffer that
    // is not pushed back is missing for later frames.
    for (int k = 0; k < kStreamBuffers; ++k) {
        arv_stream_push_buffer(m_stream, arv_buffer_new(payload, nullptr));
    }
    m_bufferHandler =
        g_signal_connect(m_stream, "new-buffer", G_CALLBACK(&GenICamCamera::OnNewBuffer), this);
    // Switched on after the handler is connected; Aravis streams do not emit "new-buffer" by
    // default.
    arv_stream_set_emit_signals(m_stream, TRUE);
    // A newly opened stream may log each refusal reason once more.
    m_refused = 0;
    m_loggedChecks = 0;
    return true;
}

void GenICamCamera::destroyStream() {
    if (m_stream) {
        arv_stream_set_emit_signals(m_stream, FALSE);
        g_signal_handler_disconnect(m_stream, m_bufferHandler);
        // Ends the stream thread: no callback runs after this.
        g_clear_object(&m_stream);
    }
    // m_latest is dropped after the stream has ended, as a late callback could otherwise fill it
    // again.
    std::lock_guard<std::mutex> locker(m_lock);
    g_clear_object(&m_latest);
}

// Can be called at any time and repeatedly: null pointers are skipped. The stream goes before the
// camera and the device it depends on, and the lost-control handler is disconnected while the
// device still exists.
void GenICamCamera::close() {
    destroyStream();
    if (m_device && m_lostHandler) {
        g_signal_handler_disconnect(m_device, m_lostHandler);
    }
    m_lostHandler = 0;
    g_clear_object(&m_camera);
    g_clear_object(&m_device);
    m_connected = false;
    m_grabbing = false;
}

bool GenICamCamera::startGrab() {
    if (!m_camera) {
        return false;
    }
    GError* error = nullptr;
    // The frame timeout counts from the start of acquisition; with an old value here isConnected()
    // could report a loss before the first frame arrives.
    m_lastFrameMs = NowMs();
    arv_camera_start_acquisition(m_camera, &error);
    if (error) {
        qWarning().noquote() << "GenICam camera" << m_info.serialText()
                             << "did not start:" << TakeError(error);
        return false;
    }
    m_grabbing = true;
    return true;
}

void GenICamCamera::stopGrab() {
    // Skipped when not grabbing, so repeated calls send nothing to the camera.
    if (m_camera && m_grabbing) {
        GError* error = nullptr;
        arv_camera_stop_acquisition(m_camera, &error);
        g_clear_error(&error);
    }
    m_grabbing = false;
}

void GenICamCamera::release() {
    stopGrab();
    close();
}

// Returns true at once for a working camera. Otherwise it closes, looks the serial up again if
// discovery is on, opens and starts. With a fixed address the same address is tried again.
bool GenICamCamera::reconnect() {
    if (m_camera && isConnected()) {
        return true;
    }
    // Released before enumerate(), which may itself open this camera to ask for its serial.
    release();
    if (m_settings.discover) {
        // The camera may have moved: find its serial again.
        for (const CameraDeviceInfo& info : enumerate()) {
            if (info.serialEquals(QByteArray(m_info.serial))) {
                m_info.setAddress(QByteArray(info.address));
            }
        }
    }
    // A camera that opens but does not start is closed again, so the next attempt begins from
    // nothing.
    const bool usable = open() && startGrab();
    if (!usable) {
        close();
    }
    return usable;
}

// Only lowers the flag. The device and stream stay allocated until reconnect() or close() releases
// them outside this callback.
void GenICamCamera::OnControlLost(ArvDevice*, void* self) {
    auto* camera = static_cast<GenICamCamera*>(self);
    camera->m_connected = false;
    qWarning().noquote() << "GenICam camera" << camera->m_info.serialText() << "lost its control";
}

void GenICamCamera::OnNewBuffer(ArvStream* stream, void* self) {
    static_cast<GenICamCamera*>(self)->takeBuffer(stream);
}

// On the stream thread.
void GenICamCamera::takeBuffer(ArvStream* stream) {
    ArvBuffer* buffer = arv_stream_try_pop_buffer(stream);
    if (!buffer) {
        return;
    }
    GenICamFrameInfo frame;
    frame.complete = arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS;
    const ArvBufferPayloadType payload = arv_buffer_get_payload_type(buffer);
    frame.image = payload == ARV_BUFFER_PAYLOAD_TYPE_IMAGE ||
                  payload == ARV_BUFFER_PAYLOAD_TYPE_EXTENDED_CHUNK_DATA;
    // Size and format are read for complete image buffers alone; others go to the check with the
    // defaults of GenICamFrameInfo.
    if (frame.complete && frame.image) {
        frame.width = arv_buffer_get_image_width(buffer);
        frame.height = arv_buffer_get_image_height(buffer);
        frame.pixelFormat = arv_buffer_get_image_pixel_format(buffer);
        arv_buffer_get_data(buffer, &frame.size);
    }
    // The frame must match what configure() fixed, because copyLatestFrame() converts with those
    // values and not with the frame's own.
    const GenICamFrameCheck check = CheckGenICamFrame(frame, m_width, m_height, m_pixelFormat);
    if (check != GenICamFrameCheck::Accepted) {
        ++m_refused;
        // One bit per reason: a check with value 2 gives bit 4. fetch_or returns the earlier bits,
        // so a reason is logged the first time and stays quiet until the stream is created again.
        const unsigned bit = 1u << static_cast<int>(check);
        if ((m_loggedChecks.fetch_or(bit) & bit) == 0) {
            qWarning().noquote() << "GenICam camera" << m_info.serialText() << ": frame"
                                 << GenICamFrameCheckName(check) << "(" << frame.width << "x"
                                 << frame.height << "format" << Qt::hex << frame.pixelFormat
                                 << Qt::dec << frame.size << "bytes), refused";
        }
        // A refused buffer goes straight back, or a run of bad frames would use up the pool.
        arv_stream_push_buffer(stream, buffer);
        return;
    }
    // Accepted frames alone move this time on, so a free-running camera whose frames are all
    // refused still runs into the timeout.
    m_lastFrameMs = NowMs();
    const qint64 arrival = SteadyNs();
    ArvBuffer* replaced = nullptr;
    {
        // The lock covers just the pointer swap, so the stream thread does not wait for a
        // conversion.
        std::lock_guard<std::mutex> locker(m_lock);
        replaced = m_latest;
        m_latest = buffer;
        m_latestArrivalNs = arrival;
    }
    // Counts each accepted frame, also one that is replaced before anybody copies it.
    m_count.fetch_add(1, std::memory_order_relaxed);
    // The older frame was not fetched in time and returns to the pool; at most one buffer is
    // parked in m_latest.
    if (replaced) {
        arv_stream_push_buffer(stream, replaced);
    }
}

// Hands out each frame once: a second call with no new frame between returns false and leaves the
// target as it was. The target must hold a converted image of the size given by resolution().
bool GenICamCamera::copyLatestFrame(uchar* buffer) {
    ArvBuffer* frame = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        frame = m_latest;
        // Taking the pointer out makes this call the owner, so takeBuffer() cannot recycle the
        // frame during the conversion below.
        m_latest = nullptr;
        m_copiedArrivalNs = m_latestArrivalNs;
    }
    if (!frame) {
        return false;
    }
    size_t size = 0;
    const auto* data = static_cast<const uchar*>(arv_buffer_get_data(frame, &size));
    ConvertGenICamFrame(data, m_width, m_height, m_pixelFormat, m_colour, m_mirrorX, m_mirrorY,
                        buffer);
    // The stream lives while the camera is open; copy and close both run on this thread.
    if (m_stream) {
        arv_stream_push_buffer(m_stream, frame);
    } else {
        g_object_unref(frame);
    }
    return true;
}

bool GenICamCamera::takeFrameCount(int& frames) {
    // Reads and resets in one step, so no frame is lost between the two: after 5 frames the first
    // call gives 5 and true, the next 0 and false.
    frames = m_count.exchange(0, std::memory_order_relaxed);
    return frames != 0;
}

bool GenICamCamera::isConnected() {
    if (!m_camera || !m_connected) {
        return false;
    }
    // A camera waiting for its trigger sends nothing and stays connected.
    if (m_grabbing && !m_external && m_settings.frameTimeoutMs > 0 &&
        NowMs() - m_lastFrameMs > m_settings.frameTimeoutMs) {
        // The loss sticks: frames that arrive later do not raise the flag again, only open() does.
        // With a limit of 3000 ms a gap of 3000 still passes and 3001 does not.
        m_connected = false;
        qWarning().noquote() << "GenICam camera" << m_info.serialText() << ": no frame for"
                             << m_settings.frameTimeoutMs << "ms";
    }
    return m_connected;
}

void GenICamCamera::resolution(int& width, int& height) {
    width = m_width;
    height = m_height;
}

void GenICamCamera::setExposure(int milliseconds) {
    if (!m_camera) {
        return;
    }
    GError* error = nullptr;
    // Automatic exposure is switched off first, as it would otherwise go on changing the value set
    // below.
    arv_camera_set_exposure_time_auto(m_camera, ARV_AUTO_OFF, &error);
    g_clear_error(&error);
    double low = 0, high = 0;
    arv_camera_get_exposure_time_bounds(m_camera, &low, &high, &error);
    g_clear_error(&error);
    double us = milliseconds * 1000.0;
    // If the bounds could not be read both are 0 and the value is sent unclamped. 20 ms becomes
    // 20000 us; with an upper bound of 10000 it is sent as 10000.
    if (high > low) {
        us = qBound(low, us, high);
    }
    arv_camera_set_exposure_time(m_camera, us, &error);
    if (error) {
        qWarning().noquote() << "GenICam camera: exposure" << us << "us:" << TakeError(error);
    }
}

double GenICamCamera::exposureTimeUs() {
    if (!m_camera) {
        return -1;
    }
    GError* error = nullptr;
    const double us = arv_camera_get_exposure_time(m_camera, &error);
    // The comma expression frees the error and then gives -1, the same answer as with no camera
    // open.
    return error ? (g_clear_error(&error), -1.0) : us;
}

// level 0..top onto the float feature's range.
double GenICamCamera::levelToRange(const char* feature, int level, int top) {
    // The caller must have checked that the camera is open. For a range of 0 to 4 and top 250,
    // level 125 gives 2; levels outside 0..top are clamped. Unreadable bounds give 0.
    GError* error = nullptr;
    double low = 0, high = 0;
    arv_device_get_float_feature_bounds(m_device, feature, &low, &high, &error);
    g_clear_error(&error);
    return low + (high - low) * qBound(0, level, top) / top;
}

void GenICamCamera::setGain(int level) {
    if (!m_camera) {
        return;
    }
    GError* error = nullptr;
    arv_camera_set_gain_auto(m_camera, ARV_AUTO_OFF, &error);
    g_clear_error(&error);
    double low = 0, high = 0;
    arv_camera_get_gain_bounds(m_camera, &low, &high, &error);
    g_clear_error(&error);
    // Maps 0..64 onto the camera's own gain range: with 0 to 24, level 16 gives 6.
    // loadDefaultsAndRead() does the reverse.
    arv_camera_set_gain(m_camera, low + (high - low) * qBound(0, level, 64) / 64.0, &error);
    if (error) {
        qWarning().noquote() << "GenICam camera: gain:" << TakeError(error);
    }
}

void GenICamCamera::setGamma(int level) {
    if (m_camera && arv_camera_is_feature_available(m_camera, "Gamma", nullptr)) {
        GError* error = nullptr;
        arv_camera_set_float(m_camera, "Gamma", levelToRange("Gamma", level, 250), &error);
        g_clear_error(&error);
    }
}

void GenICamCamera::whiteBalanceOnce() {
    // Needs a colour camera that has the feature; the camera then does the balancing itself and
    // this call does not wait for it.
    if (m_camera && m_colour &&
        arv_camera_is_feature_available(m_camera, "BalanceWhiteAuto", nullptr)) {
        GError* error = nullptr;
        arv_camera_set_string(m_camera, "BalanceWhiteAuto", "Once", &error);
        g_clear_error(&error);
    }
}

// Works in two calls: with start true it begins a single automatic exposure and returns an empty
// object, and with start false it reads the values reached. It does not wait in between, so the
// caller sets the pause. A value that cannot be read is left out.
QJsonObject GenICamCamera::autoAdjust(bool start) {
    QJsonObject settled;
    if (!m_camera) {
        return settled;
    }
    GError* error = nullptr;
    if (start) {
        arv_camera_set_exposure_time_auto(m_camera, ARV_AUTO_ONCE, &error);
        g_clear_error(&error);
        return settled;
    }
    const double us = arv_camera_get_exposure_time(m_camera, &error);
    if (!error) {
        settled.insert(QStringLiteral("ExposureTime"), us);
    }
    g_clear_error(&error);
    const double gain = arv_camera_get_gain(m_camera, &error);
    if (!error) {
        settled.insert(QStringLiteral("Gain"), gain);
    }
    g_clear_error(&error);
    return settled;
}

// Where the camera has no ReverseX / ReverseY, the copy mirrors.
void GenICamCamera::setMirror(bool horizontal, bool vertical) {
    m_mirrorX = horizontal;
    m_mirrorY = vertical;
    if (!m_camera) {
        return;
    }
    const char* features[2] = {"ReverseX", "ReverseY"};
    // Pointers to the members, so that a flag can be cleared once the camera has taken over that
    // direction; left set, the copy would mirror the image back.
    bool* flags[2] = {&m_mirrorX, &m_mirrorY};
    for (int k = 0; k < 2; ++k) {
        if (arv_camera_is_feature_available(m_camera, features[k], nullptr)) {
            GError* error = nullptr;
            arv_camera_set_boolean(m_camera, features[k], *flags[k], &error);
            if (!error) {
                *flags[k] = false;
            }
            g_clear_error(&error);
        }
    }
}

// Step 0 is the camera's fastest rate, step k a (k + 1)-th of it.
void GenICamCamera::setFrameRateIndex(int index) {
    if (!m_camera || !arv_camera_is_frame_rate_available(m_camera, nullptr)) {
        return;
    }
    GError* error = nullptr;
    double low = 0, high = 0;
    arv_camera_get_frame_rate_bounds(m_camera, &low, &high, &error);
    g_clear_error(&error);
    if (high <= 0) {
        return;
    }
    // With a top rate of 30, index 0 gives 30, index 1 gives 15 and index 2 gives 10, but not less
    // than the camera's minimum. A negative index counts as 0.
    arv_camera_set_frame_rate(m_camera, qMax(low, high / (qMax(0, index) + 1)), &error);
    g_clear_error(&error);
}

void GenICamCamera::setTriggerMode(bool external) {
    // Stored even with no camera open: configure() applies it at the next open, and isConnected()
    // uses it to leave out the frame timeout.
    m_external = external;
    if (!m_camera) {
        return;
    }
    GError* error = nullptr;
    if (external) {
        arv_camera_set_trigger(m_camera, m_settings.triggerSource.toLatin1().constData(), &error);
    } else {
        arv_camera_clear_triggers(m_camera, &error);
    }
    if (error) {
        qWarning().noquote() << "GenICam camera: trigger:" << TakeError(error);
    }
}

bool GenICamCamera::softwareTrigger() {
    if (!m_camera) {
        return false;
    }
    GError* error = nullptr;
    arv_camera_software_trigger(m_camera, &error);
    // True means that the camera accepted the command, not that a frame has arrived.
    return !error || (g_clear_error(&error), false);
}

// Resets the camera to its default user set and reports exposure and gain in column c of the
// table. Exposure sits at c and gain eight entries later, so a table passed in needs at least c +
// 9 entries; null skips the report.
void GenICamCamera::loadDefaultsAndRead(int* table, int c) {
    if (!m_camera) {
        return;
    }
    // Remembered before stopGrab() clears the flag, so that grabbing resumes at the end only if it
    // ran before.
    const bool wasGrabbing = m_grabbing;
    stopGrab();
    GError* error = nullptr;
    if (arv_camera_is_feature_available(m_camera, "UserSetLoad", nullptr)) {
        arv_camera_set_string(m_camera, "UserSetSelector", "Default", &error);
        g_clear_error(&error);
        arv_camera_execute_command(m_camera, "UserSetLoad", &error);
        g_clear_error(&error);
    }
    // The default set may change region, pixel format and trigger, so they are set again before
    // the values are read.
    configure();
    const double us = arv_camera_get_exposure_time(m_camera, &error);
    g_clear_error(&error);
    double low = 0, high = 0;
    arv_camera_get_gain_bounds(m_camera, &low, &high, &error);
    g_clear_error(&error);
    const double gain = arv_camera_get_gain(m_camera, &error);
    g_clear_error(&error);
    if (table) {
        // Whole milliseconds, cut and not rounded: 8500 us gives 8. The gain is rounded to a level
        // of 0..64: 6 in a range of 0 to 24 gives 16, and an empty range gives 0.
        table[c] = static_cast<int>(us / 1000);
        table[c + 8] =
            high > low ? static_cast<int>(std::lround((gain - low) * 64 / (high - low))) : 0;
    }
    if (wasGrabbing) {
        startGrab();
    }
}
