/*
 * A small frameless message box that paints its own background, text and border. The type given to
 * the constructor fixes which answer buttons exist, and addProgress can later add a bar and a
 * cancel button to a box without them. Sizes and positions come in two sets, chosen by the width
 * of the primary screen. The cancel button just emits cancelRequested and leaves closing the box
 * to its owner.
 */
#include "ui/pages/UpdateMessageBox.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

#include "app/SharedPixmaps.h"
#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/PaintedText.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgYes = 122;
constexpr int kMsgNo = 123;
constexpr int kMsgCancel = 124;

// A width of exactly 1024, or no primary screen at all, selects the small layout.
bool LargeScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().width() > 1024;
}

}  // namespace

UpdateMessageBox::UpdateMessageBox(int x, int y, QWidget* parent, int type)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_at(x, y), m_type(type) {
    const bool big = LargeScreen();
    setFixedSize(big ? QSize(750, 370) : QSize(420, 180));
    // The single button is centred: (750 - 220) / 2 = 265 on the large box and (420 - 140) / 2 =
    // 140 on the small one.
    const QRect single = big ? QRect(265, 220, 220, 100) : QRect(140, 105, 140, 60);
    const QRect yes = big ? QRect(100, 220, 220, 100) : QRect(30, 105, 140, 60);
    const QRect no = big ? QRect(430, 220, 220, 100) : QRect(240, 105, 140, 60);
    if (type == ConfirmOnly) {
        m_yes = new ColorButton(UiText(kMsgConfirm), this);
        m_yes->setGeometry(single);
    } else if (type == YesNo) {
        m_yes = new ColorButton(UiText(kMsgYes), this);
        m_yes->setGeometry(yes);
        m_no = new ColorButton(UiText(kMsgNo), this, kit::ButtonKind::Red);
        m_no->setGeometry(no);
        connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    }
    if (m_yes) {
        connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    }
}

void UpdateMessageBox::setText(const QString& text) {
    m_text = text;
    update();
}

void UpdateMessageBox::addProgress() {
    // Answer buttons would overlap the bar, so other types are ignored, and a second call does not
    // create a second bar.
    if (m_type != NoButtons || m_progress) {
        return;
    }
    const bool big = large();
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(big ? QRect(60, 210, 420, 50) : QRect(20, 110, 240, 40));
    m_progress->setRange(0, 0);  // busy until the length is known
    m_cancel = new ColorButton(UiText(kMsgCancel), this, kit::ButtonKind::Red);
    m_cancel->setGeometry(big ? QRect(510, 190, 180, 90) : QRect(280, 105, 120, 50));
    connect(m_cancel, &QPushButton::clicked, this, &UpdateMessageBox::cancelRequested);
    update();
}

void UpdateMessageBox::setProgress(qint64 received, qint64 total) {
    if (!m_progress) {
        return;
    }
    // An unknown length returns the bar to its busy state and also keeps zero out of the division
    // below.
    if (total <= 0) {
        m_progress->setRange(0, 0);
        return;
    }
    // Per mille: a package may be larger than an int counts.
    m_progress->setRange(0, 1000);
    // The product is formed in 64 bits before dividing: 3,000,000 of 4,000,000 bytes gives 750.
    // The bound keeps the value in range if more arrives than was announced.
    m_progress->setValue(int(qBound<qint64>(0, received * 1000 / total, 1000)));
}

void UpdateMessageBox::showEvent(QShowEvent* event) {
    // m_at is relative to the parent and is mapped on each show, so the box follows a parent that
    // has moved in the meantime.
    move(parentWidget() ? parentWidget()->mapToGlobal(m_at) : m_at);
    QDialog::showEvent(event);
}

void UpdateMessageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), Pixmaps().background);
    painter.setPen(QColor(255, 0, 0));
    painter.setFont(QFont(QStringLiteral("SimHei"), large() ? 40 : 20));
    // With buttons or a bar present the text keeps to the upper half; otherwise it is centred in
    // the whole box.
    const bool lowerHalfUsed = m_yes || m_progress;
    DrawPaintedText(painter, this, lowerHalfUsed ? QRect(0, 0, width(), height() / 2) : rect(),
                    Qt::AlignCenter, m_text);
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(Qt::NoBrush);
    // The pen is 5 wide and centred on the line, so the inset keeps the whole border visible: at
    // width 750 the lines run at x = 2 and 747 and cover 0 to 4 and 745 to 749.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
}
