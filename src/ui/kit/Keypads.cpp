/*
 * Connects the two on-screen pads with the one editor that is being typed into. Opening a pad
 * hides the other, makes the editor the current target and moves the pad into the editor's window;
 * the pads are created on first use and then reused. An event filter on the application hides them
 * on a press elsewhere. An editor must be released before it goes away, because the target is kept
 * as a plain pointer to it.
 */
#include "ui/kit/Keypads.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QtDebug>

#include "ui/kit/CharacterKeyboard.h"
#include "ui/kit/KeypadTarget.h"
#include "ui/kit/NumberPad.h"

namespace {

Keypads* g_keypads = nullptr;

bool isInside(const QWidget* pad, const QObject* object) {
    if (!pad || !pad->isVisible()) {
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(object);
    // The pad itself needs its own test, since isAncestorOf() is false for the widget itself.
    return widget && (widget == pad || pad->isAncestorOf(widget));
}

}  // namespace

Keypads& Keypads::instance() {
    if (!g_keypads) {
        g_keypads = new Keypads(qApp);
        // The application owns the object and deletes it at exit. Clearing the pointer then lets
        // editors destroyed later call releaseIfAny() without reaching a deleted object.
        QObject::connect(g_keypads, &QObject::destroyed, [] { g_keypads = nullptr; });
    }
    return *g_keypads;
}

// Does not go through instance(), so releasing an editor never creates the object.
void Keypads::releaseIfAny(KeypadTarget* target) {
    if (g_keypads) {
        g_keypads->release(target);
    }
}

Keypads::Keypads(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

KeypadTarget* Keypads::target() const {
    return m_targetField ? m_target : nullptr;
}

void Keypads::setTarget(KeypadTarget* target) {
    m_target = target;
    m_targetField = target ? target->keypadField() : nullptr;
}

void Keypads::release(KeypadTarget* target) {
    if (target && target == m_target) {
        // Hiding comes first because hideAll() reports keypadClosed() to the target, which must
        // still be set.
        hideAll();
        setTarget(nullptr);
    }
}

NumberPad* Keypads::numberPad() const {
    return m_numberPad;
}

CharacterKeyboard* Keypads::characterKeyboard() const {
    return m_characterKeyboard;
}

bool Keypads::anyShown() const {
    return (m_numberPad && m_numberPad->isVisible()) ||
           (m_characterKeyboard && m_characterKeyboard->isVisible());
}

void Keypads::openNumberPad(KeypadTarget* target) {
    if (m_characterKeyboard) {
        m_characterKeyboard->hide();
    }
    if (!m_numberPad) {
        m_numberPad = new NumberPad();
    }
    showFor(m_numberPad, target);
    // The old text is erased only after showFor() has made this editor the target.
    target->eraseAll();
    m_firstKey = true;
}

void Keypads::openCharacterKeyboard(KeypadTarget* target) {
    if (m_numberPad && m_numberPad->isVisible()) {
        m_numberPad->hide();
        qInfo() << "gpNumKeyPad is closed";
    }
    if (!m_characterKeyboard) {
        m_characterKeyboard = new CharacterKeyboard();
    }
    showFor(m_characterKeyboard, target);
    m_firstKey = false;
}

void Keypads::showFor(QWidget* pad, KeypadTarget* target) {
    setTarget(target);
    QWidget* field = target->keypadField();
    QWidget* window = field->window();
    // The pad is a child of the field's window and is positioned in its coordinates, so it changes
    // parent when the field is in another window. setParent() leaves it hidden until the show()
    // below.
    if (pad->parentWidget() != window) {
        pad->hide();
        pad->setParent(window);
    }
    pad->move(placement(field, pad->size()));
    pad->show();
    pad->raise();
}

void Keypads::hideAll() {
    bool wasShown = false;
    if (m_numberPad && m_numberPad->isVisible()) {
        m_numberPad->hide();
        qInfo() << "gpNumKeyPad is closed";
        wasShown = true;
    }
    if (m_characterKeyboard && m_characterKeyboard->isVisible()) {
        m_characterKeyboard->hide();
        wasShown = true;
    }
    // The target is told only when a pad was really visible, so repeated calls notify it once. It
    // stays the current target afterwards.
    if (wasShown) {
        if (KeypadTarget* current = target()) {
            current->keypadClosed();
        }
    }
}

QPoint Keypads::placement(const QWidget* field, QSize size) {
    const QWidget* window = field->window();
    const QPoint top = field->mapTo(window, QPoint(0, 0));
    int x = top.x();
    int y = top.y() + field->height() + 5;
    const QScreen* screen = window->screen();
    if (screen) {
        // The lower screen edge in window coordinates; the 1 is added because QRect::bottom() is
        // one less than top plus height.
        const int screenBottom =
            screen->geometry().bottom() + 1 - window->mapToGlobal(QPoint()).y();
        // Moves the pad above the field when it would come within 50 pixels of the screen edge.
        // For a 40-pixel field at 300, a 295-pixel pad and an edge at 600, y is 345; 640 exceeds
        // 550, so y becomes 5 and the pad ends at the field's top.
        if (y + size.height() > screenBottom - 50) {
            y -= size.height() + 45;
        }
    }
    // The window can end before the screen does, and a child widget is clipped to it.
    if (y + size.height() > window->height()) {
        y = top.y() - 5 - size.height();
    }
    if (x + size.width() > window->width()) {
        x = window->width() - size.width();
    }
    // A pad larger than the window starts at 0, so its top left keys stay visible.
    return QPoint(qMax(0, x), qMax(0, y));
}

bool Keypads::eventFilter(QObject* watched, QEvent* event) {
    // Presses also pass through here for the window object behind the widgets. Without the widget
    // test such an event would count as outside and close the pad on its own keys.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && anyShown() &&
        !isInside(m_numberPad, watched) && !isInside(m_characterKeyboard, watched)) {
        hideAll();
    }
    // The press is not consumed, so the widget under it still reacts.
    return false;
}
