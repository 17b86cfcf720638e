/*
 * Hosts the five parameter panels in a stack, with page buttons and Confirm below a painted
 * header. showPage() starts a new edit copy, loads the panels from it and opens the system page;
 * the panels then share that copy through the session in m_services. DoChangePage() is the one
 * place that switches pages and checks the access level. accept() runs the save procedure and
 * hides the page, unless the outcome calls for keeping it open. The two IO pages are overlays
 * outside the stack, laid over the whole page when the IO panel asks for them.
 */
#include "ui/pages/ParameterPage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/SharedPixmaps.h"
#include "app/TextCatalogue.h"
#include "app/Version.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/PaintedText.h"
#include "ui/pages/AdvancedParamTab.h"
#include "ui/pages/CameraParamPanel.h"
#include "ui/pages/IoNamesPage.h"
#include "ui/pages/MultiDetectionIoPage.h"
#include "ui/pages/ParamPanels.h"
#include "ui/pages/ParameterSave.h"
#include "ui/pages/RecordsBrowser.h"

namespace {

constexpr int kAdvancedLevel = 2;
constexpr int kMsgConfirm = 121;

struct PageInfo {
    int page;
    int button;  // catalogue message of the page button
    int title;   // catalogue message of the header
};
// The order here is the order of the stack and of the buttons, so the panels added in the
// constructor and its pageSlots array must follow it. Page numbers are not positions, as 2 is not
// used.
constexpr PageInfo kPages[] = {{ParameterPage::kSystem, 215, 267},
                               {ParameterPage::kCamera, 128, 260},
                               {ParameterPage::kInputOutput, 266, 259},
                               {ParameterPage::kAdvanced, 205, 229},
                               {ParameterPage::kRecords, 206, 206}};

// Turns a page number into its place in kPages: kInputOutput (3) gives 2, kRecords (5) gives 4,
// and an unknown number such as 2 gives -1.
int StackIndex(int page) {
    for (int i = 0; i < 5; ++i) {
        if (kPages[i].page == page) {
            return i;
        }
    }
    return -1;
}

}  // namespace

ParameterPage::ParameterPage(PageServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_stack(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("ParameterPage"));
    // "Q" while lens optimisation is on, as it stood when the page was built (it needs a restart).
    m_version = QStringLiteral("%1%2")
                    .arg(m_services.session->current().no_lens_optimisation ? 'V' : 'Q')
                    .arg(QLatin1String(kProgramVersion));
    m_system = new SystemParamPanel(m_services, true, m_stack);
    m_camera = new CameraParamPanel(m_services, true, m_stack);
    m_io = new IoParamPanel(m_services, true, m_stack);
    m_advanced = new AdvancedParamTab(m_services, m_stack);
    m_records = new RecordsBrowser(m_services, m_stack);
    for (QWidget* page :
         std::initializer_list<QWidget*>{m_system, m_camera, m_io, m_advanced, m_records}) {
        m_stack->addWidget(page);
    }
    // Panels that ask for a store run the same accept() as Confirm, so a successful store also
    // hides the page and emits closed().
    const auto store = [this] { accept(); };
    m_system->setStoreParameters(store);
    m_advanced->setStoreParameters(store);
    connect(m_advanced, &AdvancedParamTab::recordsRequested, this, &ParameterPage::SlotToRecord);
    connect(m_camera, &CameraParamPanel::tuneCameraRequested, this, [this] {
        // Leaves the page without saving and without emitting closed(); the edit copy is not
        // touched here.
        hide();
        emit tuneCameraRequested();
    });

    // Children of the page and not of the stack, so that they can cover the header and the buttons
    // as well.
    m_ioNames = new IoNamesPage(m_services, this);
    m_multiIo = new MultiDetectionIoPage(m_services, this);
    m_ioNames->hide();
    m_multiIo->hide();
    connect(m_io, &IoParamPanel::ioNamesRequested, this,
            &ParameterPage::SlotShowCustomIONameWidget);
    connect(m_io, &IoParamPanel::multiDetectionRequested, this, &ParameterPage::SlotShowIOWidget);
    // Accepting the names leads on to the multi-detection page, which SlotShowIOWidget() loads
    // again before showing it.
    connect(m_ioNames, &IoNamesPage::accepted, this, &ParameterPage::SlotShowIOWidget);
    connect(m_multiIo, &MultiDetectionIoPage::accepted, this, [this] { m_io->load(); });

    auto* layout = new QVBoxLayout(this);
    // The top margin of 50 + 10 = 60 pixels keeps the widgets clear of the header, which
    // paintEvent() draws directly on the page.
    layout->setContentsMargins(20, kHeaderHeight + 10, 20, 10);
    layout->addWidget(m_stack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    void (ParameterPage::*const pageSlots[5])() = {
        &ParameterPage::SlotToCommon, &ParameterPage::SlotToCamera, &ParameterPage::SlotToIO,
        &ParameterPage::SlotToAdvance, &ParameterPage::SlotToRecord};
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new ColorButton(UiText(kPages[i].button), this);
        m_buttons[i]->setObjectName(QStringLiteral("PageButton%1").arg(kPages[i].page));
        m_buttons[i]->setFixedSize(210, 90);
        connect(m_buttons[i], &QPushButton::clicked, this, pageSlots[i]);
        buttons->addWidget(m_buttons[i]);
    }
    buttons->addStretch(1);
    m_confirm = new ColorButton(UiText(kMsgConfirm), this);
    m_confirm->setObjectName(QStringLiteral("ParameterConfirm"));
    m_confirm->setFixedSize(210, 90);
    connect(m_confirm, &QPushButton::clicked, this, &ParameterPage::accept);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
}

ParameterPage::~ParameterPage() = default;

QPushButton* ParameterPage::pageButton(Page page) const {
    const int index = StackIndex(page);
    return index >= 0 ? m_buttons[index] : nullptr;
}

void ParameterPage::showPage() {
    // Must come before loadAll(), which fills the panels from the edit copy that begin() starts.
    m_services.session->begin();
    loadAll();
    m_ioNames->hide();
    m_multiIo->hide();
    // DoChangePage() ignores a request for the page already shown, so without this reset a page
    // last left on kSystem, also the initial value, would skip the switch.
    m_page = -1;
    DoChangePage(kSystem);
    show();
    raise();
}

void ParameterPage::loadAll() {
    m_system->load();
    m_camera->load();
    m_io->load();
    m_advanced->load();
    m_ioNames->load();
    m_multiIo->load();
}

void ParameterPage::DoChangePage(int page) {
    const int index = StackIndex(page);
    if (index < 0 || page == m_page) {
        return;
    }
    // Checked before anything changes: if the level is refused, the old page, its title and any
    // open keypad stay as they are.
    if ((page == kInputOutput || page == kAdvanced) && !m_services.require(kAdvancedLevel)) {
        return;
    }
    Keypads::instance().hideAll();
    m_page = page;
    if (page == kRecords) {
        // The records are read again on each switch to this page; loadAll() does not cover them.
        m_records->UpdateRecord();
    }
    m_stack->setCurrentIndex(index);
    // The header title is painted from m_page, so a page change needs a repaint and not just a new
    // stack index.
    update();
}

void ParameterPage::showOverlay(QWidget* overlay) {
    overlay->setGeometry(rect());
    overlay->show();
    // The overlays are siblings of the stack and the buttons, so they must be raised to lie on top
    // of them.
    overlay->raise();
}

void ParameterPage::SlotShowIOWidget() {
    m_multiIo->load();
    showOverlay(m_multiIo);
}

void ParameterPage::SlotShowCustomIONameWidget() {
    m_ioNames->load();
    showOverlay(m_ioNames);
}

void ParameterPage::accept() {
    Keypads::instance().hideAll();
    // The callback is optional. It runs before the save and whatever its outcome, so the level is
    // lowered even when the page stays open.
    if (m_services.lowerAdvancedLevel) {
        m_services.lowerAdvancedLevel();
    }
    m_lastOutcome = RunSaveProcedure(m_services);
    // Without an algorithm, or when the database refused, the page stays open with the edits.
    if (m_lastOutcome == ParameterEditSession::Outcome::NoAlgorithm ||
        m_lastOutcome == ParameterEditSession::Outcome::SaveFailed) {
        loadAll();
        return;
    }
    // Reached for any other outcome, including Unchanged, so Confirm without edits simply closes
    // the page.
    hide();
    emit closed();
}

void ParameterPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* overlay : {static_cast<QWidget*>(m_ioNames), static_cast<QWidget*>(m_multiIo)}) {
        // No layout manages the overlays, so their size has to follow the page by hand, even while
        // they are hidden.
        overlay->setGeometry(rect());
    }
}

void ParameterPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x19, 0x15, 0x32));
    const QRect header(0, 0, width(), kHeaderHeight);
    if (!Pixmaps().titleBar.isNull()) {
        painter.drawPixmap(header, Pixmaps().titleBar);
    } else {
        painter.fillRect(header, QColor(0x2b, 0x57, 0x9a));
    }
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("SimHei"));
    font.setPixelSize(30);
    painter.setFont(font);
    const int index = StackIndex(m_page);
    // There is no title while m_page is not a known page, as with the -1 set in showPage().
    if (index >= 0) {
        DrawPaintedText(painter, this, header, Qt::AlignCenter, UiText(kPages[index].title));
    }
    font.setPixelSize(32);
    painter.setFont(font);
    painter.drawText(header.adjusted(0, 0, -20, 0), Qt::AlignRight | Qt::AlignVCenter, m_version);
}
