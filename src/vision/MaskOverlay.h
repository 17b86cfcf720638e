#pragma once

#include <QImage>

// The marked pixels of a byte mask as an overlay to paint over a picture: `colour` where the mask
// is non-zero, transparent elsewhere. `first` is the mask's top-left byte inside the area and
// `stride` the bytes from one row to the next. A null image when nothing is marked.
inline QImage MaskOverlay(const uchar* first, qsizetype stride, const QSize& size, QRgb colour) {
    QImage overlay(size, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    bool any = false;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* in = first + stride * y;
        auto* out = reinterpret_cast<QRgb*>(overlay.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            if (in[x] != 0) {
                out[x] = colour;
                any = true;
            }
        }
    }
    return any ? overlay : QImage();
}
