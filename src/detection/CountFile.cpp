/*
 * Converts the per-camera archive counts between the live counters, a plain struct and one line of
 * text on disk. Loading goes through CountRead, ParseCountText and LoadCounts; saving through
 * SnapshotCounts, FormatCountText and CountWrite. Damaged input yields zeros instead of an error,
 * while a failed write is logged and returned.
 */
#include "detection/CountFile.h"

#include "archive/ArchiveSlots.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtDebug>

CameraCounts ParseCountText(const QString& text) {
    CameraCounts counts;
    const QStringList fields = text.split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Even fields are totals and odd ones NG counts: "12 3 40 1" gives camera 0 12 and 3, camera 1
    // 40 and 1. Fields beyond the last camera are ignored.
    for (int i = 0; i < fields.size() && i < 2 * kMaxCameras; ++i) {
        bool ok = false;
        const qlonglong value = fields[i].toLongLong(&ok);
        if (!ok) {
            break;
        }
        // An out-of-range number zeroes only its own field and reading goes on. The check precedes
        // the cast, so a value too wide for int is not truncated.
        const int kept = (value < 0 || value > kCountFileMaxValue) ? 0 : static_cast<int>(value);
        if (i % 2 == 0) {
            counts.total[i / 2] = kept;
        } else {
            counts.ng[i / 2] = kept;
        }
    }
    return counts;
}

QString FormatCountText(const CameraCounts& counts) {
    QString text;
    for (int c = 0; c < kMaxCameras; ++c) {
        text += QStringLiteral("%1 %2 ").arg(counts.total[c]).arg(counts.ng[c]);
    }
    return text;
}

CameraCounts CountRead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return CameraCounts{};
    }
    return ParseCountText(QString::fromUtf8(file.readAll()));
}

bool CountWrite(const CameraCounts& counts, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "count file: cannot open" << path << file.errorString();
        return false;
    }
    file.write(FormatCountText(counts).toUtf8());
    // QSaveFile remembers a failed write, so commit() reports that as well and leaves the old file
    // in place.
    if (!file.commit()) {
        qWarning() << "count file: cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

CameraCounts SnapshotCounts(const ArchiveCounters& counters) {
    CameraCounts counts;
    for (int c = 0; c < kMaxCameras; ++c) {
        counts.total[c] = counters.total[c].load();
        counts.ng[c] = counters.ng[c].load();
    }
    return counts;
}

void LoadCounts(ArchiveCounters& counters, const CameraCounts& counts) {
    for (int c = 0; c < kMaxCameras; ++c) {
        counters.total[c] = counts.total[c];
        counters.ng[c] = counts.ng[c];
    }
}
