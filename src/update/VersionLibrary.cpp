/*
 * Joins the listing walk, the paging and the package download over one shared network manager. A
 * finished walk rebuilds the paging before listingReady() goes out; download() then looks names up
 * in that listing.
 */
#include "update/VersionLibrary.h"

#include <QNetworkProxy>

VersionLibrary::VersionLibrary(UpdateSettings settings, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_walk(&m_network, m_settings),
      m_download(&m_network, m_settings) {
    // The update server sits on the plant network; no proxy from the environment is wanted.
    m_network.setProxy(QNetworkProxy::NoProxy);
    // Also runs after a timeout, when the columns found until then are still paged.
    connect(&m_walk, &VersionListingWalk::finished, this, [this] {
        QVector<int> sizes;
        for (const VersionColumn& column : m_walk.listing().columns) {
            sizes += column.names.size();
        }
        m_paging = VersionPaging(sizes);
        emit listingReady(m_walk.listing().connected);
    });
    connect(&m_download, &PackageDownload::progress, this, &VersionLibrary::progress);
    connect(&m_download, &PackageDownload::finished, this, &VersionLibrary::downloadFinished);
}

// Empties the old listing at once, so download() finds no name until the walk has read it again.
void VersionLibrary::fetch() {
    m_walk.start();
}

bool VersionLibrary::download(const QString& name) {
    const QString url = listing().UrlOf(name);
    if (url.isEmpty() || m_download.running()) {
        return false;
    }
    return m_download.start(name, url, listing().ChecksumUrlOf(url));
}
