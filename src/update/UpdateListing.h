#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One step found on an update server's index page, in page order.
struct ListingItem {
    enum class Kind {
        Packages,     // a column of packages: names and their download URLs
        TitleFolder,  // a first-level folder: adds a title, fetched from the base URL
        SubFolder,    // a "Z93" folder: fetched below the page's own URL
    };
    Kind kind = Kind::Packages;
    QStringList names;
    QStringList urls;
    QString folder;
};

struct ListingPage {
    bool wellFormed = false;
    // "Error: Parse error at line L, column C: message" when not well-formed.
    QString parseError;
    QVector<ListingItem> items;
    // Full URLs of "<package>.sha256" files listed on the page.
    QStringList checksumUrls;
};

// Pages larger than this are not parsed (a listing is a few kilobytes).
constexpr int kMaxListingBytes = 1 << 20;

// Reads one index page as the update server writes it: "<hr>" removed, the rest parsed as XML,
// and every "multistage" or "body" child of the root walked. A line whose name holds ".gz",
// ".tar" or ".rar" and begins "Z93"/"z93" names a package (a ".tar.gz" file gives two names,
// with and without ".gz"); a child with packages ends the walk. Otherwise a name followed by
// blank-padded columns is a folder: one without the product letter is a title folder, "Z93" a
// sub-folder, others are skipped. Pure: bytes in, items out, whatever the bytes are.
ListingPage ParseListing(const QByteArray& body, const QString& pageUrl,
                         const QString& productTag = QStringLiteral("Z93"));
