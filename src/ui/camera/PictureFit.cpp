/*
 * Maps between view and image pixels: the constructor fixes one scale and the centring, and zoom
 * and pan are applied on reading.
 */
#include "ui/camera/PictureFit.h"

#include <QtMath>

PictureFit::PictureFit(const QSize& view, const QSize& image, const QPointF& offset, qreal zoom)
    : m_image(image.isEmpty() ? QSizeF(view) : QSizeF(image)), m_offset(offset), m_zoom(zoom) {
    if (m_image.isEmpty()) {
        return;
    }
    // The smaller ratio fits both sides: an 800x600 view and a 400x400 image give 1.5 and origin
    // (100, 0).
    m_scale = qMin(view.width() / m_image.width(), view.height() / m_image.height());
    m_origin = QPointF((view.width() - m_image.width() * m_scale) / 2,
                       (view.height() - m_image.height() * m_scale) / 2);
}

QRectF PictureFit::pictureRect() const {
    return QRectF(topLeft(), m_image * factor());
}

QPointF PictureFit::toWidget(const QPointF& imagePoint) const {
    return topLeft() + imagePoint * factor();
}

QPoint PictureFit::toImage(const QPointF& widgetPoint) const {
    const QPointF p = (widgetPoint - topLeft()) / factor();
    // Floor rather than truncation: -0.3, just outside the picture, becomes -1 and not pixel 0.
    return QPoint(qFloor(p.x()), qFloor(p.y()));
}
