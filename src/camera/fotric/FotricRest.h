#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

// The camera's REST interface through Qt's network classes, on the GUI thread's event loop.
// Requests run one at a time in the order given, each on a fresh connection, each bounded by a
// timeout; a reply is handed to its callback and never waited for, except by sendNow at
// start-up (discovery and open).
class FotricRest : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTimeoutMs = 500;
    static constexpr int kMaxBodyBytes = 1024;

    struct Reply {
        int status = 0;  // HTTP status; 0 when none came (refused, timed out, dropped)
        QByteArray body;
        bool ok() const { return status == 200 || status == 201; }
    };
    using Done = std::function<void(const Reply&)>;

    FotricRest(const QString& host, int port, QObject* parent = nullptr);
    ~FotricRest() override;

    // method "GET", "PUT" or "POST"; body is compact JSON (a body over 1024 bytes is not sent:
    // the callback gets status 0). `first` puts the request before every waiting one (the second
    // step of a read-change-write).
    void send(const QByteArray& method, const QString& path, const QByteArray& body, Done done,
              bool first = false);
    // Waits for the reply (at most the timeout) while running a local event loop. Start-up only.
    Reply sendNow(const QByteArray& method, const QString& path,
                  const QByteArray& body = QByteArray());
    int pending() const { return int(m_queue.size()) + (m_busy ? 1 : 0); }
    QString host() const { return m_host; }
    int port() const { return m_port; }

  private:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;
        Done done;
    };
    void next();

    QString m_host;
    int m_port;
    QNetworkAccessManager m_network;
    std::deque<Request> m_queue;
    bool m_busy = false;
};
