// An update server's index page: whatever the server sends, the walk gets only package names
// that begin with the product tag, URLs below the page and folders of the two known kinds.
#include "FuzzSupport.h"
#include "update/UpdateListing.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietQtMessages();
    const QString pageUrl = QStringLiteral("http://127.0.0.1/monitor/V1/");
    const ListingPage page = ParseListing(FuzzBytes(data, size), pageUrl);
    if (!page.wellFormed) {
        FUZZ_CHECK(page.parseError.startsWith(QLatin1String("Error: ")));
        FUZZ_CHECK(page.items.isEmpty() && page.checksumUrls.isEmpty());
        return 0;
    }
    FUZZ_CHECK(page.parseError.isEmpty());
    for (const QString& url : page.checksumUrls) {
        FUZZ_CHECK(url.startsWith(pageUrl) && url.endsWith(QLatin1String(".sha256")));
    }
    int packageColumns = 0;
    for (const ListingItem& item : page.items) {
        switch (item.kind) {
            case ListingItem::Kind::Packages:
                // Packages end the walk: one column, and the page's last item.
                ++packageColumns;
                FUZZ_CHECK(&item == &page.items.last());
                FUZZ_CHECK(!item.names.isEmpty() && item.names.size() == item.urls.size());
                for (int k = 0; k < item.names.size(); ++k) {
                    const QString& name = item.names[k];
                    FUZZ_CHECK(name.startsWith(QLatin1String("Z93")) ||
                               name.startsWith(QLatin1String("z93")));
                    FUZZ_CHECK(name.endsWith(QLatin1String(".gz")) ||
                               name.endsWith(QLatin1String(".tar")) ||
                               name.endsWith(QLatin1String(".rar")));
                    FUZZ_CHECK(item.urls[k] == pageUrl + name);
                }
                break;
            case ListingItem::Kind::SubFolder:
                FUZZ_CHECK(item.folder == QLatin1String("Z93"));
                FUZZ_CHECK(item.names.isEmpty() && item.urls.isEmpty());
                break;
            case ListingItem::Kind::TitleFolder:
                FUZZ_CHECK(!item.folder.contains(QLatin1Char('Z')));
                FUZZ_CHECK(item.names.isEmpty() && item.urls.isEmpty());
                break;
        }
    }
    FUZZ_CHECK(packageColumns <= 1);
    return 0;
}
