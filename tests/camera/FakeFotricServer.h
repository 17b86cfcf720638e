/*
 * Plays the HTTP side of a camera within the event loop of the thread that creates it. Bytes from
 * each connection collect in m_buffers until the header and the announced body are complete.
 * onData() then records the request, and after that mode decides whether it is answered from
 * statuses, replies and jconfig. Tests steer it by changing these public members between requests.
 * An answered connection is closed by the server, so each answer ends its connection.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A Fotric camera's REST interface on 127.0.0.1 for tests: answers the requests the driver makes
// from a table of replies, keeps the instrument configuration it is given, and records every
// request it receives (method, path with query, body) in order.
class FakeFotricServer : public QObject {
  public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;
    };
    // Drop aborts the connection and Silent leaves it open without a reply. The request has been
    // recorded by then in both modes.
    enum class Mode { Answer, Drop, Silent };

    FakeFotricServer() {
        replies[QStringLiteral("/sensor/dimension")] = R"({"w":32,"h":24})";
        replies[QStringLiteral("/admin/boot-id")] = R"({"boot-id":"7f3a"})";
        replies[QStringLiteral("/stream/video/raw")] = R"({"max-packet-size":1400})";
        jconfig = QJsonObject{
            {"emissivity", 0.9}, {"reflect-t", 20}, {"ambient-t", 25}, {"distance", 1.0}};
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port, so servers in parallel test runs do not
        // collide; port() tells which one it was.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // The path must match in full, query included: asking for ".../P0" does not count requests for
    // ".../P0?value".
    int count(const QString& path) const {
        int n = 0;
        for (const Request& r : requests) {
            n += r.path == path ? 1 : 0;
        }
        return n;
    }
    QStringList lines() const {
        QStringList out;
        for (const Request& r : requests) {
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        }
        return out;
    }

    QMap<QString, QByteArray> replies;  // path (with query) -> body of a 200 reply
    QMap<QString, int> statuses;        // path -> another status
    QJsonObject jconfig;
    QList<Request> requests;
    Mode mode = Mode::Answer;

  private:
    void onData(QTcpSocket* socket) {
        // TCP may deliver a request in pieces, so the bytes are gathered per socket and each call
        // tries again with all that has come so far.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QList<QByteArray> head = buffer.left(headEnd).split('\n');
        int length = 0;
        for (const QByteArray& line : head) {
            // Header names are case-insensitive, hence the lower-case comparison. The prefix is 15
            // characters long, which is where the number begins; without this header the body
            // length stays 0.
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toInt();
            }
        }
        // The 4 is the blank line after the header: with headEnd 50 and a body of 6, parsing waits
        // for 60 bytes.
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        const QList<QByteArray> first = head.value(0).trimmed().split(' ');
        Request request{first.value(0), QString::fromLatin1(first.value(1)),
                        buffer.mid(headEnd + 4, length)};
        // This ends the life of the entry that buffer refers to, so the request had to take its
        // own copies first.
        m_buffers.remove(socket);
        requests << request;
        if (mode == Mode::Drop) {
            socket->abort();
            return;
        }
        if (mode == Mode::Silent) {
            return;
        }
        int status = statuses.value(request.path, 200);
        // A path that is not in the table is answered with an empty object and, unless statuses
        // says otherwise, with 200.
        QByteArray body = replies.value(request.path, "{}");
        if (request.path == QLatin1String("/isp/instrument/jconfig")) {
            if (request.method == "PUT") {
                // A PUT replaces the whole configuration, so a client that wants to keep the other
                // values has to send them back too.
                jconfig = QJsonDocument::fromJson(request.body).object();
            }
            body = QJsonDocument(jconfig).toJson(QJsonDocument::Compact);
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body);
        // Unlike abort(), this lets the bytes already written go out before the connection closes.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};
