/*
 * Checks listing pages, package endings and version paging on plain values, without starting a
 * server or an event loop. IndexPage() is static and only builds the page text, which
 * ParseListing() turns into items, URLs or a parse error. The paging test works on column sizes
 * alone.
 */
#include <gtest/gtest.h>

#include "FakeUpdateServer.h"
#include "update/PackageStaging.h"
#include "update/UpdateListing.h"
#include "update/VersionPaging.h"

namespace {

// The address that listed names are resolved against. FoldersByKind passes it with a "/monitor/"
// page, which does not matter there because only folder names are compared.
const QString kPage = QStringLiteral("http://127.0.0.1/monitor/V1/");

// Keeps the page's order, so the tests check order as well as membership.
QStringList Folders(const ListingPage& page, ListingItem::Kind kind) {
    QStringList names;
    for (const ListingItem& item : page.items) {
        if (item.kind == kind) {
            names += item.folder;
        }
    }
    return names;
}

}  // namespace

// Every listed package once, under its own name; nothing that is not on the server.
TEST(UpdateListing, PackagesAsListed) {
    // Near misses are mixed in: X93_c has a package ending but another prefix, Z93_f ends in
    // ".bak", and the .sha256 file belongs in checksumUrls, not among the packages.
    const ListingPage page = ParseListing(
        FakeUpdateServer::IndexPage(
            "/monitor/V1/", {"Z93_a.tar.gz", "z93_b.rar", "X93_c.tar.gz", "Z93_a.tar.gz.sha256",
                             "notes.txt", "Z93_d.tar", "Z93_e.tar.xz", "Z93_f.tar.gz.bak", "Sub/"}),
        kPage);
    ASSERT_TRUE(page.wellFormed) << page.parseError.toStdString();
    ASSERT_EQ(page.items.size(), 1);  // packages end the page: its folder is not visited
    const ListingItem& column = page.items[0];
    EXPECT_EQ(column.kind, ListingItem::Kind::Packages);
    EXPECT_EQ(column.names,
              (QStringList{"Z93_a.tar.gz", "z93_b.rar", "Z93_d.tar", "Z93_e.tar.xz"}));
    // urls runs parallel to names: index 3 is the fourth package. value() gives an empty string if
    // the list is too short, where [] would assert.
    EXPECT_EQ(column.urls.value(3), kPage + "Z93_e.tar.xz");
    EXPECT_EQ(page.checksumUrls, QStringList{kPage + "Z93_a.tar.gz.sha256"});
}

TEST(UpdateListing, FoldersByKind) {
    const ListingPage page = ParseListing(
        FakeUpdateServer::IndexPage("/monitor/", {"V1/", "Z93/", "Zeta/", "V2/", "readme.txt"}),
        kPage);
    ASSERT_TRUE(page.wellFormed) << page.parseError.toStdString();
    // Folder names come without their slash. "Zeta/" shows that a leading Z is not enough for a
    // SubFolder.
    EXPECT_EQ(Folders(page, ListingItem::Kind::TitleFolder), (QStringList{"V1", "V2"}));
    EXPECT_EQ(Folders(page, ListingItem::Kind::SubFolder), QStringList{"Z93"});
    EXPECT_EQ(Folders(page, ListingItem::Kind::Packages), QStringList{});
}

TEST(UpdateListing, BadBytesGiveNothing) {
    const struct {
        const char* name;
        QByteArray body;
        const char* error;
    } cases[] = {
        {"unclosed element", "<html><body><pre>Z93_a.tar.gz   1\r\n</body></html>",
         "Error: Parse error at line 2, column "},
        {"empty", "", "Error: Parse error at line "},
        {"binary", QByteArray("\0\xff\xfe<\x01", 5), "Error: Parse error at line "},
        {"too large", QByteArray(kMaxListingBytes + 1, ' '), "Error: listing of "},
    };
    for (const auto& c : cases) {
        const ListingPage page = ParseListing(c.body, kPage);
        EXPECT_FALSE(page.wellFormed) << c.name;
        EXPECT_TRUE(page.items.isEmpty()) << c.name;
        EXPECT_TRUE(page.parseError.startsWith(QLatin1String(c.error)))
            << c.name << ": " << page.parseError.toStdString();
    }
}

TEST(UpdateListing, PackageEndings) {
    // The two functions differ on purpose-built names: USB accepts "Z93_a.tar.gz.bak" and a bare
    // ".tar.gz" but no plain ".tar", while the server side does the reverse.
    const struct {
        const char* name;
        const char* usb;
        const char* server;
    } cases[] = {
        {"Z93_a.tar.gz", ".tar.gz", ".tar.gz"},
        {"Z93_a.tar", "", ".tar"},
        {"Z93_b.tar.xz", ".tar.xz", ".tar.xz"},
        {"z93_c.rar", ".rar", ".rar"},
        {"Z93_target.tar.gz", ".tar.gz", ".tar.gz"},  // "tar" inside the name is no ending
        {"Z93_a.tar.gz.bak", ".tar.gz", ""},
        {"Z93_a.zip", "", ""},
        {".tar.gz", ".tar.gz", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsbPackageEnding(c.name), QLatin1String(c.usb)) << c.name;
        EXPECT_EQ(ServerPackageEnding(c.name), QLatin1String(c.server)) << c.name;
    }
}

// Eight versions: seven on the first page, the eighth alone on the second; paging stops at
// both ends. An empty column has no page to turn.
TEST(VersionPaging, EightVersionsInOneColumn) {
    VersionPaging paging({8, 0});
    EXPECT_EQ(paging.pageCount(0), 2);
    EXPECT_EQ(paging.visibleIds(0), (QVector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Rows count within the current page, so id 7 has none until the page is turned and then sits
    // in row 0.
    EXPECT_EQ(paging.rowOf(0, 7), -1);
    paging.nextPage(0);
    EXPECT_EQ(paging.visibleIds(0), QVector<int>{7});
    EXPECT_EQ(paging.rowOf(0, 7), 0);
    paging.nextPage(0);
    EXPECT_EQ(paging.currentPage(0), 1);
    paging.previousPage(0);
    paging.previousPage(0);
    EXPECT_EQ(paging.currentPage(0), 0);
    paging.nextPage(1);
    // Column 5 does not exist; turning its page must do no harm.
    paging.nextPage(5);
    EXPECT_EQ(paging.currentPage(1), 0);
    EXPECT_TRUE(paging.visibleIds(1).isEmpty());
}
