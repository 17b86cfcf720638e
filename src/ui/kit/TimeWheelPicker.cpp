/*
 * Puts three number wheels with their unit labels in a row and reads them together as one QTime.
 * The wheels hold the state: time() builds its result from their values and addDayTime() writes to
 * them. The optional confirm button sends the time read at the moment of the click.
 */
#include "ui/kit/TimeWheelPicker.h"

#include <QGridLayout>
#include <QLabel>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/NumberWheel.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgUnits[3] = {655, 656, 657};  // hours, minutes, seconds
const char* const kWheelNames[3] = {"hh", "mm", "ss"};
constexpr int kWheelMaximum[3] = {23, 59, 59};

}  // namespace

TimeWheelPicker::TimeWheelPicker(QWidget* parent, bool withConfirm) : QWidget(parent) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_wheels[i] = new NumberWheel(0, kWheelMaximum[i], this);
        m_wheels[i]->setObjectName(QLatin1String(kWheelNames[i]));
        auto* unit = new QLabel(UiText(kMsgUnits[i]), this);
        unit->setStyleSheet(QStringLiteral("color: white;font-size: 20px;"));
        // Wheel i takes column 2i and its unit column 2i + 1, so the seconds sit in columns 4 and
        // 5 and the confirm button below spans 6 columns.
        layout->addWidget(m_wheels[i], 0, i * 2);
        layout->addWidget(unit, 0, i * 2 + 1);
    }
    if (withConfirm) {
        auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
        confirm->setMinimumSize(135, 60);
        layout->addWidget(confirm, 1, 0, 1, 6, Qt::AlignHCenter);
        connect(confirm, &QPushButton::clicked, this, [this] { emit confirmOnClicked(time()); });
    }
    addDayTime(QTime(0, 0, 0));
}

QTime TimeWheelPicker::time() const {
    return QTime(m_wheels[0]->value(), m_wheels[1]->value(), m_wheels[2]->value());
}

void TimeWheelPicker::addDayTime(const QTime& time) {
    // An invalid QTime gives -1 for its parts, which no wheel has, so midnight is used instead.
    const QTime valid = time.isValid() ? time : QTime(0, 0, 0);
    m_wheels[0]->setValue(valid.hour());
    m_wheels[1]->setValue(valid.minute());
    m_wheels[2]->setValue(valid.second());
}
