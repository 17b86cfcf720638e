/*
 * Presents the picture files of one source, camera and detection as a flat list. select() stores
 * the choice and refresh() reads the folder into m_entries within a model reset. The row functions
 * answer from that cache, so files added or removed later show only after another refresh().
 */
#include "archive/PictureListModel.h"

#include <QDir>
#include <QFileInfo>

#include "app/WorkDirLayout.h"

PictureListModel::PictureListModel(QObject* parent) : QAbstractListModel(parent) {}

void PictureListModel::select(PictureSource source, int camera, int detection) {
    m_source = source;
    m_camera = camera;
    m_detection = detection;
    refresh();
}

void PictureListModel::refresh() {
    // Clearing and filling must both lie inside the reset, because views may not use old indexes
    // while the rows change.
    beginResetModel();
    m_entries.clear();
    // An empty folder marks a source without files. It must skip the listing below, as QDir with
    // an empty path means the current directory.
    m_folder.clear();
    const WorkDirLayout& layout = WorkDirLayout::current();
    QStringList patterns;
    QDir::SortFlags sort = QDir::Unsorted;
    switch (m_source) {
        case PictureSource::Template:
            m_folder = layout.detectionDir(m_camera, m_detection);
            patterns << QStringLiteral("template*.bmp");
            sort = QDir::Name;
            break;
        case PictureSource::OkRecords:
        case PictureSource::NgRecords:
            m_folder =
                layout.archiveDir(m_camera, m_detection, m_source == PictureSource::NgRecords);
            patterns << QStringLiteral("*.jpg");
            sort = QDir::Time;  // newest first
            break;
        default:
            break;
    }
    if (!m_folder.isEmpty()) {
        const QFileInfoList files =
            QDir(m_folder).entryInfoList(patterns, QDir::Files | QDir::Readable, sort);
        m_entries.reserve(files.size());
        for (const QFileInfo& file : files) {
            m_entries.append({file.fileName(), file.lastModified()});
        }
    }
    endResetModel();
}

// Built from the cached listing; whether the file still exists is not checked.
QString PictureListModel::filePath(int row) const {
    if (row < 0 || row >= m_entries.size()) {
        return QString();
    }
    return QDir(m_folder).filePath(m_entries[row].name);
}

QDateTime PictureListModel::modified(int row) const {
    return row >= 0 && row < m_entries.size() ? m_entries[row].modified : QDateTime();
}

int PictureListModel::rowCount(const QModelIndex& parent) const {
    // List rows have no children, so a valid parent must give 0.
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_entries.size()) {
        return QVariant();
    }
    const Entry& entry = m_entries[index.row()];
    // Template names carry no time, so it is added here; archived names already contain their time
    // stamp.
    if (m_source == PictureSource::Template) {
        return entry.name + QLatin1Char(' ') +
               entry.modified.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    }
    return entry.name;
}
