#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// Routes the framework's messages into glog, keeps the previous run's log under a dated name
// and keeps the log folders from growing without bound. Constructing it does the whole set-up;
// it is created once, right after the application object.
class LogManager : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxLogFiles = 50;
    static constexpr int kMaxStdoutFiles = 10;

    explicit LogManager(QObject* parent = nullptr);

    static LogManager* instance();
    static LogManager* create();

    // Renames the "log*.log" files of dir (newest first) to "glog_<now>.txt"; a file whose new
    // name is taken already is deleted instead, so only the newest of one second survives.
    static void KeepPreviousLogs(const QString& dir, const QDateTime& now);
    // Deletes the oldest files of dir until at most maxFiles remain.
    static void PruneFolder(const QString& dir, int maxFiles);
};
