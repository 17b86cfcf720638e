#pragma once

#include <QWidget>

class NumberField;
class QLabel;

// A labelled parameter field: the label in blue and a bare number field typed on the keypad.
class ParamField : public QWidget {
    Q_OBJECT
  public:
    ParamField(const QString& label, int minimum, int maximum, QWidget* parent = nullptr);

    NumberField* numberField() const { return m_field; }
    int value() const;
    void setValue(int value);

  public slots:
    // Updates the label text.
    void ChangeLabelP(const QString& text);

  signals:
    void valueChanged(int value);
    // The field lost the focus (entry finished).
    void focusOut();

  protected:
    ParamField(const QString& label, NumberField* field, QWidget* parent);

  private:
    QLabel* m_label;
    NumberField* m_field;
};

// The same for a temperature held in tenths of a degree.
class TemperatureParamField : public ParamField {
    Q_OBJECT
  public:
    TemperatureParamField(const QString& label, int minimum_tenths, int maximum_tenths,
                          QWidget* parent = nullptr);
};
