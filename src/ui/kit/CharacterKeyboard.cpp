/*
 * Builds one fixed set of buttons and relabels three of its rows in place to switch between lower
 * case, upper case and symbols. The label is also the data: a press sends the first character of
 * the button's current text to the target held by Keypads, so setRows() alone decides what these
 * keys type. The keys refuse the focus, which leaves it with the field being edited. Confirm only
 * asks Keypads to hide the pads; the typed text is already in the target by then.
 */
#include "ui/kit/CharacterKeyboard.h"

#include <QPushButton>

#include "app/TextCatalogue.h"
#include "ui/kit/KeypadTarget.h"
#include "ui/kit/Keypads.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgBackspace = 157;
constexpr int kMsgLower = 158;
constexpr int kMsgCapital = 159;
constexpr int kMsgSymbol = 441;
constexpr int kMsgCharacter = 442;

constexpr int kWidth = 785;
constexpr int kHeight = 295;
constexpr int kKey = 65;
constexpr int kPitch = 70;

// Rows 2..4 in each set; each row is held with one trailing blank that is not a key.
const char* const kLowerRows[] = {"qwertyuiop ", "asdfghjkl ", "zxcvbnm "};
// The sets must match kLowerRows in length, 10, 9 and 7 keys, because the buttons are counted once
// from kLowerRows and then shared by all three sets.
const char* const kUpperRows[] = {"QWERTYUIOP ", "ASDFGHJKL ", "ZXCVBNM "};
const char* const kSymbolRows[] = {"-=[]\\;',./ ", "@#$%^?*() ", "`~!{}:\" "};
constexpr int kRowX[] = {42, 62, 106};

}  // namespace

CharacterKeyboard::CharacterKeyboard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NumCharInput"));
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus);
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#NumCharInput{background-color: #191532;}"
        "QPushButton{background-color: rgba(255, 251, 240, 200);border: 1px solid #191532;"
        "border-radius: 4px;color: black;font-family: SimHei;font-size: 22px;}"
        "QPushButton:pressed{background-color: #FFC107;}"));
    auto makeKey = [this](const QString& text, int x, int y, int width) {
        auto* key = new QPushButton(text, this);
        key->setFocusPolicy(Qt::NoFocus);
        key->setGeometry(x, y, width, kKey);
        return key;
    };
    // Eleven keys fill the width: the last starts at 10 + 70 * 10 = 710 and ends at 775, 10 pixels
    // before the right edge.
    const QString digits = QStringLiteral("1234567890_");
    for (int column = 0; column < digits.size(); ++column) {
        QPushButton* key = makeKey(digits.mid(column, 1), 10 + kPitch * column, 10, kKey);
        connect(key, &QPushButton::clicked, this, [this, key] { typeKey(key); });
    }
    for (int row = 0; row < 3; ++row) {
        QList<QPushButton*> keys;
        // Leaves out the trailing blank: "zxcvbnm " has 8 characters and gives 7 keys.
        const int count = int(qstrlen(kLowerRows[row])) - 1;
        for (int column = 0; column < count; ++column) {
            // The offsets leave room for the function keys. The third row starts at 106, so its
            // last key ends at 106 + 70 * 6 + 65 = 591, clear of the backspace key at 605.
            QPushButton* key =
                makeKey(QString(), kRowX[row] + kPitch * column, 80 + kPitch * row, kKey);
            // The handler captures the button, not a character, because the label changes with the
            // rows.
            connect(key, &QPushButton::clicked, this, [this, key] { typeKey(key); });
            keys << key;
        }
        m_letterRows << keys;
    }
    m_symbolKey = makeKey(QString(), kWidth - 90, 150, 80);
    m_caseKey = makeKey(QString(), 10, 220, 80);
    QPushButton* backspace = makeKey(UiText(kMsgBackspace), kWidth - 180, 220, 80);
    QPushButton* confirm = makeKey(UiText(kMsgConfirm), kWidth - 90, 220, 80);
    connect(m_symbolKey, &QPushButton::clicked, this, &CharacterKeyboard::toggleSymbols);
    connect(m_caseKey, &QPushButton::clicked, this, &CharacterKeyboard::toggleCase);
    connect(backspace, &QPushButton::clicked, this, [] {
        if (KeypadTarget* target = Keypads::instance().target()) {
            target->backspace();
        }
    });
    connect(confirm, &QPushButton::clicked, this, [] { Keypads::instance().hideAll(); });
    // Labels the keys that were created blank. It must come after the case and symbol keys exist,
    // since setRows() writes to both.
    setRows(Rows::Lower);
    hide();
}

void CharacterKeyboard::toggleCase() {
    setRows(m_rows == Rows::Upper ? Rows::Lower : Rows::Upper);
}

void CharacterKeyboard::toggleSymbols() {
    setRows(m_rows == Rows::Symbols ? Rows::Lower : Rows::Symbols);
}

void CharacterKeyboard::showLowerCase() {
    setRows(Rows::Lower);
}

void CharacterKeyboard::showEvent(QShowEvent* event) {
    // The keyboard object is reused, so rows left on upper case or symbols are reset when it is
    // shown again.
    setRows(Rows::Lower);
    QWidget::showEvent(event);
}

void CharacterKeyboard::setRows(Rows rows) {
    m_rows = rows;
    const char* const* texts = rows == Rows::Upper     ? kUpperRows
                               : rows == Rows::Symbols ? kSymbolRows
                                                       : kLowerRows;
    for (int row = 0; row < m_letterRows.size(); ++row) {
        const QString text = QString::fromLatin1(texts[row]);
        for (int column = 0; column < m_letterRows[row].size(); ++column) {
            // A column past the end of the text would give an empty label, which typeKey()
            // ignores.
            m_letterRows[row][column]->setText(text.mid(column, 1));
        }
    }
    // The case key reads "Capital" only while upper case is shown; the symbol key reads
    // "character" only while symbols are shown.
    m_caseKey->setText(UiText(rows == Rows::Upper ? kMsgCapital : kMsgLower));
    m_symbolKey->setText(UiText(rows == Rows::Symbols ? kMsgCharacter : kMsgSymbol));
}

// Reads the label at the time of the press and drops the key when there is no current target. The
// first-key flag is false, so a key here never counts as the first one after opening.
void CharacterKeyboard::typeKey(const QPushButton* key) {
    KeypadTarget* target = Keypads::instance().target();
    if (target && !key->text().isEmpty()) {
        target->keyInput(key->text().left(1), false);
    }
}
