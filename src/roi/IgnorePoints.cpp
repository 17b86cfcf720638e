/*
 * Keeps one byte per pixel and detection in memory and exchanges these buffers with bitmap files.
 * Pixel (x, y) sits at y * width + x, while QImage pads its rows, so Load and Save copy row by
 * row. set() and ClearRect() change memory only; the change reaches the disk when Save() is called
 * for that detection.
 */
#include "roi/IgnorePoints.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QtDebug>
#include <cstring>

#include "app/WorkDirLayout.h"

namespace {

QVector<QRgb> GreyTable() {
    QVector<QRgb> table(256);
    for (int k = 0; k < 256; ++k) {
        table[k] = qRgb(k, k, k);
    }
    return table;
}

}  // namespace

IgnorePoints::IgnorePoints(int cameraIndex, int W, int H)
    : m_cameraIndex(cameraIndex), m_width(qMax(0, W)), m_height(qMax(0, H)) {
    // Negative sizes have become 0 by now, so the product cannot be negative and a buffer may be
    // empty.
    for (auto& b : m_buffers) {
        b = QByteArray(m_width * m_height, '\0');
    }
}

QString IgnorePoints::FilePath(int cameraIndex, int d) {
    return WorkDirLayout::current().ignorePointFile(cameraIndex, d);
}

bool IgnorePoints::isIgnored(int d, int x, int y) const {
    if (d < 0 || d >= kMaxDetections || x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return false;
    }
    // With a width of 640, point (5, 2) is byte 2 * 640 + 5 = 1285.
    return m_buffers[d].at(y * m_width + x) != 0;
}

void IgnorePoints::set(int d, int x, int y, bool ignored) {
    if (d < 0 || d >= kMaxDetections || x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    m_buffers[d][y * m_width + x] = ignored ? char(255) : char(0);
}

bool IgnorePoints::Load(int d) {
    if (d < 0 || d >= kMaxDetections) {
        return false;
    }
    QByteArray& buffer = m_buffers[d];
    // Zeroed before the file is opened, so each failure return below leaves no points from an
    // earlier load.
    buffer.fill('\0');
    QImage image(FilePath(m_cameraIndex, d));
    if (image.isNull() || image.width() != m_width || image.height() != m_height) {
        return false;
    }
    // Both formats already hold one byte per pixel. For an indexed image the copied bytes are the
    // palette indices, not the colours.
    if (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Grayscale8) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    }
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(buffer.data() + y * m_width, image.constScanLine(y), m_width);
    }
    return true;
}

bool IgnorePoints::Save(int d) const {
    if (d < 0 || d >= kMaxDetections || m_width == 0 || m_height == 0) {
        return false;
    }
    QImage image(m_width, m_height, QImage::Format_Indexed8);
    image.setColorTable(GreyTable());
    const QByteArray& buffer = m_buffers[d];
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(image.scanLine(y), buffer.constData() + y * m_width, m_width);
    }
    const QString path = FilePath(m_cameraIndex, d);
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // The old file is replaced only by commit(), so a failed open or image write leaves it as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "BMP") || !file.commit()) {
        qWarning() << "ignore points not saved:" << path;
        return false;
    }
    return true;
}

void IgnorePoints::ClearRect(int d, const QRect& rect) {
    if (d < 0 || d >= kMaxDetections) {
        return;
    }
    const QRect area = rect.normalized().intersected(QRect(0, 0, m_width, m_height));
    QByteArray& buffer = m_buffers[d];
    // QRect's bottom() is inclusive, hence <=. For an empty intersection bottom() is top() - 1 and
    // the loop does not run.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::memset(buffer.data() + y * m_width + area.left(), 0, area.width());
    }
}
