/*
 * Turns function and slot numbers into catalogue texts and offers a page with one combo box per
 * input slot and one per output slot. A combo position is itself the function number that is
 * stored, so load() copies numbers from the session's edit copy into the boxes and accept() copies
 * them back. The constructor fills the lists and then calls load(). Confirming changes only the
 * edit copy; saving it is left to the owner of the session.
 */
#include "ui/pages/IoNamesPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "app/TextCatalogue.h"
#include "params/ParameterEditSession.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/KitStyle.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgInputLabel = 924;
constexpr int kMsgOutputLabel = 925;
constexpr int kMsgInputNames = 926;       // inputs 0-9
constexpr int kMsgSlideNames = 936;       // "Neu A I" ... "Neu C O", shared by both lists
constexpr int kMsgAllowClampNames = 942;  // outputs 0-1
constexpr int kMsgOutputNames = 944;      // outputs 8-13

}  // namespace

QString InputFunctionName(int index) {
    if (index < 0 || index >= kInputFunctionCount) {
        return QString();
    }
    // Inputs use two separate runs of texts: index 9 gives 935, the last of the first run, then
    // index 10 gives 936 and index 15 gives 941.
    return UiText(index < 10 ? kMsgInputNames + index : kMsgSlideNames + index - 10);
}

QString OutputFunctionName(int index) {
    if (index < 0 || index >= kOutputFunctionCount) {
        return QString();
    }
    if (index < 2) {
        return UiText(kMsgAllowClampNames + index);
    }
    // The slide names start at output 2, so index 2 gives 936 and index 7 gives 941. Index 8 moves
    // on to 944 and index 13 ends at 949.
    return UiText(index < 8 ? kMsgSlideNames + index - 2 : kMsgOutputNames + index - 8);
}

QString InputTerminalLabel(int slot) {
    // The label numbers skip 2: slot 0 is labelled 1, slot 1 is labelled 3 and slot 7 is labelled
    // 9.
    return UiText(kMsgInputLabel).arg(slot == 0 ? 1 : slot + 2);
}

QString OutputTerminalLabel(int slot) {
    // Here the skipped number is 3: slots 0 and 1 are labelled 1 and 2, slot 2 is labelled 4 and
    // slot 7 is labelled 9.
    return UiText(kMsgOutputLabel).arg(slot < 2 ? slot + 1 : slot + 2);
}

IoNamesPage::IoNamesPage(PageServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setObjectName(QStringLiteral("IoNamesPage"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(60, 60, 60, 40);
    layout->setHorizontalSpacing(30);
    for (int k = 0; k < kNamedTerminals; ++k) {
        auto* input = new QLabel(InputTerminalLabel(k), this);
        auto* output = new QLabel(OutputTerminalLabel(k), this);
        input->setStyleSheet(kit::paramLabelStyle());
        output->setStyleSheet(kit::paramLabelStyle());
        m_inputs[k] = new ComboBox(this);
        m_outputs[k] = new ComboBox(this);
        for (int i = 0; i < kInputFunctionCount; ++i) {
            // Items must stay in index order, because load() and accept() use the item position as
            // the stored function number.
            m_inputs[k]->addItem(InputFunctionName(i));
        }
        for (int i = 0; i < kOutputFunctionCount; ++i) {
            m_outputs[k]->addItem(OutputFunctionName(i));
        }
        m_inputs[k]->setMinimumSize(220, 50);
        m_outputs[k]->setMinimumSize(220, 50);
        layout->addWidget(input, k, 0);
        layout->addWidget(m_inputs[k], k, 1);
        layout->addWidget(output, k, 2);
        layout->addWidget(m_outputs[k], k, 3);
    }
    auto* confirm = new ColorButton(UiText(kMsgConfirm), this);
    confirm->setObjectName(QStringLiteral("IoNamesConfirm"));
    confirm->setFixedSize(210, 90);
    connect(confirm, &QPushButton::clicked, this, &IoNamesPage::accept);
    layout->addWidget(confirm, kNamedTerminals, 3, Qt::AlignRight);
    // Comes after the lists are filled, since an index cannot be selected in an empty combo box.
    load();
}

void IoNamesPage::load() {
    const SystemParams& edit = m_services.session->edit();
    for (int k = 0; k < kNamedTerminals; ++k) {
        m_inputs[k]->setCurrentIndex(edit.input_function_name[k]);
        m_outputs[k]->setCurrentIndex(edit.output_function_name[k]);
    }
}

void IoNamesPage::accept() {
    SystemParams& edit = m_services.session->edit();
    for (int k = 0; k < kNamedTerminals; ++k) {
        // A stored index beyond the list shows no name and is kept as it is.
        if (m_inputs[k]->currentIndex() >= 0) {
            edit.input_function_name[k] = m_inputs[k]->currentIndex();
        }
        if (m_outputs[k]->currentIndex() >= 0) {
            edit.output_function_name[k] = m_outputs[k]->currentIndex();
        }
    }
    hide();
    emit accepted();
}

void IoNamesPage::paintEvent(QPaintEvent*) {
    // The page is shown on top of other widgets, so it paints an opaque background over its whole
    // area.
    QPainter(this).fillRect(rect(), QColor(0x19, 0x15, 0x32));
}
