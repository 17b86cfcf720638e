/*
 * Plays scripted HTTP answers to the update tests. Set() files a Route under a path; the server
 * thread takes one connection at a time, and Serve() reads the request, records its path, looks up
 * the Route and writes the answer whole, cut short, held back or not at all. The routes and the
 * request list are shared between threads under m_mutex, the flags are atomics. A path must be
 * Set() before the client asks for it, or the answer is a 404.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An update server on 127.0.0.1 with its own thread, so a client that blocked its thread would
// starve itself, not the server. Answers each request on its own connection, then closes it.
class FakeUpdateServer {
  public:
    struct Route {
        QByteArray body;
        int status = 200;
        qint64 declaredLength = -1;  // Content-Length sent; -1: the body's size
        int cutAfter = -1;           // bytes of the body sent before the connection is closed
        int holdAfter = -1;          // bytes sent, then nothing until Release()
        bool neverAnswer = false;    // the request is read and never answered
    };

    FakeUpdateServer() {
        // The thread writes this local by reference, which is sound because the constructor waits
        // below until it is no longer -1. A failed listen() stores 0, which listening() reports as
        // false.
        std::atomic<int> port{-1};
        m_thread = std::thread([this, &port] {
            QTcpServer server;
            port = server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
            // Keeps unanswered connections open, since destroying a socket would close it and the
            // client would see an end instead of silence. Declared after server, so the sockets go
            // before their parent.
            std::vector<std::unique_ptr<QTcpSocket>> unanswered;
            while (!m_stop) {
                // The short timeout lets the loop look at m_stop about every 20 ms while no client
                // connects.
                if (!server.waitForNewConnection(20)) {
                    continue;
                }
                std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
                if (Serve(socket.get())) {
                    socket->disconnectFromHost();
                    if (socket->state() != QAbstractSocket::UnconnectedState) {
                        socket->waitForDisconnected(1000);
                    }
                } else {
                    unanswered.push_back(std::move(socket));
                }
            }
        });
        while (port < 0) {
            std::this_thread::yield();
        }
        m_port = port;
    }
    ~FakeUpdateServer() {
        // The flag must be set before join(): it ends both the accept loop and a hold inside
        // Serve().
        m_stop = true;
        Release();
        m_thread.join();
    }

    bool listening() const { return m_port > 0; }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    void Set(const QString& path, const Route& route) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = route;
    }
    // Stays in force for the server's lifetime: a holdAfter route served later passes straight
    // through.
    void Release() { m_released = true; }
    bool holding() const { return m_holding; }
    QStringList requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // An index page as the server writes it: CRLF lines, names padded with blanks.
    static QByteArray IndexPage(const QString& path, const QStringList& entries) {
        QByteArray page = "<html>\r\n<head><title>Index of " + path.toUtf8() +
                          "</title></head>\r\n<body>\r\n<h1>Index of " + path.toUtf8() +
                          "</h1><hr><pre><a href=\"../\">../</a>\r\n";
        for (const QString& entry : entries) {
            const QByteArray name = entry.toUtf8();
            page += "<a href=\"" + name + "\">" + name + "</a>" +
                    QByteArray(qMax(1, 51 - name.size()), ' ') + "14-Dec-2026 01:00" +
                    (name.endsWith('/') ? "       -" : "    1234") + "\r\n";
        }
        return page + "</pre><hr></body>\r\n</html>\r\n";
    }

  private:
    // False when the request is to be left unanswered.
    bool Serve(QTcpSocket* socket) {
        QByteArray request;
        while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000)) {
            request += socket->readAll();
        }
        // "GET /monitor/ HTTP/1.1" gives "/monitor/". A request without a second word gives an
        // empty path instead of failing.
        const QString path = QString::fromUtf8(request.split(' ').value(1));
        Route route;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before the answer, so unknown and never-answered paths are in requests()
            // too.
            m_requests += path;
            known = m_routes.contains(path);
            route = m_routes.value(path);
        }
        if (!known) {
            route.status = 404;
            route.body = "not found";
        }
        if (route.neverAnswer) {
            return false;
        }
        // Taken before cutAfter shortens the body, so a body of 200000 bytes cut at 100000 still
        // announces 200000.
        const qint64 length = route.declaredLength >= 0 ? route.declaredLength : route.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) +
                          (route.status == 200 ? " OK" : " Not Found") +
                          "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        QByteArray body = route.body;
        if (route.cutAfter >= 0) {
            body.truncate(route.cutAfter);
        }
        if (route.holdAfter >= 0) {
            // holdAfter counts body bytes only; the header is sent in front of them.
            Send(socket, head + body.left(route.holdAfter));
            m_holding = true;
            while (!m_released && !m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_holding = false;
            Send(socket, body.mid(route.holdAfter));
        } else {
            Send(socket, head + body);
        }
        return true;
    }
    static void Send(QTcpSocket* socket, const QByteArray& bytes) {
        socket->write(bytes);
        // No event loop runs in this thread, so the bytes must be pushed out here. Two seconds
        // without progress or a lost connection ends the wait.
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(2000)) {
        }
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_holding{false};
    int m_port = 0;
    mutable std::mutex m_mutex;
    QMap<QString, Route> m_routes;
    QStringList m_requests;
};
