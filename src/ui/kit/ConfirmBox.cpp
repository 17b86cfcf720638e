/*
 * Places a text and one or two buttons at fixed positions computed from the size given to the
 * constructor. There is no layout, so a later resize would not move them; the size is fixed for
 * that reason too.
 */
#include "ui/kit/ConfirmBox.h"

#include <QLabel>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScreenCentre.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgCancel = 124;
constexpr int kButtonWidth = 135;
constexpr int kButtonHeight = 60;

}  // namespace

ConfirmBox::ConfirmBox(int type, QWidget* parent, int width, int height)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_text(new QLabel(this)) {
    setModal(true);
    setFixedSize(width, height);
    setStyleSheet(kit::dialogStyle());
    // At the default height of 420 the buttons start at (420 + 240) / 2 = 330 and the text ends at
    // 30 + 270 = 300, 30 pixels above them.
    m_text->setGeometry(30, 30, width - 60, (height + 240) / 2 - 60);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    const int y = (height + 240) / 2;
    auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
    confirm->setObjectName(QStringLiteral("okBtn"));
    connect(confirm, &QPushButton::clicked, this, &ConfirmBox::acceptDialog);
    if (type == SingleButton) {
        confirm->setGeometry(width / 2 - 67, y, kButtonWidth, kButtonHeight);
    } else {
        // Any type other than SingleButton gets both buttons, 30 pixels apart around the middle.
        // At width 600 confirm covers 150 to 285 and cancel starts at 315.
        confirm->setGeometry((width - 30) / 2 - kButtonWidth, y, kButtonWidth, kButtonHeight);
        auto* cancel = new ColorButton(UiText(kMsgCancel), this, kit::ButtonKind::Red);
        cancel->setObjectName(QStringLiteral("cancelBtn"));
        cancel->setGeometry((width + 30) / 2, y, kButtonWidth, kButtonHeight);
        connect(cancel, &QPushButton::clicked, this, &ConfirmBox::rejectDialog);
    }
    kit::centreOnScreen(this);
}

void ConfirmBox::setText(const QString& text) {
    m_text->setText(text);
}

QString ConfirmBox::text() const {
    return m_text->text();
}
