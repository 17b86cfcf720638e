/*
 * Moves pending result images out of the archive slots and into JPEG folders of limited size. The
 * thread repeats RunPass with a short pause until it is interrupted; a pass reads the flags, takes
 * each image, trims its folder, writes the file and then reports by signal and counter. RunPass
 * can also be called directly, and then it sleeps and emits on the caller's thread. The slots and
 * counters are borrowed pointers and must outlive this object. The delays and the clock are read
 * without a lock, so set them before start().
 */
#include "archive/ImageArchiveThread.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>

#include "app/WorkDirLayout.h"
#include "archive/ArchiveSlots.h"

namespace {

constexpr int kPassPauseMs = 100;

}  // namespace

// A camera count outside 0 to kMaxCameras is clamped, and with 0 a pass does nothing. counters may
// be null, which turns counting off; archive may not.
ImageArchiveThread::ImageArchiveThread(ArchiveSlots* archive, ArchiveCounters* counters,
                                       int cameraCount, int okKeep, int ngKeep, const QString& root,
                                       QObject* parent)
    : QThread(parent),
      m_slots(archive),
      m_counters(counters),
      m_cameraCount(qBound(0, cameraCount, kMaxCameras)),
      m_okKeep(okKeep),
      m_ngKeep(ngKeep),
      m_root(root),
      m_clock([] { return QDateTime::currentDateTime(); }) {}

ImageArchiveThread::~ImageArchiveThread() {
    Stop();
}

void ImageArchiveThread::SetWriteDelays(int companionMs, int otherMs) {
    m_companionMs = companionMs;
    m_otherMs = otherMs;
}

void ImageArchiveThread::SetClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

// False means the wait timed out and the thread is still running.
bool ImageArchiveThread::Stop(int timeout_ms) {
    requestInterruption();
    return isRunning() ? wait(ulong(timeout_ms)) : true;
}

void ImageArchiveThread::run() {
    while (!isInterruptionRequested()) {
        RunPass();
        Pause(kPassPauseMs);
    }
}

void ImageArchiveThread::Pause(int ms) {
    // Short steps so that Stop does not wait for a whole pause.
    for (int waited = 0; waited < ms && !isInterruptionRequested(); waited += 20) {
        // The last step is cut to what remains: 50 ms sleeps 20, 20 and 10.
        QThread::msleep(static_cast<unsigned long>(qMin(20, ms - waited)));
    }
}

QString ImageArchiveThread::FolderPath(const QString& root, int camera, int detect, bool ng) {
    return WorkDirLayout::archiveDir(root, camera, detect, ng);
}

QString ImageArchiveThread::FileBaseName(const QDateTime& time, int prefix) {
    const QString stamp = time.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    return prefix > 0 ? QStringLiteral("%1_%2").arg(prefix).arg(stamp) : stamp;
}

QString ImageArchiveThread::FreeImagePath(const QString& folder, const QString& baseName) {
    const QString absolute = QDir(folder).absolutePath();
    QString path = QStringLiteral("%1/%2.jpg").arg(absolute, baseName);
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = QStringLiteral("%1/%2_%3.jpg").arg(absolute, baseName).arg(n);
    }
    return path;
}

void ImageArchiveThread::EnforceRetention(const QString& folder, int keep) {
    QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoDotAndDotDot);
    // Newest first. The name breaks ties between equal time stamps, which would otherwise have no
    // defined order.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified()) {
            return a.lastModified() > b.lastModified();
        }
        return a.fileName() > b.fileName();
    });
    // Leaves room for the picture about to be written: with keep 5 and 7 files, indexes 4 to 6 go
    // and 4 files stay. A keep of 1 or less empties the folder of JPEGs, and qMax stops a negative
    // start index.
    for (int i = qMax(0, keep - 1); i < files.size(); ++i) {
        QFile::remove(files[i].absoluteFilePath());
    }
}

// Trimming comes before naming and writing, so the new picture brings the folder up to keep and
// can't itself be trimmed.
QString ImageArchiveThread::WriteImage(const QImage& image, const QString& folder, int keep,
                                       int prefix) {
    QDir().mkpath(folder);
    EnforceRetention(folder, keep);
    const QString path = FreeImagePath(folder, FileBaseName(m_clock(), prefix));
    // Written under a temporary name and renamed, so a power cut never leaves half a picture.
    QSaveFile file(path);
    // The steps stop at the first failure. Without commit() the QSaveFile drops its temporary
    // file, and the final name never appears.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG") || !file.commit()) {
        qWarning() << "archive: cannot write" << path;
        emit writeFailed(path);
        return QString();
    }
    emit imageSaved(path);
    return path;
}

int ImageArchiveThread::RunPass() {
    int written = 0;
    for (int i = 0; i < m_cameraCount; ++i) {
        for (int j = 0; j < kMaxDetections; ++j) {
            // One snapshot serves both slots: the prefix and the choice of pause below follow it
            // even if new images arrive during the pass.
            const ArchiveSlots::Flags flags = m_slots->ReadFlags(i, j);
            // Indexed by slot number, so this relies on kNgSlot being 0 and kOkSlot being 1.
            const bool wanted[2] = {flags.ng, flags.ok};
            for (int k = ArchiveSlots::kNgSlot; k <= ArchiveSlots::kOkSlot; ++k) {
                if (!wanted[k]) {
                    continue;
                }
                quint64 serial = 0;
                const QImage image = m_slots->Take(i, j, k, &serial);
                // The OK image that follows a cleared alarm is an OK judgement: OK folder.
                const bool ng = k == ArchiveSlots::kNgSlot;
                const int keep = ng ? m_ngKeep : m_okKeep;
                // Nothing was taken, so there is no signal, count or pause.
                if (image.isNull()) {
                    continue;
                }
                // The prefix names an NG region; an image of the OK folder never carries one.
                const QString path = keep > 0 ? WriteImage(image, FolderPath(m_root, i, j, ng),
                                                           keep, ng ? flags.prefix : 0)
                                              : QString();
                emit imageArchived(i, j, ng, serial, path);
                if (path.isEmpty()) {
                    continue;
                }
                ++written;
                if (m_counters) {
                    // total includes NG images, so OK images are total minus ng. Failed and
                    // dropped images never get here.
                    ++m_counters->total[i];
                    if (ng) {
                        ++m_counters->ng[i];
                    }
                    // At once, not after the pass: the monitor may stop during the pause.
                    emit countsChanged();
                }
                // With both flags set, the NG image is followed by the companion delay and the OK
                // image by the other one. An interruption cuts the pause short but not the pass:
                // the remaining images are still written, without delays.
                Pause(flags.ng && flags.ok && k == ArchiveSlots::kNgSlot ? m_companionMs
                                                                         : m_otherMs);
            }
            if (flags.ng) {
                // SaveFailImage sets the prefix only while it is unset, so it must be released
                // here for the next alarm to name its own region. This happens even when the NG
                // image was dropped or failed to write.
                m_slots->ResetPrefix(i, j);
            }
        }
    }
    return written;
}

// mkpath accepts folders that already exist, so calling this at each start does no harm.
void CreateArchiveFolders(int cameraCount, const WorkDirLayout& layout) {
    for (int c = 0; c < cameraCount; ++c) {
        for (int d = 0; d < kMaxDetections; ++d) {
            for (bool ng : {true, false}) {
                QDir().mkpath(layout.archiveDir(c, d, ng));
            }
            QDir().mkpath(layout.testImageDir(c, d));
        }
    }
}
