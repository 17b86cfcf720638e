#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstring>

// The service manager's end of sd_notify for a test: a Unix datagram socket bound in a temporary
// folder; its path is what NOTIFY_SOCKET names. Messages are read without waiting.
class NotifySocket {
  public:
    NotifySocket() {
        m_path = m_dir.filePath(QStringLiteral("notify"));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        if (m_fd < 0 || size_t(path.size()) >= sizeof(address.sun_path)) {
            return;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~NotifySocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool isValid() const { return m_dir.isValid() && m_bound; }
    QString path() const { return m_path; }

    // Every message that arrived since the last call, oldest first.
    QList<QByteArray> take() {
        QList<QByteArray> messages;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n < 0) {
                return messages;
            }
            messages.append(QByteArray(buffer, int(n)));
        }
    }

    // How many of the messages carry the line "<assignment>" (e.g. "WATCHDOG=1").
    static int count(const QList<QByteArray>& messages, const QByteArray& assignment) {
        int n = 0;
        for (const QByteArray& m : messages) {
            n += m.split('\n').contains(assignment) ? 1 : 0;
        }
        return n;
    }

  private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
};
