#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class NumberEntry;

// A range-checked integer editor: label, "- 5", "- 1", the value field, "+ 1", "+ 5". The value
// is typed on the numeric keypad (the first key replaces it) and is never kept outside the range:
// above the maximum it becomes the maximum, below the minimum the minimum, except that 0 stays 0
// when zero is allowed.
class NumberField : public QWidget {
    Q_OBJECT
  public:
    enum DisplayMode { Integer = 0, Divided = 2 };  // Divided: value / divisor, 6 digits

    NumberField(const QString& label, int minimum, int maximum, QWidget* parent = nullptr);
    explicit NumberField(QWidget* parent = nullptr) : NumberField(QString(), 0, 100, parent) {}

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setRange(int minimum, int maximum);
    void setZeroAllowed(bool allowed);
    void setDisplay(int mode, int divisor);
    int displayMode() const { return m_displayMode; }
    // Text shown in the field for a value.
    QString displayText(int value) const;
    void setLabelColor(const QColor& color);
    // Hides the label and the step buttons (a bare field inside ParamField).
    void setCompact(bool compact);
    QWidget* field() const;

  public slots:
    // Sets and checks the range.
    void setValue(int value);
    // Sets without the range check.
    void setInputValue(int value);
    void setText(const QString& label);
    void checkRange();
    // A typed digit (0..9) or -1 for backspace.
    void keyBoardValue(int digit);
    void subFive() { setValue(m_value - 5); }
    void subOne() { setValue(m_value - 1); }
    void addOne() { setValue(m_value + 1); }
    void addFive() { setValue(m_value + 5); }

  signals:
    void valueChanged(int value);
    void focusLost();

  protected:
    QLabel* label() const { return m_label; }

  private:
    friend class NumberEntry;
    void refresh();
    void refreshStepLabels();

    int m_value = 0;
    int m_minimum;
    int m_maximum;
    bool m_zeroAllowed = false;
    int m_displayMode = Integer;
    int m_divisor = 1;
    bool m_firstKey = false;
    QLabel* m_label;
    NumberEntry* m_entry;
    QPushButton* m_steps[4];
};

// The same editor for temperatures, held in tenths of a degree and shown in degrees.
class TemperatureField : public NumberField {
    Q_OBJECT
  public:
    TemperatureField(const QString& label, int minimum_tenths, int maximum_tenths,
                     QWidget* parent = nullptr);
};
