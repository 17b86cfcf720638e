#pragma once

class QString;
class QWidget;

// What an editor offers the on-screen keypads: they type into whichever target is current.
class KeypadTarget {
  public:
    virtual ~KeypadTarget() = default;
    // The field the keypad is placed under and takes the focus from on confirm.
    virtual QWidget* keypadField() = 0;
    // A key of the keypad; firstKey is set for the first key after the keypad opened.
    virtual void keyInput(const QString& key, bool firstKey) = 0;
    virtual void backspace() = 0;
    virtual void eraseAll() = 0;
    // The keypad went away (confirm, focus lost or a press elsewhere).
    virtual void keypadClosed() {}
};
