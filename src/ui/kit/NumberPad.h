#pragma once

#include <QWidget>

class QButtonGroup;

// The numeric keypad (427 x 230): digits in ids 0..9 for "1".."9", "0", then backspace and
// confirm. It types into the current keypad target and never takes the focus itself.
class NumberPad : public QWidget {
    Q_OBJECT
  public:
    explicit NumberPad(QWidget* parent = nullptr);

  public slots:
    void setContent(int id);
    void eraseContent();
    void eraseAll();
    // Takes the focus from the edited field and closes the keypad.
    void hideUpdate();

  signals:
    // Confirm was pressed (a password box may check its entry).
    void confirmed();

  private:
    QButtonGroup* m_digits;
};
