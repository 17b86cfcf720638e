#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include "update/PackageDownload.h"
#include "update/UpdateSettings.h"
#include "update/VersionListingWalk.h"
#include "update/VersionPaging.h"

// What the version dialog shows and does, without widgets: the server's listing in pages and
// the download of one version. Everything runs on the owner's thread without blocking it.
class VersionLibrary : public QObject {
    Q_OBJECT

  public:
    explicit VersionLibrary(UpdateSettings settings, QObject* parent = nullptr);

    // Walks the server's listing; listingReady() follows.
    void fetch();
    bool fetching() const { return m_walk.running(); }
    const VersionListing& listing() const { return m_walk.listing(); }
    VersionPaging& paging() { return m_paging; }

    // Downloads and stages the named version (the first column holding it). False when the name
    // is not listed or a download runs.
    bool download(const QString& name);
    void cancel() { m_download.cancel(); }
    bool downloading() const { return m_download.running(); }
    const PackageDownload& lastDownload() const { return m_download; }

  signals:
    void listingReady(bool connected);
    void progress(qint64 received, qint64 total);
    void downloadFinished(bool ok);

  private:
    UpdateSettings m_settings;
    QNetworkAccessManager m_network;
    VersionListingWalk m_walk;
    PackageDownload m_download;
    VersionPaging m_paging;
};
