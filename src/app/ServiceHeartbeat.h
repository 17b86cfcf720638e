#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Talks to the service manager (systemd) through sd_notify, when it started the monitor with a
// NOTIFY_SOCKET; without one it does nothing at all.
//   READY=1     once the IO thread polls the board and the board holds the clamp (or there is no
//               board answering), sent from the GUI thread's event loop, so the screen runs too.
//   WATCHDOG=1  every quarter of WATCHDOG_USEC, from a timer of the GUI thread, and only while
//               the IO thread has turned its loop since the last ping: a frozen GUI thread or a
//               stopped IO thread ends the pings and systemd restarts the monitor.
// WATCHDOG_USEC is taken whichever process of the service the manager addressed it to: the
// monitor may run under the X starter, which is the service's main process (NotifyAccess=all).
class ServiceHeartbeat : public QObject {
    Q_OBJECT
  public:
    struct Probe {
        // The board holds the published outputs, or no board answers to hold them.
        std::function<bool()> ioReady;
        // Grows while the IO thread runs.
        std::function<quint64()> ioPasses;
    };

    static constexpr int kReadyPollMs = 20;
    static constexpr int kMinPingMs = 50;

    explicit ServiceHeartbeat(Probe probe, QObject* parent = nullptr);
    ~ServiceHeartbeat() override;

    // A NOTIFY_SOCKET was given.
    bool active() const { return m_active; }
    bool readySent() const { return m_readySent; }
    // 0 when the manager asked for no watchdog pings.
    int pingIntervalMs() const { return m_pingMs; }
    // The monitor is on its way out: says so once and stops pinging.
    void stopping();

  private:
    void tick();
    void notify(const QByteArray& state);

    Probe m_probe;
    QTimer m_timer;
    bool m_active = false;
    bool m_readySent = false;
    bool m_stopping = false;
    bool m_ioStallReported = false;
    int m_pingMs = 0;
    quint64 m_lastPasses = 0;
};
