#pragma once

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <map>

#include "camera/sdk/StandInBus.h"

// Handle bookkeeping for a family's stand-in library: which bus device a vendor handle opened.
// Handles start at 1 and are never reused within a run.
class StandInHandles {
  public:
    explicit StandInHandles(const char* typeId) : m_bus(StandInBus::forFamily(typeId)) {}

    StandInBus& bus() { return m_bus; }
    int open(const QByteArray& serial) {
        QMutexLocker locker(&m_lock);
        m_handles[++m_next] = serial;
        return m_next;
    }
    void close(int handle) {
        QMutexLocker locker(&m_lock);
        m_handles.erase(handle);
    }
    QByteArray serial(int handle) const {
        QMutexLocker locker(&m_lock);
        const auto found = m_handles.find(handle);
        return found == m_handles.end() ? QByteArray() : found->second;
    }
    // The device behind a handle is there (opened and its cable in).
    bool present(int handle) const {
        const QByteArray s = serial(handle);
        return !s.isEmpty() && m_bus.isPresent(s);
    }
    // Appends "name(arguments)" to the device's call log.
    template <typename... Args>
    void log(int handle, const char* name, Args... args) {
        QStringList parts;
        static_cast<void>((parts << ... << Text(args)));
        m_bus.recordCall(serial(handle), QStringLiteral("%1(%2)").arg(
                                             QLatin1String(name), parts.join(QLatin1Char(','))));
    }

  private:
    static QString Text(const char* text) { return QString::fromLatin1(text); }
    static QString Text(const QString& text) { return text; }
    static QString Text(double value) { return QString::number(value, 'g', 10); }
    static QString Text(float value) { return QString::number(double(value), 'g', 7); }
    static QString Text(int value) { return QString::number(value); }
    static QString Text(unsigned value) { return QString::number(value); }
    static QString Text(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

    StandInBus& m_bus;
    mutable QMutex m_lock;
    std::map<int, QByteArray> m_handles;
    int m_next = 0;
};
