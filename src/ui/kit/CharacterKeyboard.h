#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

// The character keyboard (785 x 295): a digit row and three letter rows that switch between
// lower case, upper case and symbols. It always opens on the lower-case rows.
class CharacterKeyboard : public QWidget {
    Q_OBJECT
  public:
    enum class Rows { Lower, Upper, Symbols };

    explicit CharacterKeyboard(QWidget* parent = nullptr);

    Rows rows() const { return m_rows; }

  public slots:
    // The case key: upper case from lower case or symbols, lower case from upper case.
    void toggleCase();
    // The symbol key: symbols, or back to lower case from symbols.
    void toggleSymbols();
    void showLowerCase();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void setRows(Rows rows);
    void typeKey(const QPushButton* key);

    Rows m_rows = Rows::Lower;
    QList<QList<QPushButton*>> m_letterRows;  // rows 2..4
    QPushButton* m_caseKey = nullptr;
    QPushButton* m_symbolKey = nullptr;
};
