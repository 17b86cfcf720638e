#pragma once

#include <QLineEdit>

#include "ui/kit/KeypadTarget.h"

// A white line edit that opens an on-screen keypad when the finger is lifted on it: the numeric
// keypad (which empties it first), or the character keyboard in character mode. With a range,
// a number outside it is replaced by the nearest bound on every change.
class TouchLineEdit : public QLineEdit, public KeypadTarget {
    Q_OBJECT
  public:
    explicit TouchLineEdit(QWidget* parent = nullptr);
    ~TouchLineEdit() override;

    // -1 leaves a bound open; a reversed range is swapped.
    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setCharacterMode(bool on) { m_characterMode = on; }
    bool characterMode() const { return m_characterMode; }
    // Hardware digit keys go into the text (default) or only out as keyPressed().
    void setDirectText(bool on) { m_directText = on; }

    // Makes this edit the keypad target and opens its keypad.
    void openKeypad();

    // KeypadTarget
    QWidget* keypadField() override { return this; }
    void keyInput(const QString& key, bool firstKey) override;
    void backspace() override;
    void eraseAll() override;

  signals:
    void dotPressed();
    // A hardware digit key (0..9) outside direct-text mode, or -1 for Backspace.
    void keyPressed(int digit);
    void focusLost();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void clampToRange();

    int m_minimum = -1;
    int m_maximum = -1;
    bool m_characterMode = false;
    bool m_directText = true;
};
