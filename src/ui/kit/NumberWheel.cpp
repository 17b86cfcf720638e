/*
 * Draws a rolling column of numbers and turns drags and wheel turns into single steps of the
 * value. m_deviation is the pixel offset of the middle number from its resting place; a drag
 * changes it, and each half item passed is traded for one step. Every step goes through
 * setValue(), which wraps the number into the range.
 */
#include "ui/kit/NumberWheel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

NumberWheel::NumberWheel(int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      m_minimum(qMin(minimum, maximum)),
      m_maximum(qMax(minimum, maximum)),
      m_value(m_minimum) {
    setMinimumSize(80, 200);
}

int NumberWheel::wrapped(int value) const {
    const int span = m_maximum - m_minimum + 1;
    // The remainder of a negative number is negative in C++, so the span is added and the
    // remainder taken again. For 0..59, -1 gives 59 and 60 gives 0.
    return m_minimum + ((value - m_minimum) % span + span) % span;
}

void NumberWheel::setValue(int value) {
    const int next = wrapped(value);
    // The signal is sent only for a real change, but the wheel is repainted either way.
    if (next != m_value) {
        m_value = next;
        emit currentValueChanged(m_value);
    }
    update();
}

void NumberWheel::setDeviation(float deviation) {
    m_deviation = deviation;
    emit deviationChange(m_deviation);
    update();
}

void NumberWheel::step(int delta) {
    setValue(m_value + delta);
}

void NumberWheel::mousePressEvent(QMouseEvent* event) {
    m_lastY = event->pos().y();
}

void NumberWheel::mouseMoveEvent(QMouseEvent* event) {
    // At least 1, since an item height of 0 would keep the loops below from ending.
    const int item = qMax(1, itemHeight());
    // The offset left from the previous move is carried on. With items of 40 pixels, dragging down
    // 50 from rest steps once and leaves 10.
    float deviation = m_deviation + float(event->pos().y() - m_lastY);
    m_lastY = event->pos().y();
    // Dragging down brings the smaller numbers into the middle.
    while (deviation > item / 2.0f) {
        step(-1);
        deviation -= item;
    }
    while (deviation < -item / 2.0f) {
        step(1);
        deviation += item;
    }
    setDeviation(deviation);
}

void NumberWheel::mouseReleaseEvent(QMouseEvent*) {
    // The offset is at most half an item here, so the wheel snaps to the number nearest the
    // middle.
    setDeviation(0);
}

void NumberWheel::wheelEvent(QWheelEvent* event) {
    // One event moves one number, however large its angle.
    step(event->angleDelta().y() > 0 ? -1 : 1);
    event->accept();
}

void NumberWheel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const int item = qMax(1, itemHeight());
    const int middle = height() / 2;
    painter.setPen(QColor(0x26, 0x87, 0xF2));
    painter.drawLine(0, middle - item / 2, width(), middle - item / 2);
    painter.drawLine(0, middle + item / 2, width(), middle + item / 2);
    // About five numbers fit; the extra one at each end fills the gap when the wheel is shifted by
    // up to half an item.
    for (int offset = -3; offset <= 3; ++offset) {
        const int y = middle + offset * item + int(m_deviation);
        QFont font = painter.font();
        font.setPixelSize(offset == 0 ? item * 2 / 3 : item / 2);
        painter.setFont(font);
        painter.setPen(offset == 0 ? Qt::black : Qt::gray);
        painter.drawText(
            QRect(0, y - item / 2, width(), item), Qt::AlignCenter,
            QStringLiteral("%1").arg(wrapped(m_value + offset), 2, 10, QLatin1Char('0')));
    }
}
