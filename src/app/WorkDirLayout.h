#pragma once

#include <QString>

// Every path of the working directory (the installation folder) in one place. Cameras and
// detections are 0-based here and 1-based in the names ("cammer%1%2", "camera%1/detect%2").
// The monitor runs on the process-wide layout rooted at its current directory; tests root it in
// a temporary folder instead of changing the current directory.
class WorkDirLayout {
  public:
    explicit WorkDirLayout(const QString& root = QStringLiteral("."));

    QString root() const { return m_root; }
    // root/relative
    QString path(const QString& relative) const;

    // Databases and text files.
    QString paramDb() const { return path(QStringLiteral("PARAM.db")); }
    QString serialDb() const { return path(QStringLiteral("SN.db")); }
    QString recordDb() const { return path(QStringLiteral("RECORD.db")); }
    QString recordArchiveDir() const { return path(QStringLiteral("RECORD")); }
    // An archived day of the records: "RECORD/<name>.db".
    QString recordArchiveFile(const QString& name) const;
    QString recordDayFile() const { return path(QStringLiteral("time.txt")); }
    QString resultDb() const { return path(QStringLiteral("ResStatistics.db")); }
    QString resultArchiveDir() const { return path(QStringLiteral("ResStatistics")); }
    // An archived day of the results: "ResStatistics/<name>.db".
    QString resultArchiveFile(const QString& name) const;
    QString resultDayFile() const { return path(QStringLiteral("restime.txt")); }
    // The day queries of the last export, for tools that read the result databases.
    QString exportQueriesFile() const { return path(QStringLiteral("sql.txt")); }
    QString countFile() const { return path(QStringLiteral("count.txt")); }
    QString parameterGroupFile() const { return path(QStringLiteral("sysadd.txt")); }
    QString nameFile() const { return path(QStringLiteral("name.txt")); }
    QString deploySettings() const { return path(QStringLiteral("deploy.ini")); }

    // Parameter groups and the factory copies.
    QString parameterGroupsDir() const { return path(QStringLiteral("paraGroup")); }
    QString factoryParamDb() const { return path(QStringLiteral("paraGroup/default/PARAM.db")); }
    QString factorySerialDb() const { return path(QStringLiteral("paraGroup/default/SN.db")); }

    // Templates and ignore points of one camera's detection: "cammer%1%2".
    QString detectionDir(int camera, int detect) const;
    QString templateFile(int camera, int detect, int slot) const;
    QString ignorePointFile(int camera, int detect) const;
    // Test images saved by the cycle: "originalimage/cammer%1%2".
    QString testImageDir(int camera, int detect) const;
    QString testImageFile(int camera, int detect, const QString& stamp) const;
    // Pictures of the simulated camera at a 0-based position: "cammer%1" with 15, 25, ...
    QString simulatedCameraDir(int position) const;
    QString simulatedCameraImage(int position, int k) const;

    // Archived result images: "alarmimage", "alarmimage/camera%1/detect%2/OK" and ".../NG".
    QString archiveRoot() const { return path(QStringLiteral("alarmimage")); }
    QString archiveDir(int camera, int detect, bool ng) const;
    // The same folder under an archive root handed over separately.
    static QString archiveDir(const QString& archiveRoot, int camera, int detect, bool ng);

    // Screen images, help pages and logs.
    QString imagesDir() const { return path(QStringLiteral("images")); }
    QString helpDir(bool english) const;
    QString logDir() const { return path(QStringLiteral("cnt_net/workspace/LOG")); }
    QString stdoutLogDir() const { return path(QStringLiteral("cnt_net/workspace/log_stdout")); }

    // The process-wide layout (rooted at "." until set).
    static const WorkDirLayout& current();
    static void setCurrent(const WorkDirLayout& layout);

  private:
    QString m_root;
};
