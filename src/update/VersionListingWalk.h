#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <deque>

#include "update/UpdateSettings.h"

class QNetworkAccessManager;
class QNetworkReply;

// One column of the version dialog: names shown on buttons and their download URLs.
struct VersionColumn {
    QStringList names;
    QStringList urls;
};

// What the walk of the update server found.
struct VersionListing {
    bool connected = false;  // some page answered and none timed out
    QString currentUrl;      // the page read last
    QStringList folderTitles;
    QVector<VersionColumn> columns;
    QStringList checksumUrls;

    // URL of the first entry with this name, searching the columns in order; empty if none.
    QString UrlOf(const QString& name) const;
    // "<url>.sha256" when the server listed it, else empty.
    QString ChecksumUrlOf(const QString& url) const;
};

// Fetches the update server's index pages from the base URL down, one at a time and without
// blocking: each folder's pages are walked before the next folder of the same page. A page that
// does not answer in time ends the walk unconnected; one that fails is skipped.
class VersionListingWalk : public QObject {
    Q_OBJECT

  public:
    // Bounds a server whose folders never end.
    static constexpr int kMaxPages = 200;

    VersionListingWalk(QNetworkAccessManager* network, UpdateSettings settings,
                       QObject* parent = nullptr);
    ~VersionListingWalk() override;

    // Starts from the base URL; with no base URL set, finishes unconnected at once.
    void start();
    void cancel();
    bool running() const { return m_running; }
    const VersionListing& listing() const { return m_listing; }

  signals:
    void finished();

  private:
    struct Step {
        enum class Kind { Fetch, AddTitle, AddColumn } kind;
        QString text;  // URL or title
        VersionColumn column;
    };

    void next();
    void onReplyFinished();
    void onTimeout();
    void finish();

    QNetworkAccessManager* m_network;
    UpdateSettings m_settings;
    VersionListing m_listing;
    std::deque<Step> m_steps;
    QPointer<QNetworkReply> m_reply;
    QString m_replyUrl;
    QTimer m_timeout;
    int m_pages = 0;
    bool m_running = false;
};
