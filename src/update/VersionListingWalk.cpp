/*
 * Walks the server's index pages depth first, driven by a queue of steps. next() carries out title
 * and column steps directly and returns at a fetch; the reply handler parses the page, puts its
 * steps at the front of the queue and calls next() again. At most one request is open at a time,
 * and an empty queue ends the walk through finish().
 */
#include "update/VersionListingWalk.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtDebug>

#include "update/UpdateListing.h"

QString VersionListing::UrlOf(const QString& name) const {
    for (const VersionColumn& column : columns) {
        const int i = column.names.indexOf(name);
        if (i >= 0) {
            return column.urls.value(i);
        }
    }
    return QString();
}

// Needs the exact URL plus suffix, as ParseListing() composed it from the page URL and the file
// name.
QString VersionListing::ChecksumUrlOf(const QString& url) const {
    const QString checksum = url + QStringLiteral(".sha256");
    return checksumUrls.contains(checksum) ? checksum : QString();
}

VersionListingWalk::VersionListingWalk(QNetworkAccessManager* network, UpdateSettings settings,
                                       QObject* parent)
    : QObject(parent), m_network(network), m_settings(std::move(settings)) {
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &VersionListingWalk::onTimeout);
}

VersionListingWalk::~VersionListingWalk() {
    cancel();
}

void VersionListingWalk::start() {
    cancel();
    m_listing = VersionListing();
    m_steps.clear();
    m_pages = 0;
    m_running = true;
    const QUrl base(m_settings.baseUrl);
    if (m_settings.baseUrl.isEmpty() || !base.isValid() ||
        (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https"))) {
        qInfo().noquote() << "update: no update server set";
        // Queued, so that finished() does not fire inside start(); running() is true until then.
        QMetaObject::invokeMethod(this, &VersionListingWalk::finish, Qt::QueuedConnection);
        return;
    }
    m_steps.push_back({Step::Kind::Fetch, m_settings.baseUrl, {}});
    next();
}

// Emits no finished() and keeps what m_listing holds.
void VersionListingWalk::cancel() {
    m_timeout.stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // The member is cleared and the signals are cut before abort(), which emits finished()
        // itself and would otherwise lead into onReplyFinished() and on to the next page.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_steps.clear();
    m_running = false;
}

void VersionListingWalk::next() {
    while (!m_steps.empty()) {
        // Moved out before the pop, which destroys the queue's element.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        if (step.kind == Step::Kind::AddTitle) {
            m_listing.folderTitles += step.text;
        } else if (step.kind == Step::Kind::AddColumn) {
            // Counts requests, failed ones included. At the 201st the queue is emptied, and the
            // walk finishes with what it has.
            m_listing.columns += step.column;
        } else if (++m_pages > kMaxPages) {
            qWarning() << "update: listing has more than" << kMaxPages << "pages, rest not read";
            m_steps.clear();
        } else {
            m_replyUrl = step.text;
            QNetworkRequest request{QUrl(step.text)};
            m_reply = m_network->get(request);
            connect(m_reply, &QNetworkReply::finished, this, &VersionListingWalk::onReplyFinished);
            connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received) {
                if (received > kMaxListingBytes && m_reply) {
                    m_reply->abort();  // finishes with an error: the page is skipped
                }
            });
            // Covers the whole page: it is not restarted when data arrives, so a slow page times
            // out too.
            m_timeout.start(m_settings.listingTimeout_ms);
            return;
        }
    }
    finish();
}

void VersionListingWalk::onTimeout() {
    if (!m_reply) {
        return;
    }
    qInfo().noquote() << "error" << m_replyUrl << "did not answer within"
                      << m_settings.listingTimeout_ms << "ms";
    cancel();
    // Overrides pages that answered earlier, though their titles and columns stay in the listing.
    m_listing.connected = false;
    finish();
}

void VersionListingWalk::onReplyFinished() {
    m_timeout.stop();
    QNetworkReply* reply = m_reply;
    // Cleared before next(), which stores the following request here.
    m_reply = nullptr;
    if (!reply) {
        return;
    }
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qInfo().noquote() << "update: listing" << m_replyUrl << "failed:" << reply->errorString();
        next();
        return;
    }
    // Set before parsing, so a page that answers but does not parse still counts as a connection.
    m_listing.connected = true;
    m_listing.currentUrl = m_replyUrl;
    // The one byte over the limit lets ParseListing() notice an oversized page: 1048577 bytes are
    // refused, whereas a read cut at 1048576 would pass as a complete page.
    const ListingPage page = ParseListing(reply->read(kMaxListingBytes + 1), m_replyUrl);
    if (!page.wellFormed) {
        qInfo().noquote() << page.parseError << "in" << m_replyUrl;
        next();
        return;
    }
    m_listing.checksumUrls += page.checksumUrls;
    // This page's steps go before the rest: each folder is walked before its next sibling.
    std::deque<Step> steps;
    for (const ListingItem& item : page.items) {
        switch (item.kind) {
            case ListingItem::Kind::Packages:
                steps.push_back({Step::Kind::AddColumn, QString(), {item.names, item.urls}});
                break;
            case ListingItem::Kind::TitleFolder:
                // The title goes ahead of the fetch, so it is recorded before anything found in
                // that folder. Title folders hang off the base URL, sub-folders off the page just
                // read: base "x/" with folder "A" gives "x/A/", and "Z93" on that page gives
                // "x/A/Z93/".
                steps.push_back({Step::Kind::AddTitle, item.folder, {}});
                steps.push_back(
                    {Step::Kind::Fetch, m_settings.baseUrl + item.folder + QLatin1Char('/'), {}});
                break;
            case ListingItem::Kind::SubFolder:
                steps.push_back(
                    {Step::Kind::Fetch, m_replyUrl + item.folder + QLatin1Char('/'), {}});
                break;
        }
    }
    // With folders A and B on the first page, the steps from A's page land before B's title and
    // fetch, so the columns keep page order.
    m_steps.insert(m_steps.begin(), steps.begin(), steps.end());
    next();
}

void VersionListingWalk::finish() {
    // Cleared before the signal, so a connected slot sees running() false and may call start()
    // again.
    m_running = false;
    emit finished();
}
