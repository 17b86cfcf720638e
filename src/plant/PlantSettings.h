#pragma once

#include <QString>

// The plant link's settings, section [plant] of "deploy.ini":
//   host          (empty)        the plant's MQTT broker; empty switches the link off
//   port          1883
//   machine       (none)         this machine's name, one topic level: letters, digits, - and _
//   prefix        mouldmonitor   first topic level(s)
//   ca            (none)         CA certificate file: the link uses TLS when given
//   user, password (none)        broker login; never logged, never shown
//   outbox_limit  100000         messages kept while the broker cannot be reached
struct PlantSettings {
    static constexpr int kDefaultPort = 1883;
    static constexpr int kDefaultOutboxLimit = 100000;
    static constexpr int kMaxMachineLength = 64;

    QString host;
    int port = kDefaultPort;
    QString machine;
    QString prefix = QStringLiteral("mouldmonitor");
    QString ca;
    QString user;
    QString password;
    int outboxLimit = kDefaultOutboxLimit;

    // Read from the loaded deployment settings.
    static PlantSettings fromDeploySettings();

    bool enabled() const { return !host.isEmpty(); }
    // Why these settings cannot be used (empty when they can): one line for the log and the
    // operation records, naming the key, never a secret.
    QString problem() const;
    // "<prefix>/<machine>/<kind>"
    QString topic(const QString& kind) const;
    // Where the link goes, for the log: host, port, machine, TLS, whether a login is set.
    QString describe() const;
};
