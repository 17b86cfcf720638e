#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <QVector>

// The picture sources of the area-settings page and the image browser.
enum class PictureSource { Template = 0, Live = 1, LastNg = 2, OkRecords = 3, NgRecords = 4 };

// The list of the image browser: one row per matching file of the current source, camera and
// detection. Rows hold only a name and a time, so a folder of thousands of archived pictures is
// one directory listing and a model reset, not one widget per file.
//   templates:  "template*.bmp" in the detection folder, "<name> yyyy-MM-dd hh.mm.ss"
//   OK/NG:      "*.jpg" in the archive folder, newest first, the name
//   live, last NG: no rows
class PictureListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit PictureListModel(QObject* parent = nullptr);

    // Camera and detection are 0-based. Rebuilds the list.
    void select(PictureSource source, int camera, int detection);
    void refresh();

    PictureSource source() const { return m_source; }
    int camera() const { return m_camera; }
    int detection() const { return m_detection; }
    // Full path of a row's file; empty outside the list.
    QString filePath(int row) const;
    QDateTime modified(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    struct Entry {
        QString name;
        QDateTime modified;
    };
    QString m_folder;
    QVector<Entry> m_entries;
    PictureSource m_source = PictureSource::Template;
    int m_camera = 0;
    int m_detection = 0;
};
