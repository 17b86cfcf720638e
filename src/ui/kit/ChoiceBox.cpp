/*
 * Shows a prompt above one button per entry, with cancel below, and stores the pressed index
 * before the dialog closes. The index starts at -1, and chosenText() turns it into the entry's
 * text, or an empty string without a choice. CalibrationPointsBox adds only a fixed list and
 * converts the chosen text to a number.
 */
#include "ui/kit/ChoiceBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScreenCentre.h"

namespace {

constexpr int kMsgCancel = 124;

}  // namespace

ChoiceBox::ChoiceBox(const QString& prompt, const QStringList& choices, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_choices(choices) {
    setModal(true);
    setStyleSheet(kit::dialogStyle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(20);
    auto* label = new QLabel(prompt, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* row = new QHBoxLayout();
    row->setSpacing(20);
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new ColorButton(choices[i], this);
        button->setMinimumSize(135, 60);
        // The index is captured by value, one per button, and stored before accepting so that
        // handlers of the closing signals can read it.
        connect(button, &QPushButton::clicked, this, [this, i] {
            m_chosen = i;
            acceptDialog();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
    auto* cancel = new ColorButton(UiText(kMsgCancel), this, kit::ButtonKind::Red);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    cancel->setMinimumSize(135, 60);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Clears a choice left from an earlier run of the same box.
        m_chosen = -1;
        rejectDialog();
    });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    setMinimumSize(500, 300);
    // The size must be final before centring; a long prompt or many choices can grow the box past
    // the minimum.
    adjustSize();
    kit::centreOnScreen(this);
}

QString ChoiceBox::chosenText() const {
    return m_chosen >= 0 ? m_choices.value(m_chosen) : QString();
}

CalibrationPointsBox::CalibrationPointsBox(const QString& prompt, QWidget* parent)
    : ChoiceBox(prompt, {QStringLiteral(" 4 "), QStringLiteral(" 9 "), QStringLiteral(" 25 ")},
                parent) {}

int CalibrationPointsBox::points() const {
    // The blanks only pad the label: " 25 " is trimmed to "25" and gives 25, while the empty text
    // of a cancelled box converts to 0.
    return chosenText().trimmed().toInt();
}
