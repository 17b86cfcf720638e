/*
 * Swaps in its own Qt message handler for an object's lifetime and gathers warning texts for a
 * test to count or print. The list is static because the handler is a plain function without an
 * object, and one mutex guards it against threads that log meanwhile.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <string>

// Collects the warning lines logged from any thread while it exists (one at a time).
class WarningCollector {
  public:
    WarningCollector() {
        std::lock_guard<std::mutex> lock(mutex());
        // Emptied before the handler goes in, so an earlier collector's lines are not counted.
        lines().clear();
        m_previous = qInstallMessageHandler(Collect);
    }
    ~WarningCollector() { qInstallMessageHandler(m_previous); }
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    // Warnings containing the text.
    int Count(const QString& text) const {
        std::lock_guard<std::mutex> lock(mutex());
        return lines().filter(text).size();
    }
    std::string Joined() const {
        std::lock_guard<std::mutex> lock(mutex());
        return lines().join(QLatin1Char('\n')).toStdString();
    }

  private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Nothing is forwarded to m_previous, so other message types are dropped meanwhile.
        if (type == QtWarningMsg) {
            std::lock_guard<std::mutex> lock(mutex());
            lines() << message;
        }
    }

    QtMessageHandler m_previous;
};
