/*
 * Loads the user texts from a JSON resource into one flat array and looks them up by message and
 * language. FillTextCatalogue has to finish before other threads read, because the array has no
 * lock. UiText is CatalogueText with the current language index.
 */
#include "app/TextCatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <array>

#include "app/AppGlobals.h"
#include "app/Resources.h"

namespace {

std::array<QString, kCatalogueRows * kCatalogueLanguages>& table() {
    static std::array<QString, kCatalogueRows * kCatalogueLanguages> texts;
    return texts;
}

// The position of a key is its language index, so the order here decides which text a language
// number shows.
const char* const kColumnKeys[kCatalogueLanguages] = {"zh", "en", "tw", "ja"};

}  // namespace

int FillTextCatalogue() {
    InitCoreResources();
    QFile file(QStringLiteral(":/catalogue/texts.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "text catalogue missing from the program resources";
        return 0;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "text catalogue damaged:" << error.errorString() << "at" << error.offset;
        return 0;
    }
    auto& texts = table();
    int filled = 0;
    for (const QJsonValue& value : doc.object().value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        // A row whose "n" is missing or not a number reads as -1 and is skipped like one out of
        // range.
        const int n = row.value(QStringLiteral("n")).toInt(-1);
        if (n < 0 || n >= kCatalogueRows) {
            qWarning() << "text catalogue row out of range:" << n;
            continue;
        }
        for (int l = 0; l < kCatalogueLanguages; ++l) {
            // Message 3 in language 1 lands at 3 * 4 + 1 = 13. A missing language key stores an
            // empty text.
            texts[n * kCatalogueLanguages + l] =
                row.value(QLatin1String(kColumnKeys[l])).toString();
        }
        // Counts rows read, not distinct messages: a repeated "n" overwrites the earlier texts and
        // counts again.
        ++filled;
    }
    return filled;
}

QString CatalogueText(int message, int language) {
    if (message < 0 || message >= kCatalogueRows) {
        return QString();
    }
    return table()[message * kCatalogueLanguages + EffectiveLanguage(language)];
}

QString UiText(int message) {
    return CatalogueText(message, g_languageIndex);
}
