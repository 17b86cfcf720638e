/*
 * Drives a network thermal camera over two channels: REST requests for settings and temperatures,
 * and a stream library for raw 16-bit frames. createFor sets host and port, open checks that the
 * camera answers and sizes the buffers, and startGrab then asks for the packet size before it
 * starts the stream. OnFrame renders accepted frames and delivers them in colour or grey.
 * setDetectionContext turns temperature regions into measurement objects, poll refreshes their
 * readings by timer, and queryTemperature answers from those readings without a request of its
 * own.
 */
#include "camera/fotric/FotricCamera.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtDebug>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "app/DeploySettings.h"
#include "camera/fotric/FotricReplies.h"
#include "roi/CameraRegionTable.h"
#include "roi/RoiRect.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Dark blue through purple, red, orange and yellow to near white.
const std::vector<Rgb>& Palette() {
    // Built once on first use, then shared. The 256 entries match the index range 0 to 255 that
    // Render produces.
    static const std::vector<Rgb> palette = [] {
        const std::pair<int, Rgb> stops[] = {
            {0, {0, 15, 20}},      {32, {74, 0, 145}},     {64, {161, 8, 154}},
            {96, {215, 54, 93}},   {128, {220, 114, 22}},  {160, {220, 178, 0}},
            {192, {220, 230, 65}}, {224, {220, 230, 189}}, {255, {220, 230, 220}}};
        std::vector<Rgb> entries(256);
        for (size_t s = 0; s + 1 < std::size(stops); ++s) {
            const auto& [a, from] = stops[s];
            const auto& [b, to] = stops[s + 1];
            // Both ends are included, so an inner stop is written by two neighbouring segments
            // with the same colour, and the last segment reaches entry 255.
            for (int k = a; k <= b; ++k) {
                // Entry 16 lies halfway between stops 0 and 32, so t is 0.5 and the colour is (37,
                // 8, 83). Adding 0.5 before the cast rounds to the nearest integer, as the values
                // are not negative.
                const double t = double(k - a) / (b - a);
                entries[size_t(k)] = {int(from.r + (to.r - from.r) * t + 0.5),
                                      int(from.g + (to.g - from.g) * t + 0.5),
                                      int(from.b + (to.b - from.b) * t + 0.5)};
            }
        }
        return entries;
    }();
    return palette;
}

QStringList ConfiguredAddresses() {
    const QVariant value = DeploySettings::Value(QStringLiteral("fotric/addresses"));
    // The setting may hold a list or a single comma-separated text; both end up as the same list.
    QStringList addresses = value.type() == QVariant::StringList
                                ? value.toStringList()
                                : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& address : addresses) {
        address = address.trimmed();
    }
    // An entry of blanks, as in "a, ,b", becomes empty only by trimming, so SkipEmptyParts has not
    // removed it.
    addresses.removeAll(QString());
    return addresses;
}

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

FotricCamera::FotricCamera(QObject* parent) : VendorCamera(parent) {
    m_pollTimer.setInterval(kPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &FotricCamera::poll);
}

// The stream has this object as its user pointer, so it must end before the members are destroyed.
FotricCamera::~FotricCamera() {
    m_pollTimer.stop();
    stopGrab();
}

void FotricCamera::SplitAddress(const QString& address, QString* host, int* port) {
    // "cam:8080" gives host "cam" and port 8080. "cam:x" has no numeric port, so the whole text
    // stays the host with the default port. "cam:70000" still loses its suffix, but the port is
    // out of range and the default is used.
    const int colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int given = colon > 0 ? address.mid(colon + 1).toInt(&ok) : 0;
    *host = ok ? address.left(colon) : address;
    *port = ok && given > 0 && given < 65536 ? given : kRestPort;
}

QList<CameraDeviceInfo> FotricCamera::enumerate() {
    QList<CameraDeviceInfo> records;
    for (const QString& address : ConfiguredAddresses()) {
        QString host;
        int port = 0;
        SplitAddress(address, &host, &port);
        FotricRest rest(host, port);
        rest.sendNow("GET", QStringLiteral("/sensor/dimension"));
        // Only this answer decides whether the address is listed; the reply to the dimension
        // request is not looked at.
        if (rest.sendNow("GET", QStringLiteral("/admin/boot-id")).status != 200) {
            continue;
        }
        CameraDeviceInfo info;
        // Counts the cameras found, not the configured addresses: if the first of two does not
        // answer, the second gets index 0.
        info.index = records.size();
        info.typeId = QString::fromLatin1(kFotricCameraId);
        // The address doubles as the serial number, and createFor splits that serial again to get
        // host and port.
        info.setSerial(address.toLatin1());
        info.setAddress(address.toLatin1());
        records.append(info);
    }
    return records;
}

std::unique_ptr<CameraInterface> FotricCamera::createFor(const CameraDeviceInfo& info) {
    auto camera = std::make_unique<FotricCamera>();
    camera->m_info = info;
    SplitAddress(info.serialText(), &camera->m_host, &camera->m_port);
    return camera;
}

bool FotricCamera::open() {
    m_rest = std::make_unique<FotricRest>(m_host, m_port);
    // If the reply cannot be parsed, width and height keep the values they had.
    if (const auto size = fotric::ParseDimension(
            m_rest->sendNow("GET", QStringLiteral("/sensor/dimension")).body)) {
        m_width = size->width();
        m_height = size->height();
    }
    if (m_rest->sendNow("GET", QStringLiteral("/admin/boot-id")).status != 200) {
        qWarning().noquote() << "Fotric camera" << serialNumber() << "does not answer";
        m_connected = false;
        // Without a client, the methods that test m_rest do nothing until an open succeeds.
        m_rest.reset();
        return false;
    }
    m_connected = true;
    // Both buffers depend on width and height, so this must follow the dimension request.
    allocateFrames();
    // Four bytes per pixel, because the grey path first renders in colour here: 640 x 480 needs
    // 1228800 bytes. The cast makes the multiplication run in size_t.
    m_work.assign(size_t(m_width) * m_height * 4, 0);
    m_rest->send("PUT", QStringLiteral("/sensor/cali-mode"), QByteArray("\"auto\""), {});
    return true;
}

// Stretches the value range of this one frame over the whole palette, so a colour stands for a
// place between the frame's coldest and hottest value, not for a fixed temperature. The output
// needs four bytes per pixel.
void FotricCamera::Render(const unsigned short* raw, int pixels, uchar* bgr0) {
    if (pixels <= 0) {
        return;
    }
    int low = raw[0];
    int high = raw[0];
    for (int k = 1; k < pixels; ++k) {
        low = std::min<int>(low, raw[k]);
        high = std::max<int>(high, raw[k]);
    }
    // A uniform frame would give a span of 0 and a division by zero; with 1, its pixels get
    // palette entry 0.
    const int span = low < high ? high - low : 1;
    const std::vector<Rgb>& palette = Palette();
    for (int k = 0; k < pixels; ++k) {
        // With low 1000 and high 3000, a raw value of 2000 gives 255000 / 2000 = 127. The products
        // stay below 17 million for 16-bit input, so int is wide enough.
        const int index = qBound(0, (raw[k] * 255 - low * 255) / span, 255);
        const Rgb& c = palette[size_t(index)];
        bgr0[4 * k] = uchar(c.b);
        bgr0[4 * k + 1] = uchar(c.g);
        bgr0[4 * k + 2] = uchar(c.r);
        bgr0[4 * k + 3] = 0;
    }
}

void FotricCamera::OnFrame(int flag, const unsigned short* frame, int width, int height, int length,
                           void* user) {
    auto* self = static_cast<FotricCamera*>(user);
    const qint64 pixels = qint64(self->m_width) * self->m_height;
    // Frames with an error flag, no data or a size that does not suit the current geometry are
    // dropped before a pixel is read. The check on m_work covers the four bytes per pixel that the
    // grey path writes.
    if (flag != 0 || !frame || !self->acceptFrame(width, height, 2, 2, length, pixels * 2) ||
        self->m_work.size() < size_t(pixels) * 4) {
        return;
    }
    if (self->m_colour) {
        Render(frame, int(pixels), self->m_conversion.data());
        self->deliver(self->m_conversion.data());
    } else {
        Render(frame, int(pixels), self->m_work.data());
        uchar* grey = self->m_conversion.data();
        const uchar* p = self->m_work.data();
        for (qint64 k = 0; k < pixels; ++k, p += 4) {
            grey[k] = uchar(
                (int(0.299 * 1024 * p[0]) + int(0.587 * 1024 * p[1]) + int(0.114 * 1024 * p[2])) /
                1024);
        }
        // Both Mats wrap existing buffers without copying, and the filters write into them because
        // size and type already match. m_work can take the median, as its colours are no longer
        // needed. The second buffer is required because bilateralFilter cannot work in place; the
        // final image ends up in grey again.
        cv::Mat image(self->m_height, self->m_width, CV_8UC1, grey);
        cv::Mat median(self->m_height, self->m_width, CV_8UC1, self->m_work.data());
        cv::medianBlur(image, median, 3);
        cv::bilateralFilter(median, image, 3, 50, 25);
        self->deliver(grey);
    }
    // Tells isConnected and reconnect that frames are arriving; atomic, because they may run on
    // another thread.
    self->m_frameSinceCheck = true;
}

bool FotricCamera::startGrab() {
    if (!m_stream && m_rest) {
        streamsdk_handle stream = nullptr;
        // The stream port is the REST port plus one, so 10081 by default.
        if (streamsdk_create_stream(m_host.toLatin1().constData(), m_port + 1, &stream) == 0) {
            m_stream = stream;
            // The stream starts only when this reply brings the packet size, so startGrab returns
            // before frames can arrive.
            m_rest->send("GET", QStringLiteral("/stream/video/raw"), QByteArray(),
                         [this, stream](const FotricRest::Reply& reply) {
                             const auto size = fotric::ParseMaxPacketSize(reply.body);
                             // stopGrab may have destroyed the stream while the reply was under
                             // way; the captured handle then differs from m_stream and must not be
                             // used.
                             if (m_stream != stream) {
                                 return;
                             }
                             if (!reply.ok() || !size) {
                                 qWarning().noquote() << "Fotric camera" << serialNumber()
                                                      << "gave no stream parameters";
                                 return;
                             }
                             streamsdk_start_stream(stream, "/video/raw", *size,
                                                    &FotricCamera::OnFrame, this);
                         });
        }
    }
    m_grabbing = true;
    return true;
}

void FotricCamera::stopGrab() {
    // Decoder and stream are each stopped before they are destroyed. Clearing the handle turns a
    // second call into a no-op and makes a late packet-size reply give up.
    if (m_stream) {
        streamsdk_stop_h264_decoder(m_stream);
        streamsdk_destroy_h264_decoder(m_stream);
        streamsdk_stop_stream(m_stream);
        streamsdk_destroy_stream(m_stream);
        m_stream = nullptr;
    }
    m_grabbing = false;
}

void FotricCamera::close() {
    m_pollTimer.stop();
    // From here on, methods that test m_rest return without sending until open creates a new
    // client.
    m_rest.reset();
    QThread::msleep(200);
}

// Frames since the previous question count as connected; after three questions without a
// successful reconnect the camera counts as gone.
bool FotricCamera::isConnected() {
    ++m_missCount;
    if (m_missCount >= 3) {
        // Clears the mark as well, so reconnect succeeds only with a frame that arrived after this
        // question.
        m_frameSinceCheck = false;
        return false;
    }
    // Reads and clears in one atomic step, so a frame arriving in between is not lost.
    return m_frameSinceCheck.exchange(false);
}

bool FotricCamera::reconnect() {
    // No connection is set up here: success means that a frame has arrived since the mark was last
    // cleared, and only that resets the miss count.
    const bool back = m_frameSinceCheck.exchange(false);
    if (back) {
        m_missCount = 0;
    }
    return back;
}

void FotricCamera::editInstrument(const char* key, double value) {
    if (!m_rest) {
        return;
    }
    const QString path = QStringLiteral("/isp/instrument/jconfig");
    FotricRest* rest = m_rest.get();
    const QString name = QString::fromLatin1(key);
    // The configuration is read, one entry replaced and the whole object written back, so the
    // other entries keep their values. If reading fails nothing is written, as a partial object
    // could lose them.
    rest->send("GET", path, QByteArray(), [rest, path, name, value](const FotricRest::Reply& r) {
        auto config = fotric::ParseObject(r.body);
        if (!r.ok() || !config) {
            qWarning().noquote() << "Fotric instrument configuration not read; " << name
                                 << "not changed";
            return;
        }
        config->insert(name, value);
        rest->send("PUT", path, Compact(*config), {}, true);
    });
}

// The general camera setters carry thermal parameters here. Emissivity comes in hundredths: 95 is
// sent as 0.95.
void FotricCamera::setExposure(int value) {
    editInstrument("emissivity", value / 100.0);
}

// Reflected temperature, passed on without scaling, as is the ambient temperature in setSharpness.
void FotricCamera::setGain(int value) {
    editInstrument("reflect-t", value);
}

void FotricCamera::setSharpness(int value) {
    editInstrument("ambient-t", value);
}

// The distance comes in hundredths: 150 is sent as 1.5.
void FotricCamera::setGamma(int value) {
    editInstrument("distance", value / 100.0);
}

QJsonObject FotricCamera::autoAdjust(bool start) {
    // Only a start sends a request. The returned object is empty in both cases and says nothing
    // about the outcome.
    if (start && m_rest) {
        m_rest->send("POST", QStringLiteral("/sensor/cali"), QByteArray("{}"), {});
    }
    return QJsonObject();
}

void FotricCamera::setDetectionContext(const QVariant& context, int flag) {
    auto* table = context.value<CameraRegionTable*>();
    if (flag != 0 || !table || !m_rest) {
        return;
    }
    std::memset(m_type, 0, sizeof m_type);
    // Objects and readings belong to the previous table; without clearing them, poll would go on
    // asking for dropped regions and queryTemperature could answer with their values.
    m_objects.clear();
    m_readings.clear();
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < table->RegionCount(d) && i < kMaxRegions; ++i) {
            // Gives null for a shape other than a rectangle, and such a region gets no measurement
            // object.
            const auto* rect = dynamic_cast<const RoiRect*>(table->Region(d, i));
            if (table->function[d][i] != kFuncTemperature || !rect) {
                continue;
            }
            // Kept for poll, which passes it to the parser of region replies to choose the
            // reading.
            m_type[d][i] = TemperatureHigh(table->paramB[d][i]);
            // paramA carries two values: its low 16 bits are the emissivity in hundredths, and the
            // offset is taken from it through TemperatureHigh.
            QJsonObject object{
                {QStringLiteral("alarm-t"), 100},
                {QStringLiteral("api-visible"), true},
                {QStringLiteral("distance"), m_distance},
                {QStringLiteral("emissivity"), (table->paramA[d][i] & 0xFFFF) / 100.0},
                {QStringLiteral("mb-slot"), 0},
                {QStringLiteral("osd-visible"), true},
                {QStringLiteral("offset"), TemperatureHigh(table->paramA[d][i])},
                {QStringLiteral("reflect-t"), TemperatureHigh(table->paramC[d][i])}};
            const QRect r = rect->rect;
            QString path;
            if (d == 0) {
                // Detection 0 measures a single point at the centre of the rectangle: left 10 and
                // right 20 give x = 15.
                object.insert(QStringLiteral("pos"),
                              QJsonObject{{QStringLiteral("x"), (r.left() + r.right()) / 2},
                                          {QStringLiteral("y"), (r.top() + r.bottom()) / 2}});
                object.insert(QStringLiteral("label"), QStringLiteral("P%1").arg(i));
                path = QStringLiteral("/isp/instrument/objects/points/P%1").arg(i);
            } else {
                QJsonArray polygon;
                // The corners go round the rectangle in order, so the polygon does not cross
                // itself. QRect's right and bottom are the last pixels inside, not one past them.
                for (const QPoint& p :
                     {r.topLeft(), r.bottomLeft(), r.bottomRight(), r.topRight()}) {
                    polygon.append(
                        QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}});
                }
                object.insert(QStringLiteral("polygon"), polygon);
                object.insert(QStringLiteral("label"), QStringLiteral("R%1").arg(i));
                object.insert(QStringLiteral("avg"), true);
                object.insert(QStringLiteral("layer"), 0);
                object.insert(QStringLiteral("max"), true);
                object.insert(QStringLiteral("min"), true);
                path = QStringLiteral("/isp/instrument/objects/regions/R%1").arg(i);
            }
            m_rest->send("PUT", path, Compact(object), {});
            m_objects.append({d, i});
        }
    }
    if (m_objects.isEmpty()) {
        m_pollTimer.stop();
    } else {
        // This call obeys the pending check too: while the requests above are unanswered, the
        // first round is left to the timer.
        poll();
        m_pollTimer.start();
    }
}

void FotricCamera::poll() {
    // A camera that is slow to answer gets no second round on top of the first.
    if (!m_rest || m_rest->pending() > 0) {
        return;
    }
    for (const auto& [d, i] : m_objects) {
        const QString path =
            d == 0 ? QStringLiteral("/isp/instrument/objects/points/P%1?value").arg(i)
                   : QStringLiteral("/isp/instrument/objects/regions/R%1?value").arg(i);
        const int type = m_type[d][i];
        // Region 5 of detection 1 gets key 105. queryTemperature builds the same key, so both must
        // change together; they stay distinct while region numbers are below 100.
        const int key = 100 * d + i;
        m_rest->send("GET", path, QByteArray(),
                     [this, d = d, type, key](const FotricRest::Reply& r) {
                         const auto value = !r.ok()  ? std::nullopt
                                            : d == 0 ? fotric::ParsePointReading(r.body)
                                                     : fotric::ParseRegionReading(r.body, type);
                         // A failed or unreadable reply leaves the old reading in place, which
                         // then ages until queryTemperature no longer accepts it.
                         if (!value) {
                             return;
                         }
                         Reading& reading = m_readings[key];
                         reading.value = *value;
                         // The age counts from the arrival of the reply. Resetting the warning
                         // lets the next gap be logged again.
                         reading.age.start();
                         reading.warned = false;
                     });
    }
}

void FotricCamera::queryTemperature(const QVariant& request, QVariant& result, int flag) {
    if (flag != 0) {
        return;
    }
    const QJsonObject query = request.toJsonObject();
    // A missing key reads as 0, so an empty request asks for detection 0, region 0.
    const int d = query.value(QStringLiteral("detect")).toInt();
    const int i = query.value(QStringLiteral("funcNO")).toInt();
    const auto found = m_readings.find(100 * d + i);
    // The validity test matters because an entry may exist only to remember a warning; its timer
    // was never started.
    if (found != m_readings.end() && found->age.isValid() && found->age.elapsed() < kFreshMs) {
        result = found->value;
        return;
    }
    result = QVariant();  // no reading: the region cannot be decided
    // Creates the entry if there is none, so that the warning appears once per gap and not on each
    // query.
    Reading& reading = m_readings[100 * d + i];
    if (!reading.warned) {
        reading.warned = true;
        qWarning().noquote() << QStringLiteral(
                                    "Fotric camera %1: no current temperature for detection %2 "
                                    "region %3")
                                    .arg(serialNumber())
                                    .arg(d)
                                    .arg(i);
    }
}
