/*
 * Combines a camera's title bar, its picture and an optional report in one panel. The mode chooses
 * the title and whether a report may show, and a button at the right edge folds the report away.
 * setReport(), setMode() and that button all end in updateReportVisibility(), the one place where
 * visibility is decided. Clicks on the picture and layout requests from the titles leave as
 * sigChangeCameraLayout, while status and frame rate flow into the titles through refresh().
 */
#include "ui/main/CameraPanel.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QStackedWidget>

#include "camera/CameraStation.h"
#include "ui/camera/CameraView.h"
#include "ui/main/CameraPanelTitle.h"

namespace {

constexpr int kTitleHeight = 60;
constexpr int kHideButtonWidth = 40;
constexpr int kHideButtonHeight = 80;
constexpr int kModeNgAlarm = 2;

// View and report side by side for one camera and for more than three, else stacked.
bool SideBySide(int cameraCount) {
    return cameraCount == 1 || cameraCount > 3;
}

}  // namespace

CameraPanel::CameraPanel(CameraStation& station, int cameraCount, QWidget* parent)
    : QWidget(parent), m_camera(station.position()), m_cameraCount(cameraCount) {
    setObjectName(QStringLiteral("CameraPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);

    m_titles = new QStackedWidget(this);
    m_titles->setFixedHeight(kTitleHeight);
    m_normalTitle =
        new CameraPanelTitleNormal(m_camera, cameraCount, station.isSimulated(), m_titles);
    m_setRoiTitle =
        new CameraPanelTitleSetRoi(m_camera, cameraCount, station.isSimulated(), m_titles);
    // The order fixes the indexes used by setMode(): 0 for the normal title, 1 for the other.
    m_titles->addWidget(m_normalTitle);
    m_titles->addWidget(m_setRoiTitle);
    layout->addWidget(m_titles);
    // Both are cast to the base class because a braced list needs one common type.
    for (CameraPanelTitle* title : {static_cast<CameraPanelTitle*>(m_normalTitle),
                                    static_cast<CameraPanelTitle*>(m_setRoiTitle)}) {
        connect(title, &CameraPanelTitle::sigChangeCameraLayout, this,
                &CameraPanel::sigChangeCameraLayout);
    }

    m_box = SideBySide(cameraCount) ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                    : static_cast<QBoxLayout*>(new QVBoxLayout);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(1);
    m_view = new CameraView(station.position(), this);
    m_view->attachStation(&station);
    // With a stretch of 2 against 1 for the report, the picture gets about two thirds of the box
    // when the report fills its share.
    m_box->addWidget(m_view, 2);
    layout->addLayout(m_box, 1);
    connect(m_view, &CameraView::click, this, &CameraPanel::sigChangeCameraLayout);
    // The rate is just stored here; the titles get it with the next refresh().
    connect(&station, &CameraStation::frameRateChanged, this,
            [this](int frames) { m_framesPerSecond = frames; });

    m_hideButton = new QPushButton(this);
    m_hideButton->setObjectName(QStringLiteral("btn_hide"));
    m_hideButton->setFixedSize(kHideButtonWidth, kHideButtonHeight);
    m_hideButton->setStyleSheet(QStringLiteral(
        "QPushButton#btn_hide{background-color:rgba(112,112,112,1);"
        "image:url(:/Arrow2LeftBold.png);border:1px solid #262E34;border-radius:4px;}"
        "QPushButton#btn_hide:hover{background-color:rgba(38,135,242,1);}"));
    connect(m_hideButton, &QPushButton::clicked, this, [this] {
        m_reportHidden = !m_reportHidden;
        updateReportVisibility();
    });
    updateReportVisibility();
}

// The panel owns its report: the former one is destroyed before the new one is taken over, and
// null leaves the panel without a report.
void CameraPanel::setReport(QWidget* report) {
    delete m_report;
    m_report = report;
    if (m_report) {
        m_report->setParent(this);
        // Beside the picture the report stays at the top with its own height; below it, it fills
        // its share.
        m_box->addWidget(m_report, 1, SideBySide(m_cameraCount) ? Qt::AlignTop : Qt::Alignment());
    }
    updateReportVisibility();
}

void CameraPanel::setMode(int mode) {
    m_mode = mode;
    m_view->setScreenMode(mode);
    // Modes 0 and 1 use the normal title, from 2 on the other one.
    m_titles->setCurrentIndex(mode < kModeNgAlarm ? 0 : 1);
    updateReportVisibility();
}

// Only the sign of the index counts here; CameraGrid decides which panel is visible.
void CameraPanel::showLayout(int index) {
    const bool single = index >= 0;
    m_normalTitle->showSingle(single);
    m_setRoiTitle->showSingle(single);
}

void CameraPanel::refresh(PanelStatus status) {
    // The status is a copy, so the caller's own frame rate is overwritten here without changing
    // the caller's object.
    status.framesPerSecond = m_framesPerSecond;
    m_normalTitle->refresh(status);
    m_setRoiTitle->refresh(status);
}

void CameraPanel::setPictureInfo(const QString& text) {
    m_setRoiTitle->setPictureInfo(text);
}

// The report shows in modes 0 and 1 unless hidden; without a report there is nothing to hide.
void CameraPanel::updateReportVisibility() {
    const bool normal = m_mode < kModeNgAlarm;
    if (m_report) {
        m_report->setVisible(normal && !m_reportHidden);
    }
    // The button stays while the report is folded away, as it is the way to bring it back. The
    // user's choice in m_reportHidden outlasts a change of mode.
    m_hideButton->setVisible(normal && m_report);
    placeHideButton();
}

void CameraPanel::placeHideButton() {
    // The button is in no layout, so it is placed by hand at the right edge, halfway down: at a
    // height of 480 its top is at 200. It is raised because the picture or a report added later
    // could cover it.
    m_hideButton->move(width() - kHideButtonWidth, (height() - kHideButtonHeight) / 2);
    m_hideButton->raise();
}

void CameraPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Side by side, the report may not grow taller than the picture.
    if (m_report && SideBySide(m_cameraCount)) {
        m_report->setMaximumHeight(m_view->height());
    }
    placeHideButton();
}
