/*
 * Sends HTTP requests to one host from a queue, with one in flight at a time. send() queues a
 * request and starts next() when idle; next() takes the front request, sends it, and is called
 * again from the finished handler once the callback has run. m_busy stays true from the first
 * request taken until next() finds the queue empty. sendNow() puts a local event loop around the
 * same queue, so it also waits behind requests already there.
 */
#include "camera/fotric/FotricRest.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

FotricRest::FotricRest(const QString& host, int port, QObject* parent)
    : QObject(parent), m_host(host), m_port(port) {}

FotricRest::~FotricRest() = default;

void FotricRest::send(const QByteArray& method, const QString& path, const QByteArray& body,
                      Done done, bool first) {
    Request request{method, path, body, std::move(done)};
    if (first) {
        m_queue.push_front(std::move(request));
    } else {
        m_queue.push_back(std::move(request));
    }
    if (!m_busy) {
        next();
    }
}

void FotricRest::next() {
    if (m_queue.empty()) {
        m_busy = false;
        return;
    }
    m_busy = true;
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    if (request.body.size() > kMaxBodyBytes) {
        if (request.done) {
            request.done(Reply());
        }
        // m_busy is still true, so a send() from the callback just queues. The timer resumes the
        // queue from the event loop, so a run of oversized bodies does not recurse.
        QTimer::singleShot(0, this, &FotricRest::next);
        return;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_host);
    url.setPort(m_port);
    // "/a?b=1" becomes path "/a" and query "b=1"; setPath() alone would percent-encode the
    // question mark.
    const int query = request.path.indexOf(QLatin1Char('?'));
    url.setPath(query < 0 ? request.path : request.path.left(query));
    if (query >= 0) {
        url.setQuery(request.path.mid(query + 1));
    }
    QNetworkRequest http(url);
    http.setTransferTimeout(kTimeoutMs);
    // A fresh connection per request, as the camera expects.
    http.setRawHeader("Connection", "close");
    if (!request.body.isEmpty()) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }
    QNetworkReply* reply = m_network.sendCustomRequest(
        http, request.method, request.body.isEmpty() ? QByteArray() : request.body);
    auto done = std::make_shared<Done>(std::move(request.done));
    connect(reply, &QNetworkReply::finished, this, [this, reply, done] {
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->read(64 * 1024);
        reply->deleteLater();
        // The callback runs before next(), so a request it sends with `first` set overtakes those
        // waiting.
        if (*done) {
            (*done)(result);
        }
        next();
    });
}

FotricRest::Reply FotricRest::sendNow(const QByteArray& method, const QString& path,
                                      const QByteArray& body) {
    // The callback may outlive this call (a reply after the guard below), so it holds only
    // shared state and a guarded pointer.
    auto state = std::make_shared<std::pair<bool, Reply>>(false, Reply());
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    send(method, path, body, [state, guard](const Reply& reply) {
        state->first = true;
        state->second = reply;
        if (guard) {
            guard->quit();
        }
    });
    // The transfer timeout ends the request; this only guards against a reply that never ends.
    QTimer::singleShot(4 * kTimeoutMs, &loop, &QEventLoop::quit);
    // An oversized body can be answered inside send(), before the loop runs, and that quit() would
    // have no effect on a later exec().
    if (!state->first) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return state->second;
}
