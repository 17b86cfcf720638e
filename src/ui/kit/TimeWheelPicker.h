#pragma once

#include <QTime>
#include <QWidget>

class NumberWheel;

// Three wheels for hours, minutes and seconds and a confirm button.
class TimeWheelPicker : public QWidget {
    Q_OBJECT
  public:
    explicit TimeWheelPicker(QWidget* parent = nullptr, bool withConfirm = true);

    QTime time() const;
    NumberWheel* wheel(int index) const { return m_wheels[index]; }

  public slots:
    void addDayTime(const QTime& time);

  signals:
    void confirmOnClicked(const QTime& time);

  private:
    NumberWheel* m_wheels[3];
};
