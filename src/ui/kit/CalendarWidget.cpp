/*
 * Wraps a QCalendarWidget, replacing its navigation bar with a title and two month buttons. The
 * inner calendar alone holds the chosen date: date() reads it and the title is rewritten from it.
 * A changed selection refreshes the title, while dateChosen comes only from a click on a day, so
 * setting the date from code does not emit it.
 */
#include "ui/kit/CalendarWidget.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"

namespace {

constexpr int kMsgDateTitleFormat = 658;

}  // namespace

CalendarWidget::CalendarWidget(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_calendar(new QCalendarWidget(this)) {
    setObjectName(QStringLiteral("CalendarWidget"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#CalendarWidget{background-color: white;border-radius: 4px;}"
        "QLabel{color: black;font-family: SimHei;font-size: 20px;}"
        "QToolButton{background-color: #2687F2;color: white;border-radius: 4px;min-width: "
        "50px;min-height: 40px;font-size: 20px;}"
        "QCalendarWidget QAbstractItemView{background-color: white;color: black;font-size: "
        "18px;selection-background-color: #2687F2;selection-color: white;}"));
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("qt_calendar_prevmonth"));
    previous->setText(QStringLiteral("<"));
    previous->setFocusPolicy(Qt::NoFocus);
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("qt_calendar_nextmonth"));
    next->setText(QStringLiteral(">"));
    next->setFocusPolicy(Qt::NoFocus);
    m_title->setAlignment(Qt::AlignCenter);
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto* bar = new QHBoxLayout();
    bar->addWidget(previous);
    bar->addWidget(m_title, 1);
    bar->addWidget(next);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_calendar, 1);
    // Turning the page does not change the selected date, so the title keeps showing the chosen
    // day.
    connect(previous, &QToolButton::clicked, m_calendar, &QCalendarWidget::showPreviousMonth);
    connect(next, &QToolButton::clicked, m_calendar, &QCalendarWidget::showNextMonth);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &CalendarWidget::refreshTitle);
    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarWidget::dateChosen);
    // No selection signal has arrived yet, so the first title is written here.
    refreshTitle();
}

QDate CalendarWidget::date() const {
    return m_calendar->selectedDate();
}

QString CalendarWidget::title() const {
    return m_title->text();
}

void CalendarWidget::setDate(const QDate& date) {
    m_calendar->setSelectedDate(date);
    // Needed when the date is already selected, as the calendar then sends no signal. The title is
    // read back from the calendar, which may have limited the date to its range.
    refreshTitle();
}

void CalendarWidget::setNextDate() {
    // Carries over month ends: 31 January becomes 1 February.
    setDate(date().addDays(1));
}

void CalendarWidget::refreshTitle() {
    m_title->setText(date().toString(UiText(kMsgDateTitleFormat)));
}
