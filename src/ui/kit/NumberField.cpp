/*
 * Edits an integer through four step buttons and keypad digits. NumberEntry turns keypad calls
 * into arithmetic on the owner's m_value; the text in the field is only output, rewritten from
 * m_value by refresh(). Steps, typed digits, setValue() and setRange() all end in checkRange(),
 * which clamps, redraws and emits valueChanged. Only setInputValue() and construction store a
 * value without that check.
 */
#include "ui/kit/NumberField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <climits>

#include "ui/kit/KitStyle.h"
#include "ui/kit/TouchLineEdit.h"

// The value field: keypad keys become digits of the value instead of characters of the text.
class NumberEntry : public TouchLineEdit {
  public:
    NumberEntry(NumberField* owner) : TouchLineEdit(owner), m_owner(owner) {
        setDirectText(false);
        setAlignment(Qt::AlignCenter);
        connect(this, &TouchLineEdit::keyPressed, owner, &NumberField::keyBoardValue);
        connect(this, &TouchLineEdit::focusLost, owner, &NumberField::focusLost);
    }

    void keyInput(const QString& key, bool firstKey) override {
        bool ok = false;
        const int digit = key.toInt(&ok);
        // Keys that do not read as a whole number are ignored and leave the value alone.
        if (!ok) {
            return;
        }
        // The flag must be handed over before the digit, because keyBoardValue() reads it to
        // choose between replacing and appending.
        m_owner->m_firstKey = firstKey;
        m_owner->keyBoardValue(digit);
    }
    void backspace() override { m_owner->keyBoardValue(-1); }
    // Only the shown text is emptied. m_value stays, so closing the keypad or losing the focus
    // without typing brings the old number back.
    void eraseAll() override { clear(); }
    void keypadClosed() override { m_owner->refresh(); }

  protected:
    void focusOutEvent(QFocusEvent* event) override {
        TouchLineEdit::focusOutEvent(event);
        m_owner->refresh();
    }

  private:
    NumberField* m_owner;
};

// The bounds may come in either order; the smaller one becomes the minimum.
NumberField::NumberField(const QString& label, int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      m_minimum(qMin(minimum, maximum)),
      m_maximum(qMax(minimum, maximum)),
      m_label(new QLabel(label, this)),
      m_entry(new NumberEntry(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label->setStyleSheet(kit::paramLabelStyle());
    layout->addWidget(m_label);
    // The order matches m_steps: 0 and 1 go left of the field, 2 and 3 right of it.
    // refreshStepLabels() relies on the same order for its texts.
    void (NumberField::*const actions[4])() = {&NumberField::subFive, &NumberField::subOne,
                                               &NumberField::addOne, &NumberField::addFive};
    for (int i = 0; i < 4; ++i) {
        m_steps[i] = new QPushButton(this);
        m_steps[i]->setStyleSheet(kit::colorButtonStyle(kit::ButtonKind::Blue));
        m_steps[i]->setMinimumSize(60, 40);
        connect(m_steps[i], &QPushButton::clicked, this, actions[i]);
    }
    m_entry->setMinimumSize(100, 40);
    layout->addWidget(m_steps[0]);
    layout->addWidget(m_steps[1]);
    layout->addWidget(m_entry, 1);
    layout->addWidget(m_steps[2]);
    layout->addWidget(m_steps[3]);
    // Set directly rather than through setValue(), so construction emits no valueChanged.
    m_value = m_minimum;
    refreshStepLabels();
    refresh();
}

QWidget* NumberField::field() const {
    return m_entry;
}

// The current value is clamped to the new range at once, and valueChanged is emitted even if it
// did not move.
void NumberField::setRange(int minimum, int maximum) {
    m_minimum = qMin(minimum, maximum);
    m_maximum = qMax(minimum, maximum);
    checkRange();
}

// Takes effect at the next range check; the value held now is not checked again here.
void NumberField::setZeroAllowed(bool allowed) {
    m_zeroAllowed = allowed;
}

void NumberField::setDisplay(int mode, int divisor) {
    m_displayMode = mode;
    // A divisor of zero or less becomes 1, which keeps displayText() from dividing by zero.
    m_divisor = divisor > 0 ? divisor : 1;
    refreshStepLabels();
    refresh();
}

void NumberField::setLabelColor(const QColor& color) {
    m_label->setStyleSheet(
        QStringLiteral("color: %1;font-family: SimHei;font-size: 18px;background-color: "
                       "transparent")
            .arg(color.name()));
}

void NumberField::setCompact(bool compact) {
    m_label->setVisible(!compact);
    for (QPushButton* step : m_steps) {
        step->setVisible(!compact);
    }
}

void NumberField::setText(const QString& label) {
    m_label->setText(label);
}

QString NumberField::displayText(int value) const {
    if (m_displayMode == Divided) {
        // Format 'g' drops trailing zeros: with divisor 10, 365 shows as "36.5" and 360 as "36".
        return QString::number(double(value) / m_divisor, 'g', 6);
    }
    return QString::number(value);
}

// With divisor 10 the captions read 0.5 and 0.1, while the buttons still move the raw value by 5
// and 1.
void NumberField::refreshStepLabels() {
    const QString five = m_displayMode == Divided ? displayText(5) : QStringLiteral("5");
    const QString one = m_displayMode == Divided ? displayText(1) : QStringLiteral("1");
    m_steps[0]->setText(QStringLiteral("- %1").arg(five));
    m_steps[1]->setText(QStringLiteral("- %1").arg(one));
    m_steps[2]->setText(QStringLiteral("+ %1").arg(one));
    m_steps[3]->setText(QStringLiteral("+ %1").arg(five));
}

void NumberField::refresh() {
    m_entry->setText(displayText(m_value));
}

void NumberField::setValue(int value) {
    m_value = value;
    checkRange();
}

// Emits no signal, and an out-of-range value stays until the next checkRange().
void NumberField::setInputValue(int value) {
    m_value = value;
    refresh();
}

void NumberField::checkRange() {
    if (m_value > m_maximum) {
        // With a range of 10..100, 130 becomes 100 and 4 becomes 10, while 0 stays 0 only if zero
        // is allowed.
        m_value = m_maximum;
    } else if (m_value < m_minimum && !(m_value == 0 && m_zeroAllowed)) {
        m_value = m_minimum;
    }
    refresh();
    // Emitted on every check, changed or not. A directly connected slot that calls setValue() on
    // this same field would therefore recurse without end.
    emit valueChanged(m_value);
}

void NumberField::keyBoardValue(int digit) {
    if (digit < 0) {
        // Integer division drops the last digit: 127 becomes 12, and 7 becomes 0, which the range
        // check may then raise to the minimum.
        m_value /= 10;
    } else if (m_firstKey) {
        m_value = digit;
    } else {
        // Computed in 64 bits because appending a digit can exceed int: 300000000 becomes
        // 3000000000, which is cut to INT_MAX before the range check.
        const qint64 typed = qint64(m_value) * 10 + digit;
        m_value = int(qBound<qint64>(INT_MIN, typed, INT_MAX));
    }
    m_firstKey = false;
    checkRange();
}

// The bounds are in tenths, so 365 means 36.5 degrees. Setting the display after the base
// constructor also rewrites the step captions.
TemperatureField::TemperatureField(const QString& label, int minimum_tenths, int maximum_tenths,
                                   QWidget* parent)
    : NumberField(label, minimum_tenths, maximum_tenths, parent) {
    setDisplay(Divided, 10);
}
