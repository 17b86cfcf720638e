/*
 * Lays out the bottom bar, with the lamps on the left and the clock, cycle time and two buttons on
 * the right. Clicks are passed on as signals and change nothing here; the owner reports the run
 * state back through setRunning(), which alters the start/stop button. The clock widget paints its
 * two lines itself from the system time and the last cycle time it was given.
 */
#include "ui/main/BottomDock.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

#include "app/TextCatalogue.h"
#include "ui/kit/PaintedText.h"
#include "ui/main/IoLampPanel.h"
#include "ui/main/ScreenIcon.h"

namespace {

constexpr int kMsgResample = 720;
constexpr int kMsgStart = 721;
constexpr int kMsgStop = 722;
constexpr int kMsgCycle = 729;

// The selectors match the object names set below, so both must change together. The running colour
// comes after the pressed rule with equal weight and would win during a press; the last rule
// brings the pressed colour back.
const char* const kDockStyle =
    "QWidget#pWgtDottomDock{background-color:#353D45;}"
    "QPushButton#_btn_repick,QPushButton#_btn_startstop{background-color:#2687F2;color:white;"
    "font-size:22px;text-align:right;padding-right:20px;border:none;border-radius:4px;}"
    "QPushButton#_btn_repick:pressed,QPushButton#_btn_startstop:pressed{"
    "background-color:#FFC107;color:#2687F2;}"
    "QPushButton#_btn_startstop[is_running=true]{background-color:#F24C3F;}"
    "QPushButton#_btn_startstop[is_running=true]:pressed{background-color:#FFC107;}";

QPushButton* DockButton(const char* name, const QString& text, const QString& icon,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(200, 80);
    button->setIcon(ScreenIcon(icon));
    button->setIconSize(QSize(30, 30));
    return button;
}

}  // namespace

ClockAndCycle::ClockAndCycle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DottomDock_Describe_part1"));
    // Room for the two lines of 30 pixels, each 200 wide, that paintEvent() draws at fixed places.
    setFixedHeight(60);
    setMinimumWidth(200);
}

QString ClockAndCycle::CycleText(qint64 tenths) {
    // One decimal, padded with blanks to at least four characters: 123 gives "12.3" and 5 gives "
    // 0.5".
    return UiText(kMsgCycle).arg(tenths / 10.0, 4, 'f', 1);
}

void ClockAndCycle::setCycleTime(qint64 tenths) {
    // An unchanged time needs no repaint.
    if (m_cycle_tenths != tenths) {
        m_cycle_tenths = tenths;
        update();
    }
}

void ClockAndCycle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font(QStringLiteral("SimHei"));
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    DrawPaintedText(painter, this, QRect(0, 0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter,
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    DrawPaintedText(painter, this, QRect(0, 30, 200, 30), Qt::AlignLeft | Qt::AlignVCenter,
                    CycleText(m_cycle_tenths));
}

BottomDock::BottomDock(IoLampPanel* lamps, QWidget* parent)
    : QWidget(parent), m_lamps(lamps), m_clock(new ClockAndCycle(this)) {
    setObjectName(QStringLiteral("pWgtDottomDock"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kDockStyle));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The dock becomes the parent and thereby the owner of the lamp panel, which must not be null.
    m_lamps->setParent(this);
    layout->addWidget(m_lamps);
    // The stretch takes the spare width and pushes what follows to the right edge.
    layout->addStretch(1);

    auto* describe = new QWidget(this);
    describe->setObjectName(QStringLiteral("DottomDock_Describe"));
    describe->setMinimumWidth(300);
    auto* describeLayout = new QHBoxLayout(describe);
    describeLayout->setContentsMargins(0, 0, 0, 0);
    describeLayout->setSpacing(10);
    describeLayout->addWidget(m_clock);
    m_resample =
        DockButton("_btn_repick", UiText(kMsgResample), QStringLiteral(":/Retrain.png"), describe);
    m_startStop = DockButton("_btn_startstop", UiText(kMsgStart), QStringLiteral(":/StartStop.png"),
                             describe);
    describeLayout->addWidget(m_resample);
    describeLayout->addWidget(m_startStop);
    layout->addWidget(describe);
    connect(m_resample, &QPushButton::clicked, this, &BottomDock::resampleClicked);
    connect(m_startStop, &QPushButton::clicked, this, &BottomDock::startStopClicked);
    // Gives the button its is_running property and its stopped look from the start.
    setRunning(false);
}

void BottomDock::setRunning(bool running) {
    // An unset property reads as false, so without the isValid() test the first setRunning(false)
    // would return early and leave the property unset. Later calls with the same state skip the
    // costly restyling.
    if (m_startStop->property("is_running").isValid() &&
        m_startStop->property("is_running").toBool() == running) {
        return;
    }
    m_startStop->setText(UiText(running ? kMsgStop : kMsgStart));
    m_startStop->setIcon(
        ScreenIcon(running ? QStringLiteral(":/Stop.png") : QStringLiteral(":/StartStop.png")));
    // Must be set before the style is applied again below, as the colour rules select on it.
    m_startStop->setProperty("is_running", running);
    // The style sheet reads the property only when the style is applied again.
    m_startStop->style()->unpolish(m_startStop);
    m_startStop->style()->polish(m_startStop);
}
