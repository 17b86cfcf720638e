/*
 * Shows two IO words as two rows of lamps, inputs in row 0 and outputs in row 1 of a grid. The
 * panel creates all lamps once and later only switches them; a lamp repaints itself when its state
 * changes.
 */
#include "ui/main/IoLampPanel.h"
#include "ui/kit/PaintedText.h"

#include <QGridLayout>
#include <QPainter>

namespace {

constexpr int kLampWidth = 60;
constexpr int kLampHeight = 60;
constexpr int kNamedLamps = 5;

}  // namespace

IoLamp::IoLamp(const QString& name, QWidget* parent) : QWidget(parent), m_name(name) {
    setFixedSize(kLampWidth, kLampHeight);
}

void IoLamp::setOn(bool on) {
    if (m_on != on) {
        m_on = on;
        update();
    }
}

void IoLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? QColor(Qt::green) : QColor(Qt::red));
    // The 36 pixel circle is centred in the 60 pixel lamp: 12 are left on each side. The name
    // starts at y = 40, below it.
    painter.drawEllipse(QRect(12, 0, 36, 36));
    QFont font(QStringLiteral("SimHei"));
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::white);
    DrawPaintedText(painter, this, QRect(0, 40, 60, 20), Qt::AlignCenter, m_name);
}

IoLampPanel::IoLampPanel(const QString (&inputNames)[kOutputCount],
                         const QString (&outputNames)[kOutputCount], bool ejectorPulseMode,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("IOStatusWidget_2"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (int n = 0; n < kOutputCount; ++n) {
        // The first five lamps take their names from the arrays; n = 5 becomes "I-6" or "O-6".
        const bool named = n < kNamedLamps;
        m_inputs[n] = new IoLamp(named ? inputNames[n] : QStringLiteral("I-%1").arg(n + 1), this);
        m_outputs[n] = new IoLamp(named ? outputNames[n] : QStringLiteral("O-%1").arg(n + 1), this);
        layout->addWidget(m_inputs[n], 0, n);
        layout->addWidget(m_outputs[n], 1, n);
        // Hidden lamps still exist, so setWords can switch them without a test.
        m_inputs[n]->setVisible(named);
        m_outputs[n]->setVisible(named || ejectorPulseMode);
    }
}

void IoLampPanel::setWords(quint32 inputs, quint32 outputs) {
    for (int n = 0; n < kOutputCount; ++n) {
        // An input word of 5 has bits 0 and 2 set and lights lamps 1 and 3.
        m_inputs[n]->setOn((inputs >> n) & 1u);
        m_outputs[n]->setOn((outputs >> n) & 1u);
    }
}
