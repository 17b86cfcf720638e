#pragma once

#include <QDialog>
#include <QStringList>

// A small modal pick-one box: one button per choice and cancel. exec() returns 1 once a choice
// was pressed.
class ChoiceBox : public QDialog {
    Q_OBJECT
  public:
    ChoiceBox(const QString& prompt, const QStringList& choices, QWidget* parent = nullptr);

    // Index of the chosen entry, -1 when cancelled.
    int chosenIndex() const { return m_chosen; }
    QString chosenText() const;

  public slots:
    void acceptDialog() { accept(); }
    void rejectDialog() { reject(); }

  private:
    QStringList m_choices;
    int m_chosen = -1;
};

// Asks for the number of calibration points: 4, 9 or 25.
class CalibrationPointsBox : public ChoiceBox {
    Q_OBJECT
  public:
    explicit CalibrationPointsBox(const QString& prompt, QWidget* parent = nullptr);

    // 4, 9 or 25; 0 when cancelled.
    int points() const;
};
