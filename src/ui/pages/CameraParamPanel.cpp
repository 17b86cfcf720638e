/*
 * Edits the settings of one camera at a time and shows their effect on the live picture. m_camera
 * selects the camera for the form, the title and the station that receives the values. Edits
 * arrive through preview(), which sends them from the session's edit copy to the camera. Restoring
 * defaults and automatic exposure go the other way: they read values from the camera into the edit
 * copy and call load() to show them. The panel serves both the full page and the dialog, which
 * differ in factory fields, thermal fields and the display mode button.
 */
#include "ui/pages/CameraParamPanel.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "camera/CameraInterface.h"
#include "camera/CameraStation.h"
#include "params/ParameterEditSession.h"
#include "ui/kit/Buttons.h"
#include "ui/pages/CameraOrderDialog.h"
#include "ui/pages/ParameterForm.h"

namespace {

constexpr int kMsgParamCamera = 221;
constexpr int kMsgUnitMs = 214;
constexpr int kMsgRestore = 526;
constexpr int kMsgRestoreQuestion = 527;
constexpr int kMsgSwitchCamera = 163;
constexpr int kMsgAutoExposure = 500;
constexpr int kMsgReorder = 396;
constexpr int kMsgCompleteDisplay = 1060;
constexpr int kMsgSimpleDisplay = 1061;
constexpr int kMsgAutoShading = 388;
constexpr int kMsgMirrorHorizontal = 922;
constexpr int kMsgMirrorVertical = 923;

}  // namespace

// Hiding the factory fields also marks the panel as part of the page rather than the dialog;
// m_dialog is the opposite of that flag. The form dereferences services.session, so it must be set
// beforehand.
CameraParamPanel::CameraParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_form(new ParameterForm(ParamPage::Camera, *services.session, this)),
      m_title(new QLabel(this)),
      m_dialog(!hideFactoryFields) {
    m_form->setFactoryRule(hideFactoryFields);
    m_title->setObjectName(QStringLiteral("CameraTitle"));
    m_title->setStyleSheet(
        QStringLiteral("color: white;font-family: SimHei;font-size: 26px;background: transparent"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_form, 1);
    auto* buttons = new QHBoxLayout;
    struct Button {
        int message;
        void (CameraParamPanel::*slot)();
        const char* name;
    };
    for (const Button& b :
         {Button{kMsgRestore, &CameraParamPanel::SlotRestoreDefaultSettings, "RestoreDefaults"},
          Button{kMsgSwitchCamera, &CameraParamPanel::SlotChangeCamera, "SwitchCamera"},
          Button{kMsgAutoExposure, &CameraParamPanel::SlotAutoExposeTime, "AutoExposure"}}) {
        auto* button = new ColorButton(UiText(b.message), this);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(210, 70);
        connect(button, &QPushButton::clicked, this, b.slot);
        buttons->addWidget(button);
    }
    auto* reorder = new ColorButton(UiText(kMsgReorder), this);
    reorder->setObjectName(QStringLiteral("ReorderCameras"));
    reorder->setFixedSize(210, 70);
    connect(reorder, &QPushButton::clicked, this, &CameraParamPanel::SlotTuneCamera);
    buttons->addWidget(reorder);
    // In the dialog m_showMode is not created here, which is why SlotChangeShowMode tests it
    // before use.
    if (!m_dialog) {
        // Reads what a touch switches to.
        m_showMode = new ColorButton(UiText(kMsgSimpleDisplay), this);
        m_showMode->setObjectName(QStringLiteral("ShowMode"));
        m_showMode->setFixedSize(210, 70);
        connect(m_showMode, &QPushButton::clicked, this, &CameraParamPanel::SlotChangeShowMode);
        buttons->addWidget(m_showMode);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // One shot ends one adjustment; pressing the button again while it runs starts the interval
    // anew.
    m_autoExposure.setSingleShot(true);
    m_autoExposure.setInterval(kAutoExposureMs);
    connect(&m_autoExposure, &QTimer::timeout, this, &CameraParamPanel::SlotAutoExposeTimeTimeout);
    connect(m_form, &ParameterForm::edited, this, &CameraParamPanel::preview);
    load();
}

void CameraParamPanel::load() {
    m_title->setText(UiText(kMsgParamCamera).arg(m_camera + 1) + QStringLiteral("  ") +
                     UiText(kMsgUnitMs));
    const CameraStation* current = station();
    // Thermal fields need both the dialog and a thermal camera at the current position; a position
    // without a station counts as not thermal.
    m_form->setThermal(m_dialog && current && current->isThermal());
    m_form->setCamera(m_camera);
}

void CameraParamPanel::SlotChangeShowMode() {
    m_simple = !m_simple;
    if (m_showMode) {
        // In simple mode the button offers the complete display, and the other way round.
        m_showMode->setText(UiText(m_simple ? kMsgCompleteDisplay : kMsgSimpleDisplay));
    }
    m_form->setSimpleMode(m_simple);
}

CameraStation* CameraParamPanel::station() const {
    const size_t c = size_t(m_camera);
    // The camera count can be larger than the station list, so a valid position may have no
    // station. Callers must expect null.
    return c < m_services.stations.size() ? m_services.stations[c] : nullptr;
}

// Levels reach the camera at once from the edit copy; distance and temperature range only on
// saving.
void CameraParamPanel::preview(const ParameterField* field, int) {
    const SystemParams& edit = m_services.session->edit();
    // Shading goes to all stations, not just the one shown. It is handled before the tests below,
    // so it needs neither a current station nor a per-camera array.
    if (field->label == kMsgAutoShading) {
        for (CameraStation* each : m_services.stations) {
            if (each) {
                each->pushAutoShading(edit);
            }
        }
        return;
    }
    CameraStation* current = station();
    if (!current || !field->cameraArray) {
        return;
    }
    // The field is recognised by the parameter array it edits, not by its label; only the two
    // mirror fields are told apart by label. Note the differing names: clarity is sent as the
    // sharpness and truth as the contrast. A field that matches no branch is not sent from here.
    const auto array = field->cameraArray;
    if (array == &SystemParams::exposure) {
        current->pushExposure(edit);
    } else if (array == &SystemParams::gain) {
        current->pushGain(edit);
    } else if (array == &SystemParams::clarity) {
        current->pushSharpness(edit);
    } else if (array == &SystemParams::truth) {
        current->pushContrast(edit);
    } else if (array == &SystemParams::gamma) {
        current->pushGamma(edit);
    } else if (field->label == kMsgMirrorHorizontal || field->label == kMsgMirrorVertical) {
        current->pushMirror(edit);
    }
}

void CameraParamPanel::SlotChangeCamera() {
    if (m_services.cameraCount <= 1) {
        return;
    }
    // Wraps round after the last camera: with three cameras the positions run 0, 1, 2, 0. The grid
    // follows where a showCamera service is set, and load() then fills the form for the new
    // camera.
    m_camera = (m_camera + 1) % m_services.cameraCount;
    if (m_services.showCamera) {
        m_services.showCamera(m_camera);
    }
    load();
}

void CameraParamPanel::SlotRestoreDefaultSettings() {
    if (!m_services.question(kMsgRestoreQuestion)) {
        return;
    }
    CameraStation* current = station();
    // The defaults come from the camera itself, so without an open camera the edit copy stays as
    // it was.
    if (!current || !current->camera() || !current->isOpen()) {
        return;
    }
    // Holds five settings one after another, with the values of all cameras for one setting side
    // by side. The reads below step by 8 from one setting to the next: for camera 2 they are at 2,
    // 10, 18, 26 and 34. That layout must agree with what loadDefaultsAndRead writes.
    int table[5 * kMaxCameras] = {};
    const int c = m_camera;
    current->camera()->loadDefaultsAndRead(table, c);
    // Only the edit copy takes the values here; they are not stored by this method.
    SystemParams& edit = m_services.session->edit();
    edit.exposure[c] = table[c];
    edit.gain[c] = table[c + 8];
    edit.clarity[c] = table[c + 16];
    edit.truth[c] = table[c + 24];
    edit.gamma[c] = table[c + 32];
    load();
}

void CameraParamPanel::SlotAutoExposeTime() {
    CameraStation* current = station();
    if (!current || !current->camera() || !current->isOpen()) {
        return;
    }
    // Starts the adjustment and returns at once. The camera works on it until the timer calls
    // SlotAutoExposeTimeTimeout, which ends it and collects the result.
    current->camera()->autoAdjust(true);
    m_autoExposure.start();
}

void CameraParamPanel::SlotAutoExposeTimeTimeout() {
    CameraStation* current = station();
    if (!current || !current->camera()) {
        return;
    }
    // Ending the adjustment returns the settings the camera arrived at. A setting absent from the
    // answer keeps its value in the edit copy.
    const QJsonObject settings = current->camera()->autoAdjust(false);
    SystemParams& edit = m_services.session->edit();
    if (settings.contains(QStringLiteral("ExposureTime"))) {
        // The division by 1000 brings the value to the unit of the edit copy, and the cast drops
        // the fraction: 12500 gives 12.
        edit.exposure[m_camera] =
            int(settings.value(QStringLiteral("ExposureTime")).toDouble() / 1000);
    }
    if (settings.contains(QStringLiteral("Gain"))) {
        edit.gain[m_camera] = settings.value(QStringLiteral("Gain")).toInt();
    }
    load();
}

// The parameter page steps aside (tuneCameraRequested) and the reordering dialog opens over the
// window.
void CameraParamPanel::SlotTuneCamera() {
    emit tuneCameraRequested();
    // The parent is the window, not this panel, because the page holding the panel has just been
    // asked to step aside. The dialog can live on the stack since exec() returns only when it is
    // closed.
    CameraOrderDialog dialog(m_services, window());
    dialog.exec();
}
