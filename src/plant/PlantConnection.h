#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

#include "plant/PlantSettings.h"

struct mosquitto;

// One MQTT session with the plant's broker (libmosquitto), driven by its owner's thread: the
// owner waits on socket() and calls pump(); callbacks arrive inside pump(). Keepalive 5 s; the
// broker's last will says Offline on the status topic, retained. A lost or refused session is
// closed here and opened again by the owner: the outbox, not this session, holds what is unsent.
class PlantConnection {
  public:
    static constexpr int kKeepalive_s = 5;
    struct Events {
        std::function<void()> connected;
        // The session failed or was refused; the text names why, never a secret.
        std::function<void(const QString&)> lost;
        std::function<void(int mid)> acknowledged;
    };

    PlantConnection(const PlantSettings& settings, Events events);
    ~PlantConnection();
    PlantConnection(const PlantConnection&) = delete;
    PlantConnection& operator=(const PlantConnection&) = delete;

    // Starts connecting; false (lost() told why) when it cannot even start.
    bool open();
    void close();
    bool isOpen() const { return m_mosq != nullptr; }
    bool isConnected() const { return m_connected; }
    // Connecting for longer than this counts as lost.
    bool connectOverdue(std::chrono::steady_clock::time_point now) const;

    int socket() const;
    bool wantWrite() const;
    // Reads, writes and keeps the session alive; closes it when it failed.
    void pump(bool readable, bool writable);
    // QoS 1; the message id, or -1 when the session cannot take it.
    int publish(const QString& topic, const QByteArray& payload, bool retain);
    // Ends the session cleanly (no last will).
    void disconnect();

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    void fail(const QString& why);

    PlantSettings m_settings;
    Events m_events;
    mosquitto* m_mosq = nullptr;
    bool m_connected = false;
    bool m_failed = false;
    QString m_failure;
    std::chrono::steady_clock::time_point m_openedAt;
};
