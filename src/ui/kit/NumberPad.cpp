/*
 * Lays out twelve keys in a grid and passes their presses to the target that Keypads currently
 * holds. The pad stores no text: it asks for the target at each press, and the first-key flag
 * lives in Keypads too. Digits reach setContent() through the button group, while backspace and
 * confirm have slots of their own.
 */
#include "ui/kit/NumberPad.h"

#include <QButtonGroup>
#include <QPushButton>

#include "app/TextCatalogue.h"
#include "ui/kit/KeypadTarget.h"
#include "ui/kit/Keypads.h"

namespace {

constexpr int kMsgBackspace = 157;
constexpr int kMsgConfirm = 121;
constexpr int kColumns[] = {5, 110, 215, 320};
constexpr int kRows[] = {5, 80, 155};

}  // namespace

NumberPad::NumberPad(QWidget* parent) : QWidget(parent), m_digits(new QButtonGroup(this)) {
    // The name must match the selector in the style sheet below, or the pad loses its background.
    setObjectName(QStringLiteral("NumberInput"));
    setFixedSize(427, 230);
    setFocusPolicy(Qt::NoFocus);
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#NumberInput{background-color: #191532;}"
        "QPushButton{background-color: rgba(255, 251, 240, 200);border: 1px solid #191532;"
        "border-radius: 4px;color: black;font-family: SimHei;font-size: 24px;}"
        "QPushButton:pressed{background-color: #FFC107;}"));
    const QStringList labels = {QStringLiteral("1"), QStringLiteral("2"),   QStringLiteral("3"),
                                QStringLiteral("4"), QStringLiteral("5"),   QStringLiteral("6"),
                                QStringLiteral("7"), QStringLiteral("8"),   QStringLiteral("9"),
                                QStringLiteral("0"), UiText(kMsgBackspace), UiText(kMsgConfirm)};
    for (int i = 0; i < labels.size(); ++i) {
        auto* key = new QPushButton(labels[i], this);
        // A key that took the focus would pull it from the edited field, which could then let go
        // of the keypad.
        key->setFocusPolicy(Qt::NoFocus);
        // Four keys to a row: index 9, the "0" key, lands in column 1 and row 2, at x = 110, y =
        // 155.
        key->setGeometry(kColumns[i % 4], kRows[i / 4], 100, 70);
        if (i < 10) {
            // The id is the key's position, not its digit: id 0 is "1" and id 9 is "0". That is
            // why setContent() sends the key's text.
            m_digits->addButton(key, i);
        } else if (i == 10) {
            connect(key, &QPushButton::clicked, this, &NumberPad::eraseContent);
        } else {
            connect(key, &QPushButton::clicked, this, &NumberPad::hideUpdate);
        }
    }
    connect(m_digits, &QButtonGroup::idClicked, this, &NumberPad::setContent);
    hide();
}

void NumberPad::setContent(int id) {
    Keypads& keypads = Keypads::instance();
    KeypadTarget* target = keypads.target();
    QAbstractButton* key = m_digits->button(id);
    if (!target || !key) {
        return;
    }
    const bool first = keypads.firstKey();
    // Cleared before the key is delivered, so just one digit counts as the first.
    keypads.setFirstKey(false);
    target->keyInput(key->text(), first);
}

void NumberPad::eraseContent() {
    if (KeypadTarget* target = Keypads::instance().target()) {
        target->backspace();
    }
}

void NumberPad::eraseAll() {
    Keypads& keypads = Keypads::instance();
    if (KeypadTarget* target = keypads.target()) {
        target->eraseAll();
        // The next digit starts a new entry instead of extending the erased one.
        keypads.setFirstKey(true);
    }
}

void NumberPad::hideUpdate() {
    Keypads& keypads = Keypads::instance();
    KeypadTarget* target = keypads.target();
    // Fetched before hideAll(), after which the target may no longer be set. The signals go out
    // last, when the pad is closed and the field has given up the focus; without a target,
    // entryConfirmed carries null.
    QWidget* field = target ? target->keypadField() : nullptr;
    keypads.hideAll();
    if (field) {
        field->clearFocus();
    }
    emit confirmed();
    emit keypads.entryConfirmed(field);
}
