/*
 * Checks the widgets that pick times, dates, ranges and a number of calibration points. Most picks
 * are set through the widgets' own methods, while wheels are dragged and buttons tapped; the
 * result is then read from the getters or from the signal sent on confirm. The dates and times are
 * chosen to cross a boundary, such as midnight, a month's end or a range picked backwards, where
 * wrapping and ordering show.
 */
#include <QCalendarWidget>
#include <QMouseEvent>
#include <QToolButton>

#include "KitTestSupport.h"
#include "app/TextCatalogue.h"
#include "ui/kit/CalendarWidget.h"
#include "ui/kit/ChoiceBox.h"
#include "ui/kit/DateRangePicker.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/NumberWheel.h"
#include "ui/kit/TimeRangeField.h"
#include "ui/kit/TimeWheelPicker.h"

namespace {

// One move covers the whole distance, so the widget must work from the positions and not count on
// many small steps.
void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// Dragging a wheel by whole numbers rolls it, wrapping around its range; the picker reads the
// three wheels and sends the time on confirm.
TEST_F(KitTest, TimeWheelsRollAndWrap) {
    TimeWheelPicker picker(&host);
    picker.setGeometry(0, 0, 600, 400);
    picker.show();
    picker.addDayTime(QTime(1, 30, 59));
    NumberWheel* hours = picker.wheel(0);
    const int item = hours->itemHeight();
    // With an item height of 0 the drags below would have no length and prove nothing.
    ASSERT_GT(item, 0);
    const QPoint middle = hours->rect().center();
    // Three items down from 1 pass 0 and 23 and stop at 22.
    Drag(hours, middle, middle + QPoint(0, 3 * item));  // down: smaller numbers
    EXPECT_EQ(hours->value(), 22);
    EXPECT_EQ(hours->deviation(), 0.0f);                      // snapped on release
    Drag(picker.wheel(2), middle, middle - QPoint(0, item));  // 59 -> 0
    // The seconds wrapped from 59 to 0 without carrying: the wheels are independent, and the
    // minutes stay at 30.
    EXPECT_EQ(picker.time(), QTime(22, 30, 0));

    QTime sent;
    QObject::connect(&picker, &TimeWheelPicker::confirmOnClicked,
                     [&sent](const QTime& time) { sent = time; });
    tap(key(&picker, UiText(121)));
    EXPECT_EQ(sent, QTime(22, 30, 0));
}

TEST_F(KitTest, CalendarTitleAndMonthButtons) {
    CalendarWidget calendar(&host);
    calendar.setGeometry(0, 0, 500, 400);
    calendar.show();
    calendar.setDate(QDate(2026, 3, 31));
    // The title's wording depends on the language, so it is compared only when the current text
    // equals the catalogue's entry for language 0.
    if (UiText(658) == CatalogueText(658, 0)) {
        EXPECT_EQ(calendar.title(), QStringLiteral("2026年03月31日"));
    }
    // One day on from 31 March also has to turn the month.
    calendar.setNextDate();
    EXPECT_EQ(calendar.date(), QDate(2026, 4, 1));
    // This is the object name QCalendarWidget gives its own button, so the lookup depends on Qt
    // keeping it.
    auto* next = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    ASSERT_NE(next, nullptr);
    tap(next);
    EXPECT_EQ(calendar.calendar()->monthShown(), 5);
}

// A tap on the start field opens the picker; its confirm sets the start of the range.
TEST_F(KitTest, TimeRangeFieldTakesThePickedStart) {
    TimeRangeField range(&host);
    range.setGeometry(0, 0, 600, 50);
    range.show();
    const QDateTime end(QDate(2026, 5, 2), QTime(23, 59, 59));
    range.setRange(QDateTime(QDate(2026, 5, 1), QTime(0, 0, 0)), end);
    EXPECT_EQ(range.field(0)->text(), QStringLiteral("2026-05-01 00:00:00"));
    // Connected after setRange(), so the list holds only what the picker causes. One entry is
    // expected: choosing the date and the time sends nothing until confirm.
    QList<QDateTime> changes;
    QObject::connect(&range, &TimeRangeField::rangeChanged,
                     [&changes](const QDateTime& from, const QDateTime&) { changes << from; });

    tap(range.field(0));
    DateTimePicker* picker = range.picker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    picker->addDate(QDate(2026, 4, 30));
    picker->timePicker()->addDayTime(QTime(8, 15, 0));
    tap(picker->findChild<QPushButton*>(QStringLiteral("okBtn")));

    const QDateTime start(QDate(2026, 4, 30), QTime(8, 15, 0));
    EXPECT_EQ(range.from(), start);
    EXPECT_EQ(range.to(), end);
    EXPECT_EQ(changes, QList<QDateTime>{start});
    EXPECT_EQ(range.field(0)->text(), QStringLiteral("2026-04-30 08:15:00"));
}

// The range covers whole days and comes out in order even when picked backwards.
TEST_F(KitTest, DateRangePickerSendsWholeDaysInOrder) {
    DateRangePicker picker(&host);
    QDateTime from, to;
    QObject::connect(&picker, &DateRangePicker::sendDateTime,
                     [&](const QDateTime& f, const QDateTime& t) {
                         from = f;
                         to = t;
                     });
    picker.show();
    // The start is picked a week after the end. The two days are swapped first and the times added
    // afterwards, so 3 June gets 00:00:00 and 10 June gets 23:59:59.
    picker.addFromDate(QDate(2026, 6, 10));
    picker.addToDate(QDate(2026, 6, 3));
    tap(picker.findChild<QPushButton*>(QStringLiteral("okBtn")));
    EXPECT_EQ(from, QDateTime(QDate(2026, 6, 3), QTime(0, 0, 0)));
    EXPECT_EQ(to, QDateTime(QDate(2026, 6, 10), QTime(23, 59, 59)));
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(KitTest, CalibrationPointsBoxOffersFourNineAndTwentyFive) {
    // The spaces belong to the button labels, and key() compares the whole text, so "4" without
    // them would find nothing.
    for (const auto& [label, points] :
         {std::pair{" 4 ", 4}, std::pair{" 9 ", 9}, std::pair{" 25 ", 25}}) {
        CalibrationPointsBox box(QStringLiteral("?"), &host);
        box.show();
        tap(key(&box, QLatin1String(label)));
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_EQ(box.points(), points);
    }
}

}  // namespace
