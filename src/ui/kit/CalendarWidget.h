#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLabel;

// A white month calendar whose title shows the chosen date, with previous/next-month buttons.
class CalendarWidget : public QWidget {
    Q_OBJECT
  public:
    explicit CalendarWidget(QWidget* parent = nullptr);

    QDate date() const;
    QCalendarWidget* calendar() const { return m_calendar; }
    QString title() const;

  public slots:
    void setDate(const QDate& date);
    // Chooses the day after the chosen one.
    void setNextDate();

  signals:
    void dateChosen(const QDate& date);

  private:
    void refreshTitle();

    QLabel* m_title;
    QCalendarWidget* m_calendar;
};
