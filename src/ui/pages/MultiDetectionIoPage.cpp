/*
 * Shows a MultiDetectionIo model as a grid with one row per detection and lets the user change it.
 * Input goes to the model first, and refresh() then sets the widgets from the model, so a choice
 * the model turns down disappears from the screen again. Only a cut mode change skips the refresh.
 * load() fills the model from the session's edit copy, and accept() stores it back there. The page
 * closes and emits accepted() only if that store succeeds.
 */
#include "ui/pages/MultiDetectionIoPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

#include "app/TextCatalogue.h"
#include "params/ParameterEditSession.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/KitStyle.h"
#include "ui/pages/IoNamesPage.h"

namespace {

constexpr int kMsgTitle = 499;
constexpr int kMsgFirstCount = 501;  // "twice" ...
constexpr int kMsgCutModes[] = {474, 475, 523};
constexpr int kMsgReset = 497;
constexpr int kMsgConfirm = 121;
constexpr int kMsgNoLastOwner = 512;

}  // namespace

MultiDetectionIoPage::MultiDetectionIoPage(PageServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_count(new ComboBox(this)) {
    setObjectName(QStringLiteral("MultiDetectionIoPage"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(40, 40, 40, 30);
    auto* title = new QLabel(UiText(kMsgTitle), this);
    title->setStyleSheet(
        QStringLiteral("color: white;font-family: SimHei;font-size: 30px;background: transparent"));
    layout->addWidget(title, 0, 0, 1, 4);
    for (int n = MultiDetectionIo::kMinDetections; n <= MultiDetectionIo::kMaxDetections; ++n) {
        // Item 0 stands for kMinDetections and shows text 501; each further count takes the next
        // text number.
        m_count->addItem(UiText(kMsgFirstCount + n - MultiDetectionIo::kMinDetections));
    }
    m_count->setMinimumSize(200, 50);
    layout->addWidget(m_count, 0, 4, 1, 2);
    // Connected only after the items are in: adding the first one selects it and emits
    // currentIndexChanged, which would run refresh() before the row widgets exist.
    connect(m_count, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MultiDetectionIoPage::SlotChangeDetectNum);
    // Grid row 0 holds the title and the count, so detection row r sits in grid row r + 1. Column
    // 0 is the trigger, columns 1 to kRows are the output boxes and column kRows + 1 is the cut
    // mode.
    for (int row = 0; row < kRows; ++row) {
        m_trigger[row] = new ComboBox(this);
        m_trigger[row]->setMinimumSize(170, 46);
        layout->addWidget(m_trigger[row], row + 1, 0);
        // The item is a position in the list that refresh() built from triggerList(row), not an
        // input slot number. activated comes from user choices only, not from the rebuilding in
        // refresh().
        connect(m_trigger[row], QOverload<int>::of(&QComboBox::activated), this,
                [this, row](int item) {
                    m_model.chooseTriggerItem(row, item);
                    refresh();
                });
        for (int column = 0; column < kRows; ++column) {
            auto* box = new CheckBox(QString(), this);
            box->setObjectName(QStringLiteral("box%1_%2").arg(row).arg(column));
            box->setMinimumHeight(46);
            layout->addWidget(box, row + 1, column + 1);
            // clicked is not emitted by setChecked(), so refresh() cannot trigger it. The box has
            // already toggled when this runs, and refresh() then sets it to what the model holds.
            connect(box, &QCheckBox::clicked, this, [this, row, column](bool on) {
                m_model.click(row, column, on);
                refresh();
            });
            m_boxes[row][column] = box;
        }
        m_cut[row] = new ComboBox(this);
        for (int message : kMsgCutModes) {
            m_cut[row]->addItem(UiText(message));
        }
        m_cut[row]->setMinimumSize(150, 46);
        layout->addWidget(m_cut[row], row + 1, kRows + 1);
        // The mode is the position of its text in kMsgCutModes, 0 to 2, so the order of that array
        // is part of the stored meaning.
        connect(m_cut[row], QOverload<int>::of(&QComboBox::activated), this,
                [this, row](int mode) { m_model.setCutMode(row, mode); });
    }
    auto* resetButton = new ColorButton(UiText(kMsgReset), this);
    auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
    resetButton->setObjectName(QStringLiteral("MultiIoReset"));
    confirm->setObjectName(QStringLiteral("MultiIoConfirm"));
    resetButton->setFixedSize(210, 90);
    confirm->setFixedSize(210, 90);
    connect(resetButton, &QPushButton::clicked, this, &MultiDetectionIoPage::reset);
    connect(confirm, &QPushButton::clicked, this, &MultiDetectionIoPage::accept);
    layout->addWidget(resetButton, kRows + 1, kRows - 2, 1, 2);
    layout->addWidget(confirm, kRows + 1, kRows, 1, 2);
    // Has to come last, because refresh() touches the widgets of every row and column.
    load();
}

void MultiDetectionIoPage::load() {
    m_model.load(m_services.session->edit());
    refresh();
}

// Turns the list position into a count: item 0 is kMinDetections and item 1 is one more.
void MultiDetectionIoPage::SlotChangeDetectNum(int item) {
    m_model.setDetections(item + MultiDetectionIo::kMinDetections);
    refresh();
}

// Works on the model alone; the edit copy takes the result when accept() stores it.
void MultiDetectionIoPage::reset() {
    m_model.reset();
    refresh();
}

void MultiDetectionIoPage::accept() {
    // If the model refuses to store, the user gets a message and the page stays open with the
    // choices, so they can be corrected.
    if (!m_model.store(m_services.session->edit())) {
        m_services.message(kMsgNoLastOwner);
        return;
    }
    hide();
    emit accepted();
}

// Every widget shows the model: enabled rows, trigger lists by their start, ticks, which boxes
// may be ticked, and the column labels by the output names.
void MultiDetectionIoPage::refresh() {
    const SystemParams& edit = m_services.session->edit();
    const int count = m_model.detections();
    {
        // Without the blocker, setting the index could call SlotChangeDetectNum(), which would
        // call refresh() again from inside itself.
        const QSignalBlocker block(m_count);
        m_count->setCurrentIndex(count - MultiDetectionIo::kMinDetections);
    }
    for (int row = 0; row < kRows; ++row) {
        const bool used = row < count;
        ComboBox* trigger = m_trigger[row];
        const QSignalBlocker block(trigger);
        trigger->clear();
        // The items are rebuilt on each pass, as the list comes from the model and the names from
        // the edit copy, and both can change between passes.
        const QList<int> list = m_model.triggerList(row);
        for (int slot : list) {
            trigger->addItem(InputFunctionName(edit.input_function_name[slot]));
        }
        // Converts a slot number into a list position: with the list 2, 3, 4 and trigger 3, item 1
        // is selected. A trigger that is not in the list gives -1, which leaves the combo box
        // without a selection.
        trigger->setCurrentIndex(int(list.indexOf(m_model.trigger(row))));
        trigger->setEnabled(used);
        m_cut[row]->setCurrentIndex(m_model.cutMode(row));
        m_cut[row]->setEnabled(used);
        for (int column = 0; column < kRows; ++column) {
            CheckBox* box = m_boxes[row][column];
            const QSignalBlocker blockBox(box);
            // Unused columns are hidden while unused rows stay visible but disabled. With a count
            // of 3, columns 0 to 2 are shown and rows 0 to 2 can be edited.
            box->setVisible(column < count);
            box->setChecked(m_model.ticked(row, column));
            box->setEnabled(used && m_model.checkable(row, column));
            // Boxes past the detection count are hidden; their slot may lie past the name table.
            if (column < count) {
                box->setText(
                    OutputFunctionName(edit.output_function_name[m_model.outputSlot(column)]));
            }
        }
    }
}

void MultiDetectionIoPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0x19, 0x15, 0x32));
}
