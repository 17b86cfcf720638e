#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>

class CalendarWidget;
class QLabel;
class QPushButton;

// Picks a start and an end date on one calendar: a tap on the calendar sets the start, the next
// tap the end. Confirm sends the range from the start of the first day to the end of the last.
class DateRangePicker : public QDialog {
    Q_OBJECT
  public:
    explicit DateRangePicker(QWidget* parent = nullptr);

    QDate fromDate() const { return m_from; }
    QDate toDate() const { return m_to; }
    CalendarWidget* calendar() const { return m_calendar; }

  public slots:
    void addFromDate(const QDate& date);
    void addToDate(const QDate& date);
    void clearAll();
    void setDateTime(const QDateTime& from, const QDateTime& to);
    void acceptDialog();
    void rejectDialog() { reject(); }

  signals:
    void sendDateTime(const QDateTime& from, const QDateTime& to);

  private:
    void refresh();

    CalendarWidget* m_calendar;
    QPushButton* m_fromButton;
    QPushButton* m_toButton;
    QDate m_from;
    QDate m_to;
};
