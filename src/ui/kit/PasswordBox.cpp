/*
 * Asks for a password and lets a callback supplied by the caller decide which level it grants. The
 * box's confirm button and the keypad's confirm key both lead to acceptDialog(), which closes the
 * box or clears the entry for another try.
 */
#include "ui/kit/PasswordBox.h"

#include <QLabel>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScreenCentre.h"
#include "ui/kit/TouchLineEdit.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgCancel = 124;
constexpr int kMsgPasswordPlaceholder = 125;
constexpr int kMsgPasswordWrong = 357;
constexpr int kMsgEnterPassword = 650;
constexpr int kWidth = 750;
constexpr int kHeight = 550;

}  // namespace

PasswordBox::PasswordBox(Check check, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_check(std::move(check)),
      m_entry(new TouchLineEdit(this)) {
    setObjectName(QStringLiteral("inputbox"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(kit::dialogStyle());
    auto* prompt = new QLabel(UiText(kMsgEnterPassword), this);
    prompt->setGeometry(100, 130, 550, 60);
    prompt->setAlignment(Qt::AlignCenter);
    m_entry->setEchoMode(QLineEdit::Password);
    m_entry->setPlaceholderText(UiText(kMsgPasswordPlaceholder));
    m_entry->setGeometry(100, 230, 550, 60);
    auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
    confirm->setObjectName(QStringLiteral("okBtn"));
    // The two buttons sit around the centre with a gap of 30: confirm spans 225 to 360, cancel 390
    // to 525.
    confirm->setGeometry((kWidth - 30) / 2 - 135, 420, 135, 60);
    auto* cancel = new ColorButton(UiText(kMsgCancel), this, kit::ButtonKind::Red);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    cancel->setGeometry((kWidth + 30) / 2, 420, 135, 60);
    connect(confirm, &QPushButton::clicked, this, &PasswordBox::acceptDialog);
    connect(cancel, &QPushButton::clicked, this, &PasswordBox::rejectDialog);
    // The keypad covers the box's buttons, so its own confirm checks the entry too.
    connect(&Keypads::instance(), &Keypads::entryConfirmed, this, [this](QWidget* field) {
        // All fields share one Keypads object, so its signal also reports confirms for other
        // fields; only this box's entry counts.
        if (field == m_entry) {
            acceptDialog();
        }
    });
    // Must follow setFixedSize(), because centring uses the box's width and height.
    kit::centreOnScreen(this);
}

void PasswordBox::acceptDialog() {
    // Each attempt overwrites the level. An empty check counts as 0, and any answer of 0 or less
    // is a mismatch.
    m_level = m_check ? m_check(m_entry->text()) : 0;
    if (m_level > 0) {
        m_entry->setPlaceholderText(UiText(kMsgPasswordPlaceholder));
        accept();
        return;
    }
    // The placeholder shows only while the entry is empty, so the message needs the text cleared.
    m_entry->clear();
    m_entry->setPlaceholderText(UiText(kMsgPasswordWrong));
}
