/*
 * Lets the operator give each camera a new position and has the new order carried out by the
 * reorderCameras service. The rows start with the present order, and confirm() takes the choices
 * through the repeat check, the question and the move, in that sequence. A refusal or failure on
 * the way leaves the dialog open. After a successful move the machine goes down whatever the
 * operator answers.
 */
#include "ui/pages/CameraOrderDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/KitStyle.h"

namespace {

constexpr int kMsgTitle = 396;
constexpr int kMsgChoice = 394;
constexpr int kMsgRow = 395;
constexpr int kMsgRepeated = 361;
constexpr int kMsgCancel = 124;
constexpr int kMsgPowerQuestion = 291;
constexpr int kMsgPowerRecord = 292;
constexpr int kMsgRestartQuestion = 293;
constexpr int kMsgNotMoved = 1120;

}  // namespace

CameraOrderDialog::CameraOrderDialog(const PageServices& services, QWidget* parent)
    : DialogFrame(UiText(kMsgTitle), parent), m_services(services) {
    setObjectName(QStringLiteral("CameraOrderDialog"));
    auto* grid = new QGridLayout(contentWidget());
    grid->setContentsMargins(40, 30, 40, 20);
    grid->setHorizontalSpacing(30);
    const int count = std::max(1, services.cameraCount);
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(UiText(kMsgRow).arg(i + 1), contentWidget());
        label->setStyleSheet(kit::paramLabelStyle());
        // The serial tells the operator which camera the row is.
        const CameraStation* station =
            size_t(i) < services.stations.size() ? services.stations[size_t(i)] : nullptr;
        // A row without a station keeps an empty serial text but can still be chosen.
        auto* serial = new QLabel(station ? station->serialText() : QString(), contentWidget());
        serial->setStyleSheet(kit::paramLabelStyle());
        auto* choice = new ComboBox(contentWidget());
        choice->setObjectName(QStringLiteral("CameraOrder%1").arg(i + 1));
        choice->setMinimumSize(200, 50);
        for (int k = 0; k < count; ++k) {
            choice->addItem(UiText(kMsgChoice).arg(k + 1), k);
        }
        // Each camera starts on its own position, so an untouched dialog gives an order without
        // repeats.
        choice->setCurrentIndex(i);
        grid->addWidget(label, i, 0);
        grid->addWidget(serial, i, 1);
        grid->addWidget(choice, i, 2);
        m_choices.push_back(choice);
    }
    auto* cancel = new ColorButton(UiText(kMsgCancel), contentWidget());
    cancel->setObjectName(QStringLiteral("CameraOrderCancel"));
    cancel->setMinimumSize(135, 60);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(cancel, count, 2, Qt::AlignRight);
    okButton()->setObjectName(QStringLiteral("CameraOrderConfirm"));
    // The OK button must not close the dialog by itself; confirm() calls accept() only after the
    // cameras have been moved.
    disconnect(okButton(), &QPushButton::clicked, this, &QDialog::accept);
    connect(okButton(), &QPushButton::clicked, this, &CameraOrderDialog::confirm);
}

// Entry i is the zero-based new position of camera i. With three cameras, swapping the first and
// the last gives 2, 1, 0. The list index serves as the position because the items are added in
// ascending order.
QVector<int> CameraOrderDialog::order() const {
    QVector<int> order;
    for (const ComboBox* choice : m_choices) {
        order << choice->currentIndex();
    }
    return order;
}

void CameraOrderDialog::confirm() {
    const QVector<int> chosen = order();
    const int repeated = FirstRepeatedChoice(chosen);
    // A negative result means no repeat. Positions count from 0 but are shown from 1, so 0 is
    // reported as 1.
    if (repeated >= 0) {
        m_services.messageText(UiText(kMsgRepeated).arg(repeated + 1));
        return;
    }
    // Asked before anything is stored: once the regions have moved, the running monitor no
    // longer matches its files and must restart.
    if (!m_services.question(kMsgPowerQuestion)) {
        return;
    }
    QString failure;
    // A missing service counts as a failure too, then with an empty reason in the text.
    if (!m_services.reorderCameras || !m_services.reorderCameras(chosen, &failure)) {
        const QString text = UiText(kMsgNotMoved).arg(failure);
        m_services.writeRecord(text);
        m_services.messageText(text);
        return;
    }
    m_services.writeRecord(UiText(kMsgPowerRecord));
    // Both answers below end the running system, so the record and other pending data are written
    // out first.
    m_services.flushAll();
    accept();
    if (m_services.question(kMsgRestartQuestion)) {
        SystemCommands::Reboot();
    } else {
        SystemCommands::PowerOff();
    }
}
