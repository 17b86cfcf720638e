/*
 * Keeps the offset and zoom of each axis in step, so that one zoom step leaves the centre point in
 * place.
 */
#include "ui/main/ViewTransform.h"

#include <algorithm>

namespace {

double Scaled(double zoom, int delta) {
    if (delta > 0) {
        return std::min(zoom * ViewTransform::kStep, ViewTransform::kMaxZoom);
    }
    // From 1.44 a step out gives 1.2 and is kept; from 1.2 it gives about 1.0 and becomes exactly
    // 1.
    const double out = zoom / ViewTransform::kStep;
    return out < ViewTransform::kSnapBelow ? 1.0 : out;
}

}  // namespace

void ViewTransform::scale(int delta) {
    if (delta == 0) {
        reset();
        return;
    }
    // The offsets below still need the old factors. With centre 100, offset 0 and zoom 1 to 1.2,
    // the offset becomes 100 - 100 * 1.2 = -20.
    const double zoomX = Scaled(m_zoomX, delta);
    const double zoomY = Scaled(m_zoomY, delta);
    if (zoomX == 1.0 && zoomY == 1.0) {
        reset();
        return;
    }
    // The zoom centre stays where it is on the screen.
    m_offsetX = m_centre.x() - (m_centre.x() - m_offsetX) / m_zoomX * zoomX;
    m_offsetY = m_centre.y() - (m_centre.y() - m_offsetY) / m_zoomY * zoomY;
    m_zoomX = zoomX;
    m_zoomY = zoomY;
}

void ViewTransform::reset() {
    m_offsetX = m_offsetY = 0;
    m_zoomX = m_zoomY = 1;
}

void ViewTransform::move(int dx, int dy) {
    m_offsetX += dx * m_zoomX;
    m_offsetY += dy * m_zoomY;
}

void ViewTransform::pan(double dx, double dy) {
    if (identity()) {
        return;  // the whole picture is shown: nothing to move to
    }
    m_offsetX += dx;
    m_offsetY += dy;
}
