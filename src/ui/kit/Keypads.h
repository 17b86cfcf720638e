#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

class CharacterKeyboard;
class KeypadTarget;
class NumberPad;
class QWidget;

// The numeric keypad and the character keyboard of the whole run, and the field they type into.
// Only one of them is shown at a time; a press anywhere outside the shown one hides it. Each is
// a child of the window of the field it serves, so it also works inside modal boxes.
class Keypads : public QObject {
    Q_OBJECT
  public:
    static Keypads& instance();
    // Lets a target go without creating the keypads (a field may outlive the application).
    static void releaseIfAny(KeypadTarget* target);

    void openNumberPad(KeypadTarget* target);
    void openCharacterKeyboard(KeypadTarget* target);
    // Hides whichever keypad is shown and tells its target.
    void hideAll();

    void setTarget(KeypadTarget* target);
    KeypadTarget* target() const;
    // Called by a target that loses its focus or dies.
    void release(KeypadTarget* target);

    bool firstKey() const { return m_firstKey; }
    void setFirstKey(bool first) { m_firstKey = first; }

    // The keypads, once created (null before the first use or after their window died).
    NumberPad* numberPad() const;
    CharacterKeyboard* characterKeyboard() const;
    bool anyShown() const;

    // Top-left corner, in window coordinates, of a keypad of the given size opened for field.
    static QPoint placement(const QWidget* field, QSize size);

  signals:
    // Confirm was pressed on the numeric keypad while field was its target.
    void entryConfirmed(QWidget* field);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit Keypads(QObject* parent);
    void showFor(QWidget* pad, KeypadTarget* target);

    QPointer<NumberPad> m_numberPad;
    QPointer<CharacterKeyboard> m_characterKeyboard;
    KeypadTarget* m_target = nullptr;
    QPointer<QWidget> m_targetField;  // guards m_target against a field deleted meanwhile
    bool m_firstKey = false;
};
