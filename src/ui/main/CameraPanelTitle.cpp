/*
 * Builds the title row of a camera panel and rewrites its texts from a PanelStatus. The base class
 * creates the name, simulated marker, camera buttons and run status, but puts none of them into a
 * layout; each derived constructor arranges those its page needs. A refresh runs down from the
 * derived class to the base, and both turn the status into rich text through static functions that
 * keep no state. Presses on plain labels become signals through event filters, as a QLabel has no
 * click signal.
 */
#include "ui/main/CameraPanelTitle.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include "app/TextCatalogue.h"
#include "ui/kit/CameraButtonGroup.h"

namespace {

// Numbers of texts in the catalogue, looked up with UiText whenever a text is built.
constexpr int kMsgCameraN = 700;
constexpr int kMsgPictureInfo = 702;
constexpr int kMsgResampling = 704;
constexpr int kMsgStopped = 705;
constexpr int kMsgTemperatureAlarm = 706;
constexpr int kMsgDetecting = 707;
constexpr int kMsgDetected = 708;
constexpr int kMsgWaiting = 709;
constexpr int kMsgProduct = 710;
constexpr int kMsgCavity = 711;
// First of four numbers in a row: DetectionName adds a detection of 0-3, which gives 712-715. 716
// is already the run status.
constexpr int kMsgLeftProduct = 712;
constexpr int kMsgRunStatus = 716;
constexpr int kMsgFps = 717;
constexpr int kMsgNgCount = 718;
constexpr int kMsgTotal = 719;
constexpr int kMsgSimulated = 736;

// Keeps the camera's name off the neighbouring panel's run status.
constexpr int kTitleMargin = 8;
// Up to this many cameras a title holds everything on one line.
constexpr int kOneLineCameras = 3;

// Both values go in through one arg call, so a "%1" inside the text is not taken for a place
// marker.
QString Font(const QString& colour, const QString& text) {
    return QStringLiteral("<font style='color:%1;'>%2</font>").arg(colour, text);
}

// The object name lets a style sheet address one label, as "QLabel#_lab_result" does in refresh.
// The parent owns the label.
QLabel* NamedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

// The parts become children of this widget, but no layout holds them yet. Neither the name nor the
// buttons are hidden here, so showSingle has to run once to settle which of them is seen.
CameraPanelTitle::CameraPanelTitle(int camera, int cameraCount, bool simulated, QWidget* parent)
    : QWidget(parent),
      m_camera(camera),
      m_cameraLabel(NamedLabel("cameraLabel", this)),
      m_simulatedLabel(NamedLabel("_lab_simulated", this)),
      m_runStatus(NamedLabel("_lab_runstatus", this)) {
    m_buttons = new CameraButtonGroup(cameraCount, this);
    m_buttons->setObjectName(QStringLiteral("_pBtnGroup"));
    // Signal to signal: a chosen camera is passed on unchanged.
    connect(m_buttons, &CameraButtonGroup::cameraChosen, this,
            &CameraPanelTitle::sigChangeCameraLayout);
    // Cameras count from 0 in the code and from 1 on the screen.
    m_cameraLabel->setText(UiText(kMsgCameraN).arg(camera + 1));
    // Stored pictures must never pass for the live mould.
    m_simulatedLabel->setText(UiText(kMsgSimulated));
    m_simulatedLabel->setStyleSheet(QStringLiteral("color:#FFC107;"));
    m_simulatedLabel->setVisible(simulated);
}

// The direction comes from the caller's layout: a vertical box stacks the marker under the name, a
// horizontal one puts it beside it.
void CameraPanelTitle::addCameraLabel(QBoxLayout* layout) {
    layout->addWidget(m_cameraLabel);
    layout->addWidget(m_simulatedLabel);
}

void CameraPanelTitle::addCameraButtons(QBoxLayout* layout) {
    if (m_buttons) {
        layout->addWidget(m_buttons, 0, Qt::AlignVCenter);
    }
}

// Fills only what both pages share; an override has to call this as well or its run status stays
// old.
void CameraPanelTitle::refresh(const PanelStatus& status) {
    m_runStatus->setText(RunStatusText(status, m_camera));
}

// Swaps name and buttons. The simulated marker is left alone, so it stays visible with one camera
// too.
void CameraPanelTitle::showSingle(bool single) {
    m_cameraLabel->setVisible(!single);
    if (m_buttons) {
        m_buttons->setVisible(single);
    }
}

// Two-colour and turntable machines have four detections, so detection 2 gives text 714. Other
// types have two, 0 for the product and 1 for the cavity; 2 and 3 give an empty name there.
QString CameraPanelTitle::DetectionName(int machineType, int detection) {
    if (detection < 0 || detection > 3) {
        return QString();
    }
    if (machineType == kMachineTwoColour || machineType == kMachineTurntable) {
        return UiText(kMsgLeftProduct + detection);
    }
    if (detection > 1) {
        return QString();
    }
    return UiText(detection == 0 ? kMsgProduct : kMsgCavity);
}

// The run state outranks the cycle phase: resampling and stopped are tested first, and the phase
// counts only in the remaining states. Those keep the green set at the start.
QString CameraPanelTitle::RunStatusText(const PanelStatus& status, int camera) {
    QString state;
    QColor colour(0x00, 0xFF, 0x00);
    if (status.runState == RunState::Resampling) {
        state = UiText(kMsgResampling);
        colour = Qt::cyan;
    } else if (status.runState == RunState::Stopped) {
        state = UiText(kMsgStopped);
        colour = QColor(0xFF, 0x00, 0x00);
        // The alarm text is added to the stopped state only; a running camera does not show it
        // here.
        if (status.temperatureAlarm) {
            state += UiText(kMsgTemperatureAlarm);
        }
    } else if (status.cyclePhase == CyclePhase::Detecting) {
        state = UiText(kMsgDetecting);
    } else if (status.cyclePhase == CyclePhase::Finished) {
        state = UiText(kMsgDetected);
    } else {
        state = UiText(kMsgWaiting);
    }
    // The first arg fills the lowest place marker with the camera number. The second fills the
    // next two in one pass, so an empty detection name still uses up its own marker and the state
    // lands in the right place.
    QString text = UiText(kMsgRunStatus)
                       .arg(camera + 1)
                       .arg(DetectionName(status.machineType, status.detection), state);
    // Durations up to 20 ms are left out. Longer ones get three significant digits: 0.4567 becomes
    // 0.457 and 12.345 becomes 12.3.
    if (status.lastDuration_s > 0.02) {
        text += QLatin1Char(' ') + QString::number(status.lastDuration_s, 'g', 3);
    }
    return Font(colour.name(), text);
}

CameraPanelTitleNormal::CameraPanelTitleNormal(int camera, int cameraCount, bool simulated,
                                               QWidget* parent)
    : CameraPanelTitle(camera, cameraCount, simulated, parent),
      m_report(NamedLabel("_lab_detectreport", this)),
      m_result(NamedLabel("_lab_result", this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kTitleMargin, 0, 0, 0);
    layout->setSpacing(10);
    // The report takes the spare width, which pushes the run status towards the verdict.
    m_report->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (cameraCount > kOneLineCameras) {
        // Narrow panels: name over "simulated", counts over the run status, so no language
        // pushes the counts out of the title.
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        addCameraLabel(names);
        layout->addLayout(names);
        addCameraButtons(layout);
        auto* counts = new QVBoxLayout;
        counts->setSpacing(0);
        counts->addWidget(m_report);
        counts->addWidget(m_runStatus);
        // Only this column has a stretch factor, so the names and buttons keep their own width and
        // the counts get the rest.
        layout->addLayout(counts, 1);
    } else {
        addCameraLabel(layout);
        addCameraButtons(layout);
        layout->addWidget(m_report);
        layout->addWidget(m_runStatus);
    }
    m_result->setMinimumSize(100, 50);
    m_result->setAlignment(Qt::AlignCenter);
    // refresh compares this property with the new verdict to see whether the label must change.
    m_result->setProperty("isok", false);
    m_result->setStyleSheet(
        QStringLiteral("QLabel{color:white;background-color:#4CAF50;font-size:45px}"));
    layout->addWidget(m_result);
    // The title filters its label's events, so that eventFilter can turn a press into a signal.
    m_result->installEventFilter(this);
}

// Returning true ends the press here, so it does not travel on to the parent widgets. Other events
// take the normal way.
bool CameraPanelTitleNormal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_result && event->type() == QEvent::MouseButtonPress) {
        emit alarmImagesRequested(m_camera);
        return true;
    }
    return CameraPanelTitle::eventFilter(watched, event);
}

QString CameraPanelTitleNormal::ReportText(const PanelStatus& status) {
    // The blank after the number separates one piece from the next.
    auto piece = [](int label, int number) {
        return Font(QStringLiteral("white"), UiText(label)) +
               Font(QStringLiteral("cyan"), QString::number(number) + QLatin1Char(' '));
    };
    return piece(kMsgFps, status.framesPerSecond) + piece(kMsgNgCount, status.ngCount) +
           piece(kMsgTotal, status.totalCount);
}

void CameraPanelTitleNormal::refresh(const PanelStatus& status) {
    CameraPanelTitle::refresh(status);
    m_report->setText(ReportText(status));
    // A new style sheet makes Qt work out the label's style again, so text and colour are set only
    // when the verdict changes.
    if (m_result->property("isok").toBool() != status.verdictOk) {
        m_result->setProperty("isok", status.verdictOk);
        m_result->setText(status.verdictOk ? QStringLiteral("OK") : QStringLiteral("NG"));
        m_result->setStyleSheet(
            QStringLiteral("QLabel#_lab_result{color:white;background-color:%1;"
                           "font-size:45px;text-align:center;}")
                .arg(status.verdictOk ? QStringLiteral("#4CAF50") : QStringLiteral("#F44336")));
    }
}

// The camera buttons are not added to this layout, which is why showSingle has to keep them
// hidden.
CameraPanelTitleSetRoi::CameraPanelTitleSetRoi(int camera, int cameraCount, bool simulated,
                                               QWidget* parent)
    : CameraPanelTitle(camera, cameraCount, simulated, parent),
      m_pictureInfo(NamedLabel("_lab_pictureinfo", this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kTitleMargin, 0, 0, 0);
    layout->setSpacing(10);
    addCameraLabel(layout);
    // Stands there until setPictureInfo brings the first real text.
    m_pictureInfo->setText(UiText(kMsgPictureInfo));
    m_pictureInfo->setAlignment(Qt::AlignCenter);
    m_pictureInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_pictureInfo);
    layout->addWidget(m_runStatus);
    // The right contents margin is 0, so this gap keeps the run status off the panel's edge.
    layout->addSpacing(kTitleMargin);
    m_cameraLabel->installEventFilter(this);
}

void CameraPanelTitleSetRoi::showSingle(bool) {
    // The area-settings title always names its camera.
    m_cameraLabel->setVisible(true);
    // With no layout to place them, visible buttons would lie over the name in the top left
    // corner.
    if (m_buttons) {
        m_buttons->setVisible(false);
    }
}

void CameraPanelTitleSetRoi::setPictureInfo(const QString& text) {
    m_pictureInfo->setText(text);
}

// Works as in the normal title, but on the camera's name: the press is used up and reported.
bool CameraPanelTitleSetRoi::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_cameraLabel && event->type() == QEvent::MouseButtonPress) {
        emit imageBrowserToggled();
        return true;
    }
    return CameraPanelTitle::eventFilter(watched, event);
}
