#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The icon of a picture file, or no icon at all when the file is missing or unreadable (the
// button then shows its text alone instead of an empty icon frame).
inline QIcon ScreenIcon(const QString& path) {
    const QPixmap picture(path);
    return picture.isNull() ? QIcon() : QIcon(picture);
}
