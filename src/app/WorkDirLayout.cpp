/*
 * Builds the names of files and folders below one root; it only forms strings and neither creates
 * nor checks anything on disk. The members go through path(), except the static archiveDir, which
 * takes its root from the caller. Code without a layout of its own uses current(), which
 * setCurrent replaces.
 */
#include "app/WorkDirLayout.h"

#include <QDir>

namespace {
WorkDirLayout& processLayout() {
    static WorkDirLayout layout;
    return layout;
}
}  // namespace

// An empty root would turn "images" into "/images" at the top of the file system, so it becomes
// ".". cleanPath drops a trailing slash: "/tmp/x/" gives "/tmp/x/images", with a single separator.
WorkDirLayout::WorkDirLayout(const QString& root)
    : m_root(root.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(root)) {}

QString WorkDirLayout::path(const QString& relative) const {
    return m_root + QLatin1Char('/') + relative;
}

QString WorkDirLayout::recordArchiveFile(const QString& name) const {
    return recordArchiveDir() + QLatin1Char('/') + name + QStringLiteral(".db");
}

QString WorkDirLayout::resultArchiveFile(const QString& name) const {
    return resultArchiveDir() + QLatin1Char('/') + name + QStringLiteral(".db");
}

// Camera 0, detection 1 gives "cammer12". The folder names are data on disk, so their spelling
// must stay.
QString WorkDirLayout::detectionDir(int camera, int detect) const {
    return path(QStringLiteral("cammer%1%2").arg(camera + 1).arg(detect + 1));
}

QString WorkDirLayout::templateFile(int camera, int detect, int slot) const {
    return detectionDir(camera, detect) + QStringLiteral("/template%1.bmp").arg(slot);
}

QString WorkDirLayout::ignorePointFile(int camera, int detect) const {
    return detectionDir(camera, detect) + QStringLiteral("/ignorepoint.bmp");
}

QString WorkDirLayout::testImageDir(int camera, int detect) const {
    return path(QStringLiteral("originalimage/cammer%1%2").arg(camera + 1).arg(detect + 1));
}

QString WorkDirLayout::testImageFile(int camera, int detect, const QString& stamp) const {
    return testImageDir(camera, detect) + QStringLiteral("/template%1.bmp").arg(stamp);
}

// Position 0 gives "cammer15" and position 1 "cammer25", the same folders as
// detectionDir(position, 4).
QString WorkDirLayout::simulatedCameraDir(int position) const {
    return path(QStringLiteral("cammer%1").arg(position * 10 + 15));
}

QString WorkDirLayout::simulatedCameraImage(int position, int k) const {
    return simulatedCameraDir(position) + QStringLiteral("/template%1.bmp").arg(k);
}

QString WorkDirLayout::archiveDir(int camera, int detect, bool ng) const {
    return archiveDir(archiveRoot(), camera, detect, ng);
}

// Camera 0, detection 2 with ng set gives "<archiveRoot>/camera1/detect3/NG".
QString WorkDirLayout::archiveDir(const QString& archiveRoot, int camera, int detect, bool ng) {
    return archiveRoot + QStringLiteral("/camera%1/detect%2/%3")
                             .arg(camera + 1)
                             .arg(detect + 1)
                             .arg(ng ? QStringLiteral("NG") : QStringLiteral("OK"));
}

QString WorkDirLayout::helpDir(bool english) const {
    return path(english ? QStringLiteral("help-en") : QStringLiteral("help"));
}

const WorkDirLayout& WorkDirLayout::current() {
    return processLayout();
}

// Assigns into the object that current() refers to, so references already held see the new root.
// There is no lock, so set it before other threads read the layout.
void WorkDirLayout::setCurrent(const WorkDirLayout& layout) {
    processLayout() = layout;
}
