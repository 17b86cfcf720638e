/*
 * Tells systemd that the service is ready, alive or stopping, tied to the progress of IO polling.
 * A timer drives tick(), which first polls for readiness and then sends a watchdog ping when the
 * pass count has changed. As tick() runs in the event loop, a blocked loop stops the pings too.
 * Without NOTIFY_SOCKET the object stays idle.
 */
#include "app/ServiceHeartbeat.h"

#include <systemd/sd-daemon.h>

#include <QtDebug>
#include <algorithm>

#include "app/ImportantLog.h"

ServiceHeartbeat::ServiceHeartbeat(Probe probe, QObject* parent)
    : QObject(parent), m_probe(std::move(probe)) {
    m_active = !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
    if (!m_active) {
        return;
    }
    bool ok = false;
    const qint64 usec = qEnvironmentVariable("WATCHDOG_USEC").toLongLong(&ok);
    if (ok && usec > 0) {
        // systemd gives microseconds, and dividing by 4000 yields a quarter of the interval in
        // milliseconds: 20000000 becomes 5000, before the clamp to kMinPingMs and 60000.
        m_pingMs = int(std::clamp<qint64>(usec / 4000, kMinPingMs, 60000));
    }
    connect(&m_timer, &QTimer::timeout, this, &ServiceHeartbeat::tick);
    m_timer.start(kReadyPollMs);
}

ServiceHeartbeat::~ServiceHeartbeat() = default;

void ServiceHeartbeat::notify(const QByteArray& state) {
    // Never unsets the environment: the X session of a later start reads the same variables.
    const int sent = sd_notify(0, state.constData());
    if (sent < 0) {
        qWarning().noquote() << "service manager notification failed:" << sent;
    }
}

void ServiceHeartbeat::tick() {
    if (m_stopping) {
        return;
    }
    if (!m_readySent) {
        if (!m_probe.ioReady()) {
            return;
        }
        m_readySent = true;
        // The first ping, one interval later, needs the count to have moved on from this value.
        m_lastPasses = m_probe.ioPasses();
        notify(QByteArrayLiteral("READY=1\nSTATUS=IO board polled, clamp held until judged"));
        qCInfo(lcImportant).noquote()
            << "service ready: IO board polled"
            << (m_pingMs > 0 ? QStringLiteral("(watchdog ping every %1 ms)").arg(m_pingMs)
                             : QStringLiteral("(no watchdog)"));
        if (m_pingMs == 0) {
            m_timer.stop();
            return;
        }
        m_timer.start(m_pingMs);
        return;
    }
    const quint64 passes = m_probe.ioPasses();
    // No ping is sent while the count stands still, which lets systemd's watchdog time run out.
    // The flag limits the report to one per stall.
    if (passes == m_lastPasses) {
        if (!m_ioStallReported) {
            m_ioStallReported = true;
            qCritical().noquote() << "IO thread stalled: the service watchdog is no longer fed";
            notify(QByteArrayLiteral("STATUS=IO thread stalled"));
        }
        return;
    }
    m_lastPasses = passes;
    if (m_ioStallReported) {
        m_ioStallReported = false;
        qWarning().noquote() << "IO thread runs again: the service watchdog is fed again";
    }
    notify(QByteArrayLiteral("WATCHDOG=1"));
}

void ServiceHeartbeat::stopping() {
    // Repeated calls send nothing more, and m_stopping also keeps a late tick() quiet.
    if (!m_active || m_stopping) {
        return;
    }
    m_stopping = true;
    m_timer.stop();
    notify(QByteArrayLiteral("STOPPING=1"));
}
