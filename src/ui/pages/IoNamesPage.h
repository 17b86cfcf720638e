#pragma once

#include <QWidget>

#include "ui/pages/PageServices.h"

class ComboBox;

// Function names of the IO terminals (fixed lists, catalogue texts).
constexpr int kInputFunctionCount = 16;
constexpr int kOutputFunctionCount = 14;
constexpr int kNamedTerminals = 8;  // the stored slots of each name table
QString InputFunctionName(int index);
QString OutputFunctionName(int index);
// "Input 1", "Input 3", ... and "Output 1", "Output 2", "Output 4", ... for slot k.
QString InputTerminalLabel(int slot);
QString OutputTerminalLabel(int slot);

// The custom IO name page: a function name for each input and output slot, into the edit copy.
class IoNamesPage : public QWidget {
    Q_OBJECT
  public:
    IoNamesPage(PageServices& services, QWidget* parent = nullptr);

    void load();
    ComboBox* inputCombo(int slot) const { return m_inputs[slot]; }
    ComboBox* outputCombo(int slot) const { return m_outputs[slot]; }

  public slots:
    void accept();

  signals:
    // The names were stored; the multi-detection page shows them next.
    void accepted();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PageServices& m_services;
    ComboBox* m_inputs[kNamedTerminals];
    ComboBox* m_outputs[kNamedTerminals];
};
