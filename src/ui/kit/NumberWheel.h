#pragma once

#include <QWidget>

// A vertically rolling number wheel (hours, minutes, seconds): drag or turn the mouse wheel;
// the numbers wrap around the range.
class NumberWheel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(float deviation READ deviation WRITE setDeviation NOTIFY deviationChange)
  public:
    NumberWheel(int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    float deviation() const { return m_deviation; }
    void setDeviation(float deviation);
    // Height of one number on the wheel.
    int itemHeight() const { return height() / 5; }

  public slots:
    // Publishes the current value again.
    void readValue() { emit currentValueChanged(m_value); }

  signals:
    void currentValueChanged(int value);
    void deviationChange(float deviation);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    int wrapped(int value) const;
    void step(int delta);

    int m_minimum;
    int m_maximum;
    int m_value;
    float m_deviation = 0;
    int m_lastY = 0;
};
