/*
 * Turns one index page into packages, folders and checksum URLs. The text of each relevant child
 * of the root is cut into tokens, which are scanned first for packages and checksum files and,
 * only if no package was found, again for folders. Nothing is fetched here: folders are returned
 * by name and the caller builds their URLs.
 */
#include "update/UpdateListing.h"

#include <QDomDocument>
#include <QDomElement>

#include "update/PackageStaging.h"

namespace {

const QString kChecksumSuffix = QStringLiteral(".sha256");

// Name part of a listing line: everything before the blank padding.
QString LineName(const QString& token) {
    const int blank = token.indexOf(QLatin1Char(' '));
    return blank < 0 ? token : token.left(blank);
}

// Cuts at slashes and at CR LF pairs. "A/   1\r\nB/   2" gives "A", "   1", "B", "   2", so a
// folder name is followed by a token that starts with a blank.
QStringList Tokens(const QString& text) {
    QStringList tokens;
    for (const QString& piece : text.split(QLatin1Char('/'))) {
        tokens += piece.split(QStringLiteral("\r\n"));
    }
    return tokens;
}

bool IsPackageName(const QString& candidate) {
    return candidate.startsWith(QLatin1String("Z93")) || candidate.startsWith(QLatin1String("z93"));
}

}  // namespace

ListingPage ParseListing(const QByteArray& body, const QString& pageUrl,
                         const QString& productTag) {
    ListingPage page;
    // Checked before any decoding; wellFormed stays false, so the caller treats the page like one
    // that does not parse.
    if (body.size() > kMaxListingBytes) {
        page.parseError = QStringLiteral("Error: listing of %1 bytes not read").arg(body.size());
        return page;
    }
    QString text = QString::fromUtf8(body);
    // An "<hr>" without an end tag would make the XML parser reject the whole page.
    text.remove(QStringLiteral("<hr>"));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        page.parseError = QStringLiteral("Error: Parse error at line %1, column %2: %3")
                              .arg(line)
                              .arg(column)
                              .arg(message);
        return page;
    }
    page.wellFormed = true;
    // Stays null for an empty tag, and then no folder counts as a title folder.
    const QChar productLetter = productTag.isEmpty() ? QChar() : productTag.at(0).toUpper();

    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("multistage") &&
            child.tagName() != QLatin1String("body")) {
            continue;
        }
        const QStringList t = Tokens(child.text());
        ListingItem packages;
        // The last token is never taken as a name, and a text with fewer than two tokens yields
        // nothing.
        for (int i = 0; i + 1 < t.size(); ++i) {
            // A checksum file names its package too; it is a checksum, not a version.
            if (LineName(t[i]).endsWith(kChecksumSuffix)) {
                page.checksumUrls += pageUrl + LineName(t[i]);
                continue;
            }
            // Only files that are there: a ".tar.gz" line is no ".tar" package as well.
            const QString name = LineName(t[i]);
            if (IsPackageName(name) && !ServerPackageEnding(name).isEmpty()) {
                packages.names += name;
                packages.urls += pageUrl + name;
            }
        }
        if (!packages.names.isEmpty()) {
            page.items += packages;
            // Later children are not read, nor are folders in this one; items from earlier
            // children stay.
            break;
        }
        for (int i = 0; i + 2 < t.size(); ++i) {
            if (!t[i + 1].startsWith(QLatin1Char(' '))) {
                continue;
            }
            ListingItem folder;
            folder.folder = t[i];
            // Tested before the product letter, since "Z93" contains "Z" and would otherwise be
            // skipped with the default tag. With that tag "Line1" becomes a title folder, while
            // "Z94" is skipped.
            if (t[i] == QLatin1String("Z93")) {
                folder.kind = ListingItem::Kind::SubFolder;
            } else if (!productLetter.isNull() && !t[i].contains(productLetter)) {
                folder.kind = ListingItem::Kind::TitleFolder;
            } else {
                continue;
            }
            page.items += folder;
        }
    }
    return page;
}
