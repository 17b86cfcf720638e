/*
 * Runs one MQTT session through libmosquitto's single-step loop calls, without a network thread of
 * its own. open() prepares the handle and starts connecting, and pump() then moves the data,
 * during which the library calls the static callbacks. A callback that sees a failure only records
 * it with fail(). pump() closes the session and tells the owner once the library calls have
 * returned, so the handle is not destroyed from inside its own callback.
 */
#include "plant/PlantConnection.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "plant/PlantMessages.h"

namespace {
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// Messages sent and not yet acknowledged; more wait in the library's queue, in order.
constexpr int kMaxInflight = 100;

QString ErrorText(int rc) {
    // For this code the real reason is in errno, which a later call may overwrite, so the text
    // must be fetched promptly.
    if (rc == MOSQ_ERR_ERRNO) {
        return QString::fromLocal8Bit(strerror(errno));
    }
    return QString::fromUtf8(mosquitto_strerror(rc));
}
}  // namespace

PlantConnection::PlantConnection(const PlantSettings& settings, Events events)
    : m_settings(settings), m_events(std::move(events)) {
    static std::once_flag init;
    // The library needs one initialisation before its other calls, however many connections are
    // made.
    std::call_once(init, [] { mosquitto_lib_init(); });
}

PlantConnection::~PlantConnection() {
    close();
}

bool PlantConnection::open() {
    close();
    m_failed = false;
    m_openedAt = std::chrono::steady_clock::now();
    // Machine "M7" gives the id "mouldmonitor-M7". A broker drops an older session when a new one
    // uses the same id, so machine names must differ.
    const QByteArray clientId = ("mouldmonitor-" + m_settings.machine).toUtf8();
    m_mosq = mosquitto_new(clientId.constData(), true, this);
    if (!m_mosq) {
        m_events.lost(QStringLiteral("no MQTT session could be made"));
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m_mosq, kMaxInflight);
    mosquitto_connect_callback_set(m_mosq, &PlantConnection::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &PlantConnection::onDisconnect);
    mosquitto_publish_callback_set(m_mosq, &PlantConnection::onPublish);
    // The will travels in the connect request, so it has to be set before connecting starts.
    const QByteArray willTopic = m_settings.topic(QStringLiteral("status")).toUtf8();
    const QByteArray will = PlantMessages::offline(m_settings.machine);
    int rc =
        mosquitto_will_set(m_mosq, willTopic.constData(), will.size(), will.constData(), 1, true);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.user.isEmpty()) {
        // An empty password is passed as null, which sends the user name alone.
        rc = mosquitto_username_pw_set(
            m_mosq, m_settings.user.toUtf8().constData(),
            m_settings.password.isEmpty() ? nullptr : m_settings.password.toUtf8().constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.ca.isEmpty()) {
        rc = mosquitto_tls_set(m_mosq, m_settings.ca.toLocal8Bit().constData(), nullptr, nullptr,
                               nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        // Success here only means the attempt has begun; m_connected stays false until onConnect()
        // sees the broker accept.
        rc = mosquitto_connect_async(m_mosq, m_settings.host.toUtf8().constData(), m_settings.port,
                                     kKeepalive_s);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        // Taken before close(), whose own system calls could change errno.
        const QString why = ErrorText(rc);
        close();
        m_events.lost(QStringLiteral("cannot reach the broker at %1:%2 (%3)")
                          .arg(m_settings.host)
                          .arg(m_settings.port)
                          .arg(why));
        return false;
    }
    return true;
}

void PlantConnection::close() {
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_connected = false;
}

bool PlantConnection::connectOverdue(std::chrono::steady_clock::time_point now) const {
    // Exactly 10 s after open() is not yet overdue; anything longer is.
    return m_mosq && !m_connected && now - m_openedAt > kConnectTimeout;
}

int PlantConnection::socket() const {
    return m_mosq ? mosquitto_socket(m_mosq) : -1;
}

bool PlantConnection::wantWrite() const {
    return m_mosq && mosquitto_want_write(m_mosq);
}

void PlantConnection::fail(const QString& why) {
    // The first reason wins: a refusal noted in onConnect() is not overwritten by the general
    // error the loop call may return afterwards.
    if (!m_failed) {
        m_failed = true;
        m_failure = why;
    }
}

void PlantConnection::pump(bool readable, bool writable) {
    if (!m_mosq) {
        return;
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (readable) {
        rc = mosquitto_loop_read(m_mosq, 1);
    }
    // Reading can leave replies to send, so the library is asked again even when the owner did not
    // find the socket writable.
    if (rc == MOSQ_ERR_SUCCESS && (writable || mosquitto_want_write(m_mosq))) {
        rc = mosquitto_loop_write(m_mosq, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        // Sends the keepalive pings, so pump() must also be called regularly when there is no
        // traffic, with both flags false.
        rc = mosquitto_loop_misc(m_mosq);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(m_connected ? QStringLiteral("lost the broker at %1:%2 (%3)")
                               .arg(m_settings.host)
                               .arg(m_settings.port)
                               .arg(ErrorText(rc))
                         : QStringLiteral("cannot reach the broker at %1:%2 (%3)")
                               .arg(m_settings.host)
                               .arg(m_settings.port)
                               .arg(ErrorText(rc)));
    }
    if (m_failed) {
        // The session is closed before lost() runs, so the handler may call open() again at once.
        // Until then the null handle makes further pumps return early, and the loss is told once.
        const QString why = m_failure;
        close();
        m_events.lost(why);
    }
}

int PlantConnection::publish(const QString& topic, const QByteArray& payload, bool retain) {
    // Before the broker has accepted, a message is turned down rather than queued, and the caller
    // keeps it.
    if (!m_mosq || !m_connected) {
        return -1;
    }
    int mid = 0;
    const QByteArray t = topic.toUtf8();
    const int rc = mosquitto_publish(m_mosq, &mid, t.constData(), payload.size(),
                                     payload.constData(), 1, retain);
    // The same id comes back through acknowledged() once the broker confirms the message.
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void PlantConnection::disconnect() {
    if (m_mosq && m_connected) {
        mosquitto_disconnect(m_mosq);
        // Pushes the disconnect packet out now, because close() destroys the handle and no later
        // pump() could send it. Without that packet the broker would publish the will.
        mosquitto_loop_write(m_mosq, 1);
    }
    close();
}

void PlantConnection::onConnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<PlantConnection*>(self);
    if (rc != 0) {
        c->fail(QStringLiteral("the broker at %1:%2 refused the connection (%3)")
                    .arg(c->m_settings.host)
                    .arg(c->m_settings.port)
                    .arg(QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    // Set before the event, so that its handler can already publish.
    c->m_connected = true;
    c->m_events.connected();
}

void PlantConnection::onDisconnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<PlantConnection*>(self);
    // Zero means the disconnect was requested on this side, which is no failure.
    if (rc != 0) {
        c->fail(QStringLiteral("lost the broker at %1:%2 (%3)")
                    .arg(c->m_settings.host)
                    .arg(c->m_settings.port)
                    .arg(ErrorText(rc)));
    }
}

void PlantConnection::onPublish(mosquitto*, void* self, int mid) {
    static_cast<PlantConnection*>(self)->m_events.acknowledged(mid);
}
