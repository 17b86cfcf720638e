#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "params/SystemParams.h"

// One IO lamp: a filled circle, green while the signal is on and red while it is off, with its
// name under it.
class IoLamp : public QWidget {
    Q_OBJECT
  public:
    IoLamp(const QString& name, QWidget* parent = nullptr);
    bool on() const { return m_on; }
    QString name() const { return m_name; }
    // Repaints only when the state changes.
    void setOn(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_name;
    bool m_on = false;
};

// The twenty lamps of the bottom dock: inputs 1-10 above, outputs 1-10 below. Input lamps 6-10
// are hidden; output lamps 6-10 show only in ejector-pulse mode.
class IoLampPanel : public QWidget {
    Q_OBJECT
  public:
    // Names of inputs and outputs 1-5 (lamps 6-10 are named "I-6" ... "O-10").
    IoLampPanel(const QString (&inputNames)[kOutputCount],
                const QString (&outputNames)[kOutputCount], bool ejectorPulseMode,
                QWidget* parent = nullptr);

    // Bit n of a word is signal n + 1.
    void setWords(quint32 inputs, quint32 outputs);
    IoLamp* inputLamp(int n) const { return m_inputs[n]; }
    IoLamp* outputLamp(int n) const { return m_outputs[n]; }

  private:
    std::array<IoLamp*, kOutputCount> m_inputs{};
    std::array<IoLamp*, kOutputCount> m_outputs{};
};
