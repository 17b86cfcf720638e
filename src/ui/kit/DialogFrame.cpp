/*
 * Provides a window frame drawn by the dialog itself, since a frameless window gets no title bar
 * from the window system. Derived or calling code fills the content widget, which takes the spare
 * height between the title bar and the confirm button. Dragging works through an event filter on
 * the title bar, which keeps the grab point between press and release.
 */
#include "ui/kit/DialogFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/KitStyle.h"

namespace {

constexpr int kMsgConfirm = 121;

}  // namespace

DialogFrame::DialogFrame(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_titleBar(new QWidget(this)),
      m_title(new QLabel(title, m_titleBar)),
      m_content(new QWidget(this)),
      m_ok(new ColorButton(UiText(kMsgConfirm), this)) {
    // The arg() call binds to the second string only, so the shared dialog style is not searched
    // for place markers.
    setStyleSheet(kit::dialogStyle() +
                  QStringLiteral("QWidget#titleBar{background-color: %1;}"
                                 "QWidget#contentWgt{background-color: %2;}")
                      .arg(QLatin1String(kit::kDarkPanel), QLatin1String(kit::kPanelBackground)));
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    // Makes the plain widget paint the background that the style sheet gives it.
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    m_titleBar->setFixedHeight(50);
    m_title->setObjectName(QStringLiteral("labtitle"));
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(15, 0, 15, 0);
    titleLayout->addWidget(m_title);
    m_content->setObjectName(QStringLiteral("contentWgt"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    m_ok->setObjectName(QStringLiteral("okBtn"));
    m_ok->setMinimumSize(135, 60);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 10);
    layout->setSpacing(10);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    // A press on a plain-text title label is not handled by the label and passes on to the bar, so
    // the filter sees it as well.
    m_titleBar->installEventFilter(this);
}

void DialogFrame::setTitle(const QString& title) {
    m_title->setText(title);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_titleBar) {
        return QDialog::eventFilter(watched, event);
    }
    // Only mouse events are cast: the title bar also sees polish, paint and other events.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragging = true;
            // Keeps the distance from the window corner to the pointer. With the window at (100,
            // 80) and a press at (150, 100) the offset is (50, 20), so moving the pointer to (170,
            // 130) puts the window at (120, 110). Global positions are needed because the bar
            // moves along with the window.
            m_dragOffset = static_cast<QMouseEvent*>(event)->globalPos() - pos();
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                move(static_cast<QMouseEvent*>(event)->globalPos() - m_dragOffset);
            }
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            return QDialog::eventFilter(watched, event);
    }
}
