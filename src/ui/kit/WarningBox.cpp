/*
 * Builds a frameless modal message box at fixed positions worked out from its width and height.
 * The red button rejects and the confirm button accepts, so the result of exec() tells the two
 * apart.
 */
#include "ui/kit/WarningBox.h"

#include <QLabel>
#include <QPushButton>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScreenCentre.h"

namespace {

constexpr int kMsgConfirm = 121;

}  // namespace

WarningBox::WarningBox(QWidget* parent, int width, int height)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_text(new QLabel(this)) {
    setModal(true);
    setFixedSize(width, height);
    setStyleSheet(kit::dialogStyle());
    // The margins leave room for the buttons: at 600 x 420 the text covers y 60 to 300 and the
    // confirm button starts at y 320.
    m_text->setGeometry(30, 60, width - 60, height - 180);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(
        QStringLiteral("QPushButton{background-color: red;border-image: url(:/Close.png);}"));
    close->setGeometry(width - 50, 10, 40, 40);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* ok = new ColorButton(UiText(kMsgConfirm), this);
    ok->setObjectName(QStringLiteral("okBtn"));
    // Half of the button's 135 pixels is taken off the middle to centre it: x is 233 at a width of
    // 600.
    ok->setGeometry(width / 2 - 67, height - 100, 135, 60);
    connect(ok, &QPushButton::clicked, this, &WarningBox::acceptDialog);
    kit::centreOnScreen(this);
}

void WarningBox::setText(const QString& text) {
    m_text->setText(text);
}

QString WarningBox::text() const {
    return m_text->text();
}
