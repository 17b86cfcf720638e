#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include "roi/CameraRegionTable.h"

// The per-detection ignore-point bitmaps of one camera: a W x H byte buffer per detection, rows
// without padding; 0 = normal pixel, non-zero = alarms at this pixel are ignored. Stored as an
// 8-bit indexed image with a grey colour table in "./cammer<c+1><d+1>/ignorepoint.bmp".
class IgnorePoints {
  public:
    IgnorePoints(int cameraIndex, int W, int H);

    // "cammer<c+1><d+1>/ignorepoint.bmp", relative to the working directory.
    static QString FilePath(int cameraIndex, int d);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The buffer of detection d (W * H bytes).
    QByteArray& buffer(int d) { return m_buffers[d]; }
    const QByteArray& buffer(int d) const { return m_buffers[d]; }
    bool isIgnored(int d, int x, int y) const;
    void set(int d, int x, int y, bool ignored);

    // Reads detection d's file; a missing, unreadable or wrongly sized file gives all zeros.
    // Returns whether the file was taken.
    bool Load(int d);
    // Writes detection d's buffer atomically (temporary file, then rename); creates the folder.
    bool Save(int d) const;
    // Sets every point of detection d inside the rectangle (clipped to the image) to 0.
    void ClearRect(int d, const QRect& rect);

  private:
    int m_cameraIndex;
    int m_width;
    int m_height;
    QByteArray m_buffers[kMaxDetections];
};
