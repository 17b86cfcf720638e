#pragma once

#include <QSlider>
#include <QWidget>

class QLabel;
class QPushButton;
class TouchLineEdit;

// The track of Slider: a drag starts only on a press within 20 pixels of the handle (a finger
// resting beside the slider must not move it), and moves the value by the dragged share of the
// range.
class SliderTrack : public QSlider {
    Q_OBJECT
  public:
    explicit SliderTrack(QWidget* parent = nullptr);

    QRect handleRect() const;
    bool dragging() const { return m_dragging; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool m_dragging = false;
    int m_lastX = 0;
};

// A labelled horizontal slider with its value field and "- 1" / "+ 1" buttons.
class Slider : public QWidget {
    Q_OBJECT
  public:
    explicit Slider(QWidget* parent = nullptr);

    // Sets, in this order, label, minimum, maximum, page step and value.
    void configure(const QString& label, int minimum, int maximum, int pageStep, int value);
    int value() const;
    void setValue(int value);
    SliderTrack* track() const { return m_track; }
    TouchLineEdit* valueField() const { return m_field; }

  public slots:
    void Sub();
    void Add();
    // Sets the value from the field's text, read as an unsigned number.
    void SetText(const QString& text);

  signals:
    void valueChanged(int value);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* m_label;
    TouchLineEdit* m_field;
    QPushButton* m_sub;
    QPushButton* m_add;
    SliderTrack* m_track;
};
