/*
 * Keeps a number field, two step buttons and a slider track in step. The track holds the value:
 * buttons and typed text change it, and its valueChanged signal updates the field and is then
 * passed on. SliderTrack replaces QSlider's mouse handling with dragging relative to the press
 * point.
 */
#include "ui/kit/Slider.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <climits>

#include "ui/kit/Buttons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/TouchLineEdit.h"

namespace {

constexpr int kPressMargin = 20;
// The value field spans x = 135 .. 214 of the slider.
constexpr int kFieldLeft = 135;
constexpr int kFieldRight = 214;

}  // namespace

SliderTrack::SliderTrack(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::NoFocus);
}

QRect SliderTrack::handleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void SliderTrack::mousePressEvent(QMouseEvent* event) {
    const QRect handle = handleRect();
    const int x = event->pos().x();
    // The handle can be grabbed up to 20 pixels beside it: one at x = 100 with width 10 reacts
    // from 80 to 130. A press elsewhere does nothing, as the base handler is not called.
    m_dragging = x >= handle.x() - kPressMargin && x <= handle.x() + handle.width() + kPressMargin;
    m_lastX = x;
    event->accept();
}

void SliderTrack::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || width() <= 0) {
        return;
    }
    const int dx = event->pos().x() - m_lastX;
    // The track's full width stands for the whole range. At width 300 and range 0..100, 2 pixels
    // give 0.67, cut to 0, and 4 pixels give 1.
    const int change = int(double(dx) / width() * (maximum() - minimum()));
    if (change != 0) {
        setValue(value() + change);
        // Moved on only after a change, so that slow movements too small for one step add up.
        m_lastX = event->pos().x();
    }
}

void SliderTrack::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    event->accept();
}

Slider::Slider(QWidget* parent)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_field(new TouchLineEdit(this)),
      m_sub(new ColorButton(QStringLiteral("- 1"), this)),
      m_add(new ColorButton(QStringLiteral("+ 1"), this)),
      m_track(new SliderTrack(this)) {
    m_label->setStyleSheet(kit::paramLabelStyle());
    m_field->setAlignment(Qt::AlignCenter);
    setMinimumSize(500, 50);
    connect(m_sub, &QPushButton::clicked, this, &Slider::Sub);
    connect(m_add, &QPushButton::clicked, this, &Slider::Add);
    connect(m_field, &QLineEdit::textChanged, this, &Slider::SetText);
    connect(m_track, &QSlider::valueChanged, this, [this](int value) {
        const QString text = QString::number(value);
        // Writing only a differing text leaves the field undisturbed while the user types. It also
        // ends the loop, since setText() calls SetText(), which sets the track again.
        if (m_field->text() != text) {
            m_field->setText(text);
        }
        emit valueChanged(value);
    });
}

void Slider::configure(const QString& label, int minimum, int maximum, int pageStep, int value) {
    m_label->setText(label);
    m_track->setMinimum(minimum);
    m_track->setMaximum(maximum);
    m_track->setPageStep(pageStep);
    // The track's range must be set before its value, because QSlider clamps the value to the
    // current range.
    m_field->setRange(minimum, maximum);
    m_track->setValue(value);
    // Written explicitly because the track emits nothing when its value stays the same, such as 0
    // on a new slider.
    m_field->setText(QString::number(m_track->value()));
}

int Slider::value() const {
    return m_track->value();
}

void Slider::setValue(int value) {
    m_track->setValue(value);
}

void Slider::Sub() {
    // No bounds check is needed, since QSlider stops at its minimum and maximum.
    m_track->setValue(m_track->value() - 1);
}

void Slider::Add() {
    m_track->setValue(m_track->value() + 1);
}

void Slider::SetText(const QString& text) {
    bool ok = false;
    // Empty, negative or non-numeric text fails to convert and leaves the track where it is.
    const uint value = text.toUInt(&ok);
    if (ok) {
        // Capped first, as a uint above INT_MAX does not fit an int.
        m_track->setValue(int(qMin<uint>(value, uint(INT_MAX))));
    }
}

void Slider::resizeEvent(QResizeEvent* event) {
    const int h = height();
    m_label->setGeometry(0, 0, kFieldLeft - 5, h);
    m_field->setGeometry(kFieldLeft, 0, kFieldRight - kFieldLeft + 1, h);
    m_sub->setGeometry(kFieldRight + 6, 0, 60, h);
    m_add->setGeometry(width() - 60, 0, 60, h);
    // At width 500 the track starts at 286 and is 148 wide, ending 6 pixels before the add button
    // at 440. The lower limit of 0 covers a slider too narrow for a track.
    m_track->setGeometry(kFieldRight + 72, 0, qMax(0, width() - kFieldRight - 72 - 66), h);
    QWidget::resizeEvent(event);
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    const int x = event->pos().x();
    // Only x is compared, so a release at any height within the field's columns opens the keypad.
    if (x >= kFieldLeft && x <= kFieldRight) {
        m_field->openKeypad();
    }
    QWidget::mouseReleaseEvent(event);
}
