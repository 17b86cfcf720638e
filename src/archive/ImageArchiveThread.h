#pragma once

#include <QDateTime>
#include <QString>
#include <QThread>
#include <functional>

#include "app/WorkDirLayout.h"

class ArchiveSlots;
struct ArchiveCounters;

// Writes the archived result images: every pass takes the pending NG and OK images of every
// camera and detection, keeps at most "NG-Rec" / "OK-Rec" JPEGs per folder and counts what it
// wrote. Folders: "<root>/camera%1/detect%2/NG" and ".../OK" (1-based numbers). A limit of 0
// archives nothing of that kind (the image is dropped and not counted).
class ImageArchiveThread : public QThread {
    Q_OBJECT
  public:
    ImageArchiveThread(ArchiveSlots* archive, ArchiveCounters* counters, int cameraCount,
                       int okKeep, int ngKeep,
                       const QString& root = WorkDirLayout::current().archiveRoot(),
                       QObject* parent = nullptr);
    ~ImageArchiveThread() override;

    // Pauses after a written image: 1000 ms after an NG image whose OK companion follows (so
    // the two names differ in their second), 200 ms otherwise.
    void SetWriteDelays(int companionMs, int otherMs);
    // Clock for the file names (tests pin it).
    void SetClock(std::function<QDateTime()> clock);

    // One pass over all cameras and detections. Returns the number of images written.
    int RunPass();

    // Asks the loop to stop and waits at most timeout_ms for it (a pass may be writing a
    // file). True when the thread has ended.
    bool Stop(int timeout_ms = 3000);

    static QString FolderPath(const QString& root, int camera, int detect, bool ng);
    // "yyyy-MM-dd_hh.mm.ss", preceded by "<prefix>_" when the prefix is above 0.
    static QString FileBaseName(const QDateTime& time, int prefix);
    // "<folder>/<baseName>.jpg" as an absolute path; when that file exists (two images of one
    // camera and detection within a second), the first free "<baseName>_<n>.jpg", n = 2, 3 ...
    static QString FreeImagePath(const QString& folder, const QString& baseName);
    // Deletes the oldest "*.jpg" of the folder so that at most keep - 1 remain.
    static void EnforceRetention(const QString& folder, int keep);

  signals:
    void imageSaved(const QString& path);
    // After every counted image: the counters now include it ("count.txt" is written
    // on this, never before the count). Emitted on the thread that ran the pass.
    void countsChanged();
    // A picture or the counts could not be written (full disk, read-only folder): the monitor
    // judges on, and says so on the screen. Emitted on the thread that tried.
    void writeFailed(const QString& path);
    // Every image taken from its slot: the absolute path written, or empty when it was not
    // written (failed, or its kind is not kept). serial is the slot's (ArchiveSlots::Store).
    // Emitted on the thread that ran the pass.
    void imageArchived(int camera, int detect, bool ng, quint64 serial, const QString& path);

  protected:
    void run() override;

  private:
    // The absolute path written, empty on failure.
    QString WriteImage(const QImage& image, const QString& folder, int keep, int prefix);
    void Pause(int ms);

    ArchiveSlots* m_slots;
    ArchiveCounters* m_counters;
    int m_cameraCount;
    int m_okKeep;
    int m_ngKeep;
    QString m_root;
    int m_companionMs = 1000;
    int m_otherMs = 200;
    std::function<QDateTime()> m_clock;
};

// Creates the archive folders of every camera and detection: "./alarmimage/camera%1/detect%2/NG"
// and ".../OK", and "./originalimage/cammer%1%2" for the test images.
void CreateArchiveFolders(int cameraCount, const WorkDirLayout& layout = WorkDirLayout::current());
