/*
 * Joins the two halves of the tour and provides the recursive folder copy that lays out a working
 * directory.
 */
#include "ScreenTour.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QStringList& TourLanguages() {
    // The position is the language index used across the tour: "en" is 1.
    static const QStringList names = {QStringLiteral("zh"), QStringLiteral("en"),
                                      QStringLiteral("tw"), QStringLiteral("ja")};
    return names;
}

bool TourScreens(const QString& factoryDir, int language, const ScreenVisitor& visit,
                 QString* error) {
    return TourMainScreens(factoryDir, language, visit, error) &&
           TourPageScreens(factoryDir, language, visit, error);
}

bool CopyTree(const QString& from, const QString& to) {
    QDir source(from);
    if (!source.exists() || !QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // QFile::copy never overwrites, so an existing target file ends the copy with false,
        // leaving what was already copied.
        if (entry.isDir() ? !CopyTree(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}
