#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class DateTimePicker;
class QPushButton;

// Two date-time fields, start and end, separated by "-". A tap on a field opens the date and
// time picker for it.
class TimeRangeField : public QWidget {
    Q_OBJECT
  public:
    explicit TimeRangeField(QWidget* parent = nullptr);

    QDateTime from() const { return m_from; }
    QDateTime to() const { return m_to; }
    void setRange(const QDateTime& from, const QDateTime& to);
    QPushButton* field(int index) const { return index == 0 ? m_fromField : m_toField; }
    // The picker opened by the last tap (null when none is open).
    DateTimePicker* picker() const { return m_picker; }

  signals:
    void rangeChanged(const QDateTime& from, const QDateTime& to);

  private:
    void openPicker(int index);
    void refresh();

    QPushButton* m_fromField;
    QPushButton* m_toField;
    QDateTime m_from;
    QDateTime m_to;
    QPointer<DateTimePicker> m_picker;
};
