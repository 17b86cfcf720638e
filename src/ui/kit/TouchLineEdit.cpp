/*
 * Connects a line edit to the shared on-screen keypads. Gaining focus or being pressed makes the
 * edit the keypad target, lifting the finger on it opens the keypad, and losing focus releases it.
 * The keypad's keys come back through keyInput(), backspace() and eraseAll(), while hardware keys
 * pass through keyPressEvent(). Both ways change the text, and every text change runs through the
 * range check.
 */
#include "ui/kit/TouchLineEdit.h"

#include <QKeyEvent>

#include "app/TextCatalogue.h"
#include "ui/kit/CharacterKeyboard.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/KitStyle.h"

namespace {

constexpr int kMsgPasswordPlaceholder = 125;

}  // namespace

TouchLineEdit::TouchLineEdit(QWidget* parent) : QLineEdit(parent) {
    setStyleSheet(kit::lineEditStyle());
    connect(this, &QLineEdit::textChanged, this, &TouchLineEdit::clampToRange);
}

TouchLineEdit::~TouchLineEdit() {
    Keypads::releaseIfAny(this);
}

void TouchLineEdit::setRange(int minimum, int maximum) {
    // The bounds must be in order, or clampToRange() would jump between them without end. An open
    // bound (-1) is left out of the comparison.
    if (minimum != -1 && maximum != -1 && minimum > maximum) {
        std::swap(minimum, maximum);
    }
    m_minimum = minimum;
    m_maximum = maximum;
    clampToRange();
}

// setText() emits textChanged and so calls this again; the second call finds the bound itself and
// stops. With a maximum of 100, "150" becomes "100". Text that is no integer, such as an empty
// field, is left alone.
void TouchLineEdit::clampToRange() {
    bool ok = false;
    const int value = text().toInt(&ok);
    if (!ok) {
        return;
    }
    if (m_maximum != -1 && value > m_maximum) {
        setText(QString::number(m_maximum));
    } else if (m_minimum != -1 && value < m_minimum) {
        setText(QString::number(m_minimum));
    }
}

void TouchLineEdit::openKeypad() {
    Keypads& keypads = Keypads::instance();
    if (m_characterMode) {
        keypads.openCharacterKeyboard(this);
    } else {
        keypads.openNumberPad(this);
    }
}

void TouchLineEdit::keyInput(const QString& key, bool firstKey) {
    // The first key after opening replaces the old text, later ones are appended; one character is
    // taken per key.
    if (firstKey) {
        setText(key.left(1));
    } else {
        setText(text() + key.left(1));
    }
    end(false);
}

void TouchLineEdit::backspace() {
    QString current = text();
    current.chop(1);
    setText(current);
    end(false);
    // With nothing left, the next key counts as a first key again.
    if (current.isEmpty()) {
        Keypads::instance().setFirstKey(true);
    }
}

void TouchLineEdit::eraseAll() {
    clear();
}

void TouchLineEdit::focusInEvent(QFocusEvent* event) {
    // A password is entered anew instead of edited, since its characters cannot be seen.
    if (echoMode() == QLineEdit::Password) {
        clear();
        setPlaceholderText(UiText(kMsgPasswordPlaceholder));
    }
    Keypads::instance().setTarget(this);
    QLineEdit::focusInEvent(event);
}

void TouchLineEdit::focusOutEvent(QFocusEvent* event) {
    Keypads::instance().release(this);
    QLineEdit::focusOutEvent(event);
    emit focusLost();
}

void TouchLineEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // A press on an edit that already has the focus brings no focusInEvent, so the target is set
    // here too.
    Keypads::instance().setTarget(this);
}

void TouchLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A finger that slides off the edit before lifting opens nothing.
    if (isEnabled() && !isReadOnly() && Keypads::instance().target() == this &&
        rect().contains(event->pos())) {
        openKeypad();
    }
}

void TouchLineEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Keypads& keypads = Keypads::instance();
        CharacterKeyboard* keyboard = keypads.characterKeyboard();
        if (keyboard && keyboard->isVisible()) {
            keypads.hideAll();
        } else {
            openKeypad();
        }
        return;
    }
    // The signal goes out in both modes, but the dot reaches the text only in direct-text mode.
    if (key == Qt::Key_Period) {
        emit dotPressed();
        if (!m_directText) {
            return;
        }
    }
    if (!m_directText && key >= Qt::Key_0 && key <= Qt::Key_9) {
        emit keyPressed(key - Qt::Key_0);
        return;
    }
    if (!m_directText && key == Qt::Key_Backspace) {
        emit keyPressed(-1);
        return;
    }
    QLineEdit::keyPressEvent(event);
}
