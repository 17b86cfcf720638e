/*
 * Shows a start and an end time as two flat buttons and edits either one through a date and time
 * picker. Two QDateTime members hold the state, and refresh() turns them into button texts. A tap
 * opens a picker filled with that end's time; its answer replaces that end, renews the texts and
 * is announced by rangeChanged.
 */
#include "ui/kit/TimeRangeField.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/TextCatalogue.h"
#include "ui/kit/DateTimePicker.h"

namespace {

constexpr int kMsgStartDate = 653;
constexpr int kMsgEndDate = 654;
const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

}  // namespace

TimeRangeField::TimeRangeField(QWidget* parent)
    : QWidget(parent), m_fromField(new QPushButton(this)), m_toField(new QPushButton(this)) {
    setObjectName(QStringLiteral("fromtimetotime"));
    // A QWidget subclass paints the background from its style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#fromtimetotime{background-color: white;border-radius: 4px;}"
        "QPushButton{background: transparent;border: none;color: black;font-size: 18px;}"
        "QLabel{color: black;font-size: 18px;}"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_fromField, 1);
    layout->addWidget(new QLabel(QStringLiteral("-"), this));
    layout->addWidget(m_toField, 1);
    // Wide enough for a whole date and time at the style sheet's size.
    QFont font = m_fromField->font();
    // Set by hand because the button's font need not carry the style sheet's 18 pixels yet; change
    // both together.
    font.setPixelSize(18);
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("2026-12-31 23:59:59"));
    for (QPushButton* field : {m_fromField, m_toField}) {
        field->setFocusPolicy(Qt::NoFocus);
        field->setMinimumHeight(40);
        field->setMinimumWidth(width + 12);
    }
    connect(m_fromField, &QPushButton::clicked, this, [this] { openPicker(0); });
    connect(m_toField, &QPushButton::clicked, this, [this] { openPicker(1); });
    const QDate today = QDate::currentDate();
    setRange(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
}

// Emits no rangeChanged, so a handler of that signal can call this without starting a loop.
void TimeRangeField::setRange(const QDateTime& from, const QDateTime& to) {
    m_from = from;
    m_to = to;
    refresh();
}

void TimeRangeField::openPicker(int index) {
    // A second tap replaces the open picker. Each picker deletes itself on close, and the QPointer
    // then turns null by itself.
    if (m_picker) {
        m_picker->close();
    }
    m_picker = new DateTimePicker(this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setDateTime(index == 0 ? m_from : m_to);
    connect(m_picker, &DateTimePicker::sendModifyTime, this, [this, index](const QDateTime& value) {
        if (index == 0) {
            m_from = value;
        } else {
            m_to = value;
        }
        refresh();
        emit rangeChanged(m_from, m_to);
    });
    m_picker->open();
}

void TimeRangeField::refresh() {
    // An invalid time shows a catalogue text in place of a date.
    m_fromField->setText(m_from.isValid() ? m_from.toString(kFormat) : UiText(kMsgStartDate));
    m_toField->setText(m_to.isValid() ? m_to.toString(kFormat) : UiText(kMsgEndDate));
}
