/*
 * Loads the help pictures once, in the constructor, and paints the one that the process-wide page
 * number selects. The buttons only change that number and ask for a repaint.
 */
#include "ui/main/HelpPage.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>

#include "app/TextCatalogue.h"

namespace {

constexpr int kMsgPreStep = 339;
constexpr int kMsgNextStep = 340;
constexpr int kMsgAlarm = 152;
constexpr int kMsgReturn = 58;

// Starts at 0. setCurrentPage stores any value unchecked, so paintEvent tests the range before it
// draws.
int g_helpPage = 0;

}  // namespace

int HelpPage::currentPage() {
    return g_helpPage;
}

void HelpPage::setCurrentPage(int page) {
    g_helpPage = page;
}

HelpPage::HelpPage(const QString& folder, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpWidget"));
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name)) {
        // Counts loaded pictures only; a file that cannot be read uses up no place.
        if (m_pages.size() >= kMaxPages) {
            break;
        }
        QPixmap page(dir.filePath(name));
        if (!page.isNull()) {
            m_pages << page;
        }
    }
    const int messages[] = {kMsgPreStep, kMsgNextStep, kMsgAlarm, kMsgReturn};
    // Same order as the messages: entry i is the handler of button i. The last button ends at x =
    // 625, inside the 630 wide strip that paintEvent fills.
    void (HelpPage::*handlers[])() = {&HelpPage::SlotLast, &HelpPage::SlotNext,
                                      &HelpPage::SlotAlarm, &HelpPage::SlotReturn};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(UiText(messages[i]), this);
        button->setGeometry(10 + 155 * i, 5, 150, 60);
        connect(button, &QPushButton::clicked, this, handlers[i]);
    }
}

void HelpPage::SlotLast() {
    if (m_pages.isEmpty()) {
        return;
    }
    // Wraps round: with 5 pictures, page 0 is followed by page 4.
    g_helpPage = g_helpPage <= 0 ? m_pages.size() - 1 : g_helpPage - 1;
    update();
}

void HelpPage::SlotNext() {
    if (m_pages.isEmpty()) {
        return;
    }
    g_helpPage = (g_helpPage + 1) % m_pages.size();
    update();
}

// With fewer pictures than the alarm page, the last one stands in for it.
void HelpPage::SlotAlarm() {
    // Page numbers start at 0. With 4 pictures this gives 3, with none 0.
    g_helpPage = std::min(kAlarmPage, std::max(0, m_pages.size() - 1));
    update();
}

void HelpPage::SlotReturn() {
    hide();
}

void HelpPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x35, 0x3D, 0x45));
    if (g_helpPage >= 0 && g_helpPage < m_pages.size()) {
        painter.drawPixmap(0, 0, m_pages[g_helpPage]);
    }
    // Drawn after the picture, so the buttons stand on a plain strip.
    painter.fillRect(QRect(0, 0, 630, 70), palette().color(QPalette::Window));
}
