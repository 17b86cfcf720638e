#pragma once

#include <QDateTimeEdit>

// A date or time edit in the touch style, with large arrow buttons.
class DateTimeField : public QDateTimeEdit {
    Q_OBJECT
  public:
    explicit DateTimeField(QWidget* parent = nullptr);
    DateTimeField(const QDateTime& value, const QString& displayFormat, QWidget* parent = nullptr);

  public slots:
    void addTime(const QTime& time) { setTime(time); }
};
