/*
 * Runs a real mosquitto as a child process and watches it with a libmosquitto client. The broker's
 * constructor picks the port and writes the configuration once, so each start after a stop or kill
 * finds the same port, logins and stored sessions. The probe subscribes from its connect callback
 * and collects messages on the client's network thread; tests read them through copies made under
 * m_mutex. The waits here block their thread and need no Qt event loop.
 */
#include "MqttTestBroker.h"

#include <mosquitto.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "support/WaitFor.h"

namespace {
int FreePort() {
    QTcpServer server;
    // Port 0 lets the system choose. The server closes on return, which frees the port for the
    // broker; 0 as the result means listening failed, and start then gives up.
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool Accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}
}  // namespace

MqttTestBroker::MqttTestBroker(const QString& user, const QString& password) {
    m_port = FreePort();
    QFile conf(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    conf.open(QIODevice::WriteOnly);
    // Started by root it would drop to the user "mosquitto", who cannot read this folder.
    conf.write("user root\n");
    conf.write(QStringLiteral("listener %1 127.0.0.1\npersistence true\npersistence_location %2/\n")
                   .arg(m_port)
                   .arg(m_dir.path())
                   .toUtf8());
    // Without a user anybody may connect; with one, only a client that knows the password written
    // to the file here.
    if (user.isEmpty()) {
        conf.write("allow_anonymous true\n");
    } else {
        const QString file = m_dir.filePath(QStringLiteral("passwords"));
        QProcess::execute(QStringLiteral("mosquitto_passwd"),
                          {QStringLiteral("-b"), QStringLiteral("-c"), file, user, password});
        conf.write(QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(file).toUtf8());
    }
    conf.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

MqttTestBroker::~MqttTestBroker() {
    kill();
}

bool MqttTestBroker::start() {
    if (m_port == 0) {
        return false;
    }
    m_process.start(QStringLiteral("mosquitto"),
                    {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    // A started process need not be listening yet, so the port is tried until a connection
    // succeeds.
    return WaitBlocked([this] { return Accepts(m_port); }, 15000);
}

void MqttTestBroker::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            kill();
        }
    }
}

void MqttTestBroker::kill() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waiting for the end frees the port and the folder before a restart or the destructor
        // goes on.
        m_process.waitForFinished(10000);
    }
}

MqttProbe::MqttProbe(int port, const QString& topicFilter, const QString& clientId,
                     const QString& user, const QString& password)
    : m_filter(topicFilter.toUtf8()) {
    mosquitto_lib_init();
    // Without an id the library makes one up, which it allows only for a clean session; the false
    // in the other branch is what makes the broker keep the session.
    m_mosq = clientId.isEmpty() ? mosquitto_new(nullptr, true, this)
                                : mosquitto_new(clientId.toUtf8().constData(), false, this);
    mosquitto_message_callback_set(m_mosq, &MqttProbe::onMessage);
    mosquitto_connect_callback_set(m_mosq, &MqttProbe::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &MqttProbe::onSubscribe);
    if (!user.isEmpty()) {
        mosquitto_username_pw_set(m_mosq, user.toUtf8().constData(), password.toUtf8().constData());
    }
    mosquitto_connect(m_mosq, "127.0.0.1", port, 5);
    mosquitto_loop_start(m_mosq);
}

MqttProbe::~MqttProbe() {
    // An unforced loop_stop waits for the network thread to end, which it does only after a
    // disconnect, so this comes first.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

void MqttProbe::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* probe = static_cast<MqttProbe*>(self);
    if (rc == 0) {
        // Subscribing here rather than after connecting repeats it on each reconnect, so a probe
        // with a clean session hears messages again after a broker restart.
        mosquitto_subscribe(mosq, nullptr, probe->m_filter.constData(), 1);
    }
}

void MqttProbe::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* probe = static_cast<MqttProbe*>(self);
    std::lock_guard<std::mutex> lock(probe->m_mutex);
    probe->m_subscribed = true;
}

void MqttProbe::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* probe = static_cast<MqttProbe*>(self);
    std::lock_guard<std::mutex> lock(probe->m_mutex);
    // The library frees the message after the callback, so topic and payload are copied.
    probe->m_messages.append(
        {QString::fromUtf8(message->topic),
         QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
         message->retain});
}

bool MqttProbe::connected() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Means that a subscription was once answered; it stays true when the broker goes away later.
    return m_subscribed;
}

QVector<MqttProbe::Message> MqttProbe::messages() const {
    // A copy of its own: a shared buffer would be detached by the reader outside the lock while
    // the client's thread appends to it.
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<Message> copy;
    copy.reserve(m_messages.size());
    for (const Message& m : m_messages) {
        copy.append(m);
    }
    return copy;
}

QVector<MqttProbe::Message> MqttProbe::on(const QString& topicSuffix) const {
    QVector<Message> matching;
    for (const Message& m : messages()) {
        // The slash makes the suffix match whole topic levels: "result" fits
        // "mouldmonitor/M1/result" but not "mouldmonitor/M1/lastresult".
        if (m.topic.endsWith(QLatin1Char('/') + topicSuffix)) {
            matching.append(m);
        }
    }
    return matching;
}

bool MqttProbe::waitFor(const QString& topicSuffix,
                        const std::function<bool(const QVector<Message>&)>& check,
                        int timeout_ms) const {
    // Each round hands the check the full list so far, including messages that came before this
    // call.
    return WaitBlocked([&] { return check(on(topicSuffix)); }, timeout_ms);
}
