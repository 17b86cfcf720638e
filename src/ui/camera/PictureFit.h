#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

// Where the camera picture sits in its view: one scale for both axes, so a round part stays
// round whatever the panel's shape, centred with dark bars beside or above it; then the zoom and
// pan of the single-camera view: widget = offset + zoom * (origin + image * scale).
class PictureFit {
  public:
    PictureFit(const QSize& view, const QSize& image, const QPointF& offset = QPointF(),
               qreal zoom = 1.0);

    // View pixels per image pixel, zoom included.
    qreal factor() const { return m_scale * m_zoom; }
    // Top-left corner of the picture in the view, zoom and pan included.
    QPointF topLeft() const { return m_offset + m_zoom * m_origin; }
    // The picture's rectangle in the view.
    QRectF pictureRect() const;
    QPointF toWidget(const QPointF& imagePoint) const;
    // The image pixel under a view point (may lie outside the image: a touch on a bar).
    QPoint toImage(const QPointF& widgetPoint) const;

  private:
    QSizeF m_image;
    qreal m_scale = 1.0;
    QPointF m_origin;
    QPointF m_offset;
    qreal m_zoom = 1.0;
};
