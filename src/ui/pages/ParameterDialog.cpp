/*
 * Runs the parameter editor as a modal dialog with five tabs and two pages that are laid over
 * them. They work on one edit session, which the constructor starts before it builds any page.
 * openFor() is the way in and settles the login first. Confirm saves through RunSaveProcedure()
 * and closes unless saving failed; cancel reapplies the camera settings and starts the session
 * again. Confirming the IO names page leads on to the multi-detection page.
 */
#include "ui/pages/ParameterDialog.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Keypads.h"
#include "ui/pages/AdvancedParamTab.h"
#include "ui/pages/CameraParamPanel.h"
#include "ui/pages/IoNamesPage.h"
#include "ui/pages/MultiDetectionIoPage.h"
#include "ui/pages/ParamPanels.h"
#include "ui/pages/ParameterSave.h"
#include "ui/pages/RecordsBrowser.h"

namespace {

constexpr int kMsgConfirm = 121;
constexpr int kMsgCancel = 124;
constexpr int kTabTitles[] = {215, 128, 266, 205, 206};

}  // namespace

// The services are moved into m_services before any page is built, since pages such as
// SystemParamPanel keep a reference to this member and not to the caller's object.
ParameterDialog::ParameterDialog(PageServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_tabs(new QTabWidget(this)) {
    setObjectName(QStringLiteral("ParameterDialog"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(QStringLiteral(
        "QDialog#ParameterDialog{background-color: #191532;}"
        "QTabWidget::pane{border: 1px solid #3d6bb3;}"
        "QTabBar::tab{font-family: SimHei;font-size: 24px;min-width: 220px;min-height: 50px;"
        "color: white;background: #2b579a;}"
        "QTabBar::tab:selected{background: #FFC107;color: black;}"
        "QCheckBox{color: white;font-family: SimHei;font-size: 20px;}"));
    // Must come before the pages: IoNamesPage and MultiDetectionIoPage already read the edit copy
    // in their constructors.
    m_services.session->begin();
    m_system = new SystemParamPanel(m_services, false, m_tabs);
    m_camera = new CameraParamPanel(m_services, false, m_tabs);
    m_io = new IoParamPanel(m_services, false, m_tabs);
    m_advanced = new AdvancedParamTab(m_services, m_tabs);
    m_records = new RecordsBrowser(m_services, m_tabs);
    int i = 0;
    // The order has to match kTabTitles: the system tab takes text 215, the first entry, and the
    // records tab takes 206, the last.
    for (QWidget* tab :
         std::initializer_list<QWidget*>{m_system, m_camera, m_io, m_advanced, m_records}) {
        m_tabs->addTab(tab, UiText(kTabTitles[i++]));
    }
    // Gives the tabs the same save procedure as the confirm button, so a restart from the system
    // tab stores the edits first and leaves its result in m_lastOutcome.
    const auto store = [this] { m_lastOutcome = RunSaveProcedure(m_services); };
    m_system->setStoreParameters(store);
    m_advanced->setStoreParameters(store);
    connect(m_advanced, &AdvancedParamTab::recordsRequested, this,
            [this] { m_tabs->setCurrentWidget(m_records); });
    // Connected after the tabs are added, so adding them does not run it. The shared keypads are
    // hidden so that none stays open over another tab. The records are read when their tab is
    // opened, which is why the constructor does not load them at its end.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        Keypads::instance().hideAll();
        if (m_tabs->widget(index) == m_records) {
            m_records->UpdateRecord();
        }
    });

    m_ioNames = new IoNamesPage(m_services, this);
    m_multiIo = new MultiDetectionIoPage(m_services, this);
    // Child widgets appear together with their parent unless they were hidden explicitly, so
    // without these calls both pages would cover the dialog from the start.
    m_ioNames->hide();
    m_multiIo->hide();
    connect(m_io, &IoParamPanel::ioNamesRequested, this, [this] { showOverlay(m_ioNames); });
    connect(m_io, &IoParamPanel::multiDetectionRequested, this, [this] { showOverlay(m_multiIo); });
    // showOverlay() reloads the multi-detection page, so it shows the names just written to the
    // edit copy.
    connect(m_ioNames, &IoNamesPage::accepted, this, [this] { showOverlay(m_multiIo); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new ColorButton(UiText(kMsgConfirm), this);
    auto* cancel = new ColorButton(UiText(kMsgCancel), this);
    ok->setObjectName(QStringLiteral("DialogConfirm"));
    cancel->setObjectName(QStringLiteral("DialogCancel"));
    ok->setFixedSize(210, 80);
    cancel->setFixedSize(210, 80);
    connect(ok, &QPushButton::clicked, this, &ParameterDialog::acceptDialog);
    connect(cancel, &QPushButton::clicked, this, &ParameterDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    m_system->load();
    m_camera->load();
    m_io->load();
    m_advanced->load();
}

ParameterDialog::~ParameterDialog() {
    qInfo() << "Close System Param Setting Widget";
}

bool ParameterDialog::openFor(const PageServices& services, QWidget* parent) {
    // Comes before the level check, so an advanced login from earlier does not carry over into
    // this opening.
    if (services.lowerAdvancedLevel) {
        services.lowerAdvancedLevel();
    }
    if (services.session->current().password_enabled && !services.require(1)) {
        return false;
    }
    ParameterDialog dialog(services, parent);
    dialog.exec();
    // True means the dialog was shown, even if the user then cancelled it; false means the
    // required login was not given.
    return true;
}

// Loading on each opening drops choices left unconfirmed last time. The overlays are in no layout,
// so they are sized to the whole dialog here and raised above the tabs and buttons.
void ParameterDialog::showOverlay(QWidget* overlay) {
    if (overlay == m_multiIo) {
        m_multiIo->load();
    } else {
        m_ioNames->load();
    }
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
}

void ParameterDialog::acceptDialog() {
    m_lastOutcome = RunSaveProcedure(m_services);
    Keypads::instance().hideAll();
    if (m_lastOutcome == ParameterEditSession::Outcome::SaveFailed) {
        return;  // the edits stay for another try
    }
    accept();
}

// Qt also calls this for the Escape key and when the window is closed, so those paths undo the
// edits as well.
void ParameterDialog::reject() {
    Keypads::instance().hideAll();
    // Needs both the saved settings and the edits, so it must run before begin() starts the
    // session afresh.
    ReapplyCameraSettings(m_services, m_services.session->current(), m_services.session->edit());
    m_services.session->begin();
    QDialog::reject();
}
