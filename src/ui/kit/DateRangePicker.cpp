/*
 * Fills two dates from one calendar, with the checked toggle button deciding which of them the
 * next chosen date sets. Once the start is chosen the check moves to the end button and stays
 * there, so further choices replace the end until the start button is pressed again. The dates may
 * be missing or in the wrong order while the dialog is open; acceptDialog() completes and orders
 * them before sending.
 */
#include "ui/kit/DateRangePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/CalendarWidget.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScreenCentre.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgCancel = 124;
constexpr int kMsgStartDate = 653;
constexpr int kMsgEndDate = 654;

}  // namespace

DateRangePicker::DateRangePicker(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_calendar(new CalendarWidget(this)),
      m_fromButton(new ToggleButton(QString(), this)),
      m_toButton(new ToggleButton(QString(), this)) {
    setObjectName(QStringLiteral("DateTimeWidget"));
    setStyleSheet(kit::dialogStyle());
    // Auto-exclusive buttons exclude each other only under the same parent, here the dialog, so
    // the calendar handler can test the start button alone.
    m_fromButton->setAutoExclusive(true);
    m_toButton->setAutoExclusive(true);
    m_fromButton->setChecked(true);
    auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
    confirm->setObjectName(QStringLiteral("okBtn"));
    auto* cancel = new ColorButton(UiText(kMsgCancel), this, kit::ButtonKind::Red);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    for (QPushButton* button : {m_fromButton, m_toButton}) {
        button->setMinimumSize(260, 60);
    }
    for (QPushButton* button :
         {static_cast<QPushButton*>(confirm), static_cast<QPushButton*>(cancel)}) {
        button->setMinimumSize(135, 60);
    }
    auto* side = new QVBoxLayout();
    side->addWidget(m_fromButton);
    side->addWidget(m_toButton);
    side->addStretch();
    side->addWidget(confirm);
    side->addWidget(cancel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(m_calendar, 1);
    layout->addLayout(side);
    connect(m_calendar, &CalendarWidget::dateChosen, this, [this](const QDate& date) {
        if (m_fromButton->isChecked()) {
            // An end date chosen earlier is kept, so the new start may lie after it until
            // acceptDialog() swaps them.
            addFromDate(date);
            m_toButton->setChecked(true);
        } else {
            addToDate(date);
        }
    });
    connect(confirm, &QPushButton::clicked, this, &DateRangePicker::acceptDialog);
    connect(cancel, &QPushButton::clicked, this, &DateRangePicker::rejectDialog);
    resize(800, 480);
    refresh();
    kit::centreOnScreen(this);
}

// Changes the date and its label but not which button is checked; the calendar handler moves the
// check itself.
void DateRangePicker::addFromDate(const QDate& date) {
    m_from = date;
    refresh();
}

void DateRangePicker::addToDate(const QDate& date) {
    m_to = date;
    refresh();
}

void DateRangePicker::clearAll() {
    m_from = QDate();
    m_to = QDate();
    // The next chosen date must be a start again. The calendar keeps the date it shows.
    m_fromButton->setChecked(true);
    refresh();
}

void DateRangePicker::setDateTime(const QDateTime& from, const QDateTime& to) {
    m_from = from.date();
    m_to = to.date();
    // The calendar follows the start date, or today when the start is invalid. The checked button
    // stays as it was.
    m_calendar->setDate(m_from.isValid() ? m_from : QDate::currentDate());
    refresh();
}

void DateRangePicker::acceptDialog() {
    // A missing start becomes today and a missing end becomes the start, so confirming an
    // untouched dialog sends the whole of today.
    QDate from = m_from.isValid() ? m_from : QDate::currentDate();
    QDate to = m_to.isValid() ? m_to : from;
    // A start on the 10th with an end on the 3rd is sent as the 3rd at 00:00:00 to the 10th at
    // 23:59:59. Only the local copies are swapped; m_from and m_to keep their order.
    if (to < from) {
        std::swap(from, to);
    }
    emit sendDateTime(QDateTime(from, QTime(0, 0, 0)), QDateTime(to, QTime(23, 59, 59)));
    accept();
}

// Must run after each change of m_from or m_to, as the buttons hold copies of the text. An invalid
// date formats as an empty string and leaves just the caption.
void DateRangePicker::refresh() {
    const QString format = QStringLiteral("yyyy-MM-dd");
    m_fromButton->setText(UiText(kMsgStartDate) + QLatin1Char(' ') + m_from.toString(format));
    m_toButton->setText(UiText(kMsgEndDate) + QLatin1Char(' ') + m_to.toString(format));
}
