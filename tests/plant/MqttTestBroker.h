#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <memory>
#include <mutex>

struct mosquitto;

// Debian's mosquitto on 127.0.0.1 and a free port, for one test: started, killed and started
// again on the same port. Optionally with a login (password file made by mosquitto_passwd).
class MqttTestBroker {
  public:
    explicit MqttTestBroker(const QString& user = {}, const QString& password = {});
    ~MqttTestBroker();

    bool start();
    // Ends the broker at once (SIGKILL): its clients lose their connections, no state is saved.
    void kill();
    // Ends it with SIGTERM: it saves its sessions and queued messages first.
    void stop();
    int port() const { return m_port; }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A subscriber on the test broker (libmosquitto on its own thread) that keeps every message.
class MqttProbe {
  public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    // With a client id the probe keeps its session on the broker: messages published while it
    // is away (the broker restarting) wait for it. The broker then needs persistence.
    MqttProbe(int port, const QString& topicFilter, const QString& clientId = {},
              const QString& user = {}, const QString& password = {});
    ~MqttProbe();

    bool connected() const;
    QVector<Message> messages() const;
    QVector<Message> on(const QString& topicSuffix) const;
    // Waits (running no event loop) until a message on the topic suffix satisfies the check.
    bool waitFor(const QString& topicSuffix,
                 const std::function<bool(const QVector<Message>&)>& check,
                 int timeout_ms = 30000) const;

  private:
    static void onMessage(mosquitto*, void* self, const struct mosquitto_message* message);
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    mosquitto* m_mosq = nullptr;
    QByteArray m_filter;
    mutable std::mutex m_mutex;
    QVector<Message> m_messages;
    bool m_subscribed = false;
};
