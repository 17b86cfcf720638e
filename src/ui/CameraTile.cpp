#include "ui/CameraTile.h"

#include <QImage>
#include <QPainter>

#include "app/TextCatalogue.h"
#include "camera/CameraStation.h"

CameraTile::CameraTile(CameraStation& station, std::function<bool()> verdictOk, QWidget* parent)
    : QWidget(parent), m_station(station), m_verdictOk(std::move(verdictOk)) {
    setMinimumSize(160, 120);
    connect(&station, &CameraStation::repaintRequested, this, qOverload<>(&QWidget::update));
}

void CameraTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x35, 0x3D, 0x45));
    const int w = m_station.imageWidth();
    const int h = m_station.imageHeight();
    if (w > 0 && h > 0 && m_station.displayBuffer()) {
        // A view of the display buffer for this paint only; nothing is copied.
        const QImage frame(m_station.displayBuffer(), w, h, m_station.colour() ? w * 4 : w,
                           m_station.colour() ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
        const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                           fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(QColor(0xe8, 0xe8, 0xe8));
    painter.drawText(rect().adjusted(10, 6, -10, -6), Qt::AlignLeft | Qt::AlignTop,
                     UiText(43).arg(m_station.position() + 1));
    if (m_verdictOk) {
        const bool ok = m_verdictOk();
        font.setPixelSize(40);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ok ? QColor(0x3c, 0xc8, 0x5a) : QColor(0xff, 0x40, 0x40));
        painter.drawText(rect().adjusted(10, 6, -10, -6), Qt::AlignRight | Qt::AlignTop,
                         ok ? QStringLiteral("OK") : QStringLiteral("NG"));
    }
}
