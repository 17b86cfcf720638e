/*
 * Draws a station's current frame centred in the widget and turns a left-button tap into a click
 * signal with the camera's position. The station's repaint request only schedules a paint, and
 * paintEvent then reads the buffer directly.
 */
#include "ui/CameraTile.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "camera/CameraStation.h"
#include "ui/main/ViewTransform.h"

CameraTile::CameraTile(CameraStation& station, QWidget* parent)
    : QWidget(parent), m_station(station) {
    setMinimumSize(160, 120);
    connect(&station, &CameraStation::repaintRequested, this, qOverload<>(&QWidget::update));
}

// Only the pointer is kept, so the transform must outlive its use here.
void CameraTile::setTransform(const ViewTransform* transform) {
    m_transform = transform;
    update();
}

int CameraTile::camera() const {
    return m_station.position();
}

void CameraTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x26, 0x2E, 0x34));
    const int w = m_station.imageWidth();
    const int h = m_station.imageHeight();
    // Before a frame exists only the background is drawn.
    if (w <= 0 || h <= 0 || !m_station.displayBuffer()) {
        return;
    }
    // A view of the display buffer for this paint only; nothing is copied.
    const QImage frame(m_station.displayBuffer(), w, h, m_station.colour() ? w * 4 : w,
                       m_station.colour() ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    // A 1280x1024 frame in a 400x300 tile becomes 375x300, drawn 12 pixels from the left.
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    // Set before the transform, so the clip stays at the widget's edges when zoomed.
    painter.setClipRect(rect());
    if (m_transform && !m_transform->identity()) {
        // Translating first keeps the offset in widget pixels: with offset 5 and zoom 2, x 10
        // lands at 25.
        painter.translate(m_transform->offsetX(), m_transform->offsetY());
        painter.scale(m_transform->zoomX(), m_transform->zoomY());
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

void CameraTile::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

// A tap is a press and a release on the view: the release of a press that only woke the screen
// does nothing.
void CameraTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    if (tapped) {
        emit click(m_station.position());
    }
    QWidget::mouseReleaseEvent(event);
}
