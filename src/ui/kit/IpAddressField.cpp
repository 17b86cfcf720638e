/*
 * Shows four number edits as one address; the text lives only in the edits and text() joins them
 * on demand. Each edit's change is reported as the whole joined address, which may be incomplete:
 * four empty parts give "...". Keypad keys come back from an edit as signals and are applied to
 * that same edit here, while the dot key goes through pressDot() to the next one.
 */
#include "ui/kit/IpAddressField.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/TouchLineEdit.h"

IpAddressField::IpAddressField(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setStyleSheet(QStringLiteral("color: white;font-size: 18px;"));
            layout->addWidget(dot);
        }
        m_parts[i] = new TouchLineEdit(this);
        m_parts[i]->setRange(0, 255);
        m_parts[i]->setMaxLength(3);
        m_parts[i]->setAlignment(Qt::AlignCenter);
        m_parts[i]->setMinimumSize(60, 40);
        layout->addWidget(m_parts[i]);
        connect(m_parts[i], &TouchLineEdit::textChanged, this, [this] { emit textchange(text()); });
    }
    // The fourth part is left unconnected because it has no part to move on to.
    connect(m_parts[0], &TouchLineEdit::dotPressed, this, &IpAddressField::SlotPressDot_0);
    connect(m_parts[1], &TouchLineEdit::dotPressed, this, &IpAddressField::SlotPressDot_1);
    connect(m_parts[2], &TouchLineEdit::dotPressed, this, &IpAddressField::SlotPressDot_2);
    for (TouchLineEdit* part : m_parts) {
        part->setDirectText(false);
        // A negative digit stands for backspace; other values are typed as decimal text. With the
        // part as context object the connection ends when the part is destroyed.
        connect(part, &TouchLineEdit::keyPressed, part, [part](int digit) {
            if (digit < 0) {
                part->backspace();
            } else {
                part->keyInput(QString::number(digit), false);
            }
        });
    }
}

QString IpAddressField::text() const {
    QStringList parts;
    for (const TouchLineEdit* part : m_parts) {
        parts << part->text();
    }
    return parts.join(QLatin1Char('.'));
}

// Parts beyond the fourth are ignored. The edits are filled one after another, so textchange can
// report addresses that still hold old values in the later parts.
void IpAddressField::setText(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        m_parts[i]->setText(parts.value(i));
    }
}

void IpAddressField::pressDot(int part) {
    // The next part is written below, so 2 is the largest index that stays within the four edits.
    if (part < 0 || part > 2) {
        return;
    }
    m_parts[part + 1]->setText(QStringLiteral("0"));
    m_parts[part + 1]->setFocus(Qt::OtherFocusReason);
}
