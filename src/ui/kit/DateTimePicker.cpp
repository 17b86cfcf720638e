/*
 * Joins a calendar and a set of time wheels into one value without storing a copy: dateTime()
 * reads both pickers when called and setDateTime() writes both. Confirm sends the combined value
 * and then closes; cancel closes without a signal and does not restore an earlier value. A caller
 * that reuses the dialog should therefore set the value before showing it.
 */
#include "ui/kit/DateTimePicker.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/CalendarWidget.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScreenCentre.h"
#include "ui/kit/TimeWheelPicker.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgCancel = 124;

}  // namespace

DateTimePicker::DateTimePicker(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_calendar(new CalendarWidget(this)),
      m_time(new TimeWheelPicker(this, false)) {
    setObjectName(QStringLiteral("modifyTimeWidget"));
    setStyleSheet(kit::dialogStyle());
    auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
    confirm->setObjectName(QStringLiteral("okBtn"));
    auto* cancel = new ColorButton(UiText(kMsgCancel), this, kit::ButtonKind::Red);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    for (QPushButton* button :
         {static_cast<QPushButton*>(confirm), static_cast<QPushButton*>(cancel)}) {
        button->setMinimumSize(135, 60);
    }
    auto* pickers = new QHBoxLayout();
    // The calendar and the wheels share the width 3 to 2.
    pickers->addWidget(m_calendar, 3);
    pickers->addWidget(m_time, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addSpacing(30);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(pickers, 1);
    layout->addLayout(buttons);
    // The date goes back to the calendar that reported it. This relies on setDate() not emitting
    // dateChosen again for the same date, or the two would call each other without end.
    connect(m_calendar, &CalendarWidget::dateChosen, this, &DateTimePicker::addDate);
    connect(confirm, &QPushButton::clicked, this, &DateTimePicker::acceptDialog);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 500);
    // Gives both pickers a defined value, today at midnight, before the dialog can be shown or
    // read.
    clearAll();
    kit::centreOnScreen(this);
}

QDateTime DateTimePicker::dateTime() const {
    return QDateTime(m_calendar->date(), m_time->time());
}

void DateTimePicker::setDateTime(const QDateTime& value) {
    m_calendar->setDate(value.date());
    m_time->addDayTime(value.time());
}

void DateTimePicker::addDate(const QDate& date) {
    m_calendar->setDate(date);
}

void DateTimePicker::clearAll() {
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
}

void DateTimePicker::acceptDialog() {
    // Sent before closing, so directly connected receivers have the value by the time exec()
    // returns.
    emit sendModifyTime(dateTime());
    accept();
}
