#pragma once

#include <QDateTime>
#include <QDialog>

class CalendarWidget;
class TimeWheelPicker;

// Picks a date on the calendar and a time on the wheels; confirm sends both.
class DateTimePicker : public QDialog {
    Q_OBJECT
  public:
    explicit DateTimePicker(QWidget* parent = nullptr);

    QDateTime dateTime() const;
    void setDateTime(const QDateTime& value);
    CalendarWidget* calendar() const { return m_calendar; }
    TimeWheelPicker* timePicker() const { return m_time; }

  public slots:
    void addDate(const QDate& date);
    // Back to today at 00:00:00.
    void clearAll();
    void acceptDialog();

  signals:
    void sendModifyTime(const QDateTime& value);

  private:
    CalendarWidget* m_calendar;
    TimeWheelPicker* m_time;
};
