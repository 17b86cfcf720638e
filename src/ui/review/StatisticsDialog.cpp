/*
 * Builds the dialog in the constructor and then drives the result store from its controls. A
 * search goes from the filter controls through SlotConfirm to the store and comes back through
 * finishSearch, which fills the totals and the chart. An export goes through SlotExportData and
 * exportTo and ends in onExportFinished. The store can refuse either start, so setBusy switches
 * the buttons only once one is accepted. Three flags carry state between the steps: a search has
 * finished, the running export is this dialog's own, and its folder is on a USB disk.
 */
#include "ui/review/StatisticsDialog.h"

#include <glog/logging.h>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "app/RemovableDisk.h"
#include "app/TextCatalogue.h"
#include "stats/ResultStore.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/TimeRangeField.h"
#include "ui/kit/WarningBox.h"
#include "ui/review/ExportFolder.h"
#include "ui/review/ResultBarChart.h"

namespace {
constexpr int kMsgConfirm = 121;
constexpr int kMsgCancel = 124;
constexpr int kMsgExport = 326;
constexpr int kMsgTotalHeading = 878;
constexpr int kMsgTotal = 879;
constexpr int kMsgNgTotal = 880;
constexpr int kMsgNgRate = 881;
constexpr int kMsgCamera = 586;
constexpr int kMsgDetect = 591;
constexpr int kMsgRegion = 592;
constexpr int kMsgTitle = 725;
constexpr int kMsgCameraLabel = 873;
constexpr int kMsgDetectLabel = 874;
constexpr int kMsgRegionLabel = 875;
constexpr int kMsgSkipped = 886;
constexpr int kMsgCancelled = 888;
constexpr int kMsgExportDone = 889;
constexpr int kMsgExportFailed = 890;
constexpr int kMsgAll = 990;
constexpr int kMsgDateTime = 991;
constexpr int kMsgTimeEmpty = 992;
constexpr int kMsgLoading = 993;
constexpr int kMsgChooseFolder = 1062;
constexpr int kRegionChoices = 10;

QLabel* Label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return label;
}

QPushButton* Button(const QString& text, int width, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(width, 50);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{color: white;background-color: #2687F2;border-radius: 6px;font-size: 20px;}"
        "QPushButton:disabled{background-color: #555555;color: #AAAAAA;}"));
    return button;
}
}  // namespace

// The "all" entry takes index 0, so the entry for number n sits at index n; currentFilter relies
// on this. message is the catalogue number of a text with a place for the number. Refilling a box
// that is already connected emits currentIndexChanged and can so start a search through
// comboxChange.
void FillChoices(QComboBox* box, int count, int message) {
    box->clear();
    box->addItem(UiText(kMsgAll));
    for (int i = 0; i < count; ++i) {
        box->addItem(UiText(message).arg(i + 1));
    }
}

StatisticsDialog::StatisticsDialog(ResultStore& store, int cameras, int detections, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_store(store) {
    // The style sheet below selects by object name, here and for pStatisticsArea, so a name
    // changed in one place only loses its styling.
    setObjectName(QStringLiteral("statisticswidget"));
    setFixedSize(1800, 950);
    setFont(QFont(QStringLiteral("SimHei"), 15));
    setStyleSheet(QStringLiteral(
        "QDialog#statisticswidget{background-color: #1E1E1E;}"
        "QWidget#pStatisticsArea{background-color: #262E34;border: 1px solid #707070;}"
        "QLabel{color: white;font-size: 20px;}"));

    auto* title = new QWidget(this);
    title->setFixedHeight(40);
    auto* titleBox = new QHBoxLayout(title);
    titleBox->setContentsMargins(10, 0, 0, 0);
    auto* icon = new QLabel(title);
    icon->setPixmap(QPixmap(QStringLiteral(":/Statistics.png")).scaled(20, 20));
    titleBox->addWidget(icon);
    titleBox->addWidget(Label(UiText(kMsgTitle), title), 1);
    auto* close = new QPushButton(title);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setStyleSheet(
        QStringLiteral("QPushButton{width: 40px;height: 40px;background-color: red;"
                       "border-image: url(:/Close.png);}"));
    titleBox->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* filters = new QWidget(this);
    filters->setFixedHeight(80);
    auto* filterBox = new QHBoxLayout(filters);
    m_camera = new ComboBox(filters);
    m_detect = new ComboBox(filters);
    m_region = new ComboBox(filters);
    FillChoices(m_camera, cameras, kMsgCamera);
    FillChoices(m_detect, detections, kMsgDetect);
    FillChoices(m_region, kRegionChoices, kMsgRegion);
    const std::pair<int, QComboBox*> choices[] = {
        {kMsgCameraLabel, m_camera}, {kMsgDetectLabel, m_detect}, {kMsgRegionLabel, m_region}};
    for (const auto& choice : choices) {
        filterBox->addWidget(Label(UiText(choice.first), filters));
        // Narrow enough that the date range keeps its whole width beside them in every language.
        choice.second->setFixedSize(150, 40);
        filterBox->addWidget(choice.second);
        filterBox->addSpacing(10);
        // Connected after the lists are filled, because filling them changes the current index and
        // emits this signal.
        connect(choice.second, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &StatisticsDialog::comboxChange);
    }
    filterBox->addWidget(Label(UiText(kMsgDateTime), filters));
    m_range = new TimeRangeField(filters);
    filterBox->addWidget(m_range);
    filterBox->addStretch(1);
    m_confirm = Button(UiText(kMsgConfirm), 120, filters);
    m_cancel = Button(UiText(kMsgCancel), 120, filters);
    m_export = Button(UiText(kMsgExport), 200, filters);
    filterBox->addWidget(m_confirm);
    filterBox->addWidget(m_cancel);
    filterBox->addWidget(m_export);
    connect(m_confirm, &QPushButton::clicked, this, &StatisticsDialog::SlotConfirm);
    connect(m_cancel, &QPushButton::clicked, this, &StatisticsDialog::SlotCancel);
    connect(m_export, &QPushButton::clicked, this, &StatisticsDialog::SlotExportData);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("pStatisticsArea"));
    // Makes the plain QWidget draw the background and border that the style sheet gives it.
    area->setAttribute(Qt::WA_StyledBackground);
    auto* areaBox = new QHBoxLayout(area);
    auto* column = new QVBoxLayout;
    column->addWidget(Label(UiText(kMsgTotalHeading), area));
    m_total = Label(QStringLiteral("0"), area);
    m_ngTotal = Label(QStringLiteral("0"), area);
    m_rate = Label(QStringLiteral("0%"), area);
    // Sets only the colour; the font size still comes from the QLabel rule of the dialog's sheet.
    m_ngTotal->setStyleSheet(QStringLiteral("color: red;"));
    m_rate->setStyleSheet(QStringLiteral("color: red;"));
    const std::pair<int, QLabel*> totals[] = {
        {kMsgTotal, m_total}, {kMsgNgTotal, m_ngTotal}, {kMsgNgRate, m_rate}};
    for (const auto& row : totals) {
        auto* line = new QHBoxLayout;
        QLabel* name = Label(UiText(row.first), area);
        name->setFixedWidth(120);
        line->addWidget(name);
        line->addWidget(row.second, 1);
        column->addLayout(line);
    }
    m_progress = new QProgressBar(area);
    // QProgressBar replaces %v with the current value and %m with the maximum.
    m_progress->setFormat(UiText(kMsgLoading) + QStringLiteral(" %v/%m"));
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{color: white;}"));
    m_progress->hide();
    column->addWidget(m_progress);
    m_note = Label(QString(), area);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #FFC000; font-size: 16px;"));
    column->addWidget(m_note);
    column->addStretch(1);
    auto* columnWidget = new QWidget(area);
    columnWidget->setFixedWidth(260);
    columnWidget->setLayout(column);
    areaBox->addWidget(columnWidget);
    m_chart = new ResultBarChart(area);
    areaBox->addWidget(m_chart, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 0, 20, 20);
    page->addWidget(title);
    page->addWidget(filters);
    page->addWidget(area, 1);

    connect(&m_store, &ResultStore::searchProgress, this, [this](int done, int total) {
        // The maximum stays at least 1 because a progress bar with the range 0 to 0 shows an
        // endless busy animation instead of steps.
        m_progress->setMaximum(std::max(1, total));
        m_progress->setValue(done);
    });
    connect(&m_store, &ResultStore::readResFinished, this, &StatisticsDialog::finishSearch);
    connect(&m_store, &ResultStore::exportFinished, this, &StatisticsDialog::onExportFinished);
    // The default chooser takes an empty mount path as "no USB disk" and asks for a directory
    // instead. It also records which of the two it was, since onExportFinished has to unmount the
    // disk. A chooser given to setFolderChooser replaces all of this and does not touch
    // m_exportOnUsb.
    m_chooseFolder = [this]() {
        const QString usb = RemovableDisk().mount();
        m_exportOnUsb = !usb.isEmpty();
        if (m_exportOnUsb) {
            return usb;
        }
        return QFileDialog::getExistingDirectory(this, UiText(kMsgChooseFolder));
    };
    setBusy(false);
}

// Reads the controls as they stand. The "all" entry gives -1, and the entry for camera 3, at index
// 3, gives 2. The times are not checked here, so callers test them with isValid before they use
// the filter.
StatFilter StatisticsDialog::currentFilter() const {
    StatFilter filter;
    filter.camera = m_camera->currentIndex() - 1;
    filter.detect = m_detect->currentIndex() - 1;
    filter.region = m_region->currentIndex() - 1;
    filter.kind = 1;
    filter.start = m_range->from();
    filter.end = m_range->to();
    filter.searchFlag = true;
    return filter;
}

// Shows one box at a time: an earlier one still open is closed first. open() returns at once, so
// callers do not wait for the operator. The box deletes itself when closed, and m_box, being a
// QPointer, then reads null.
void StatisticsDialog::showMessage(const QString& text) {
    if (m_box) {
        m_box->close();
    }
    auto* box = new WarningBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(text);
    m_box = box;
    box->open();
}

// Shared by search and export. Cancel is enabled exactly when Confirm and Export are not, which
// keeps the operator from starting a second job from here.
void StatisticsDialog::setBusy(bool busy) {
    m_confirm->setEnabled(!busy);
    m_export->setEnabled(!busy);
    m_cancel->setEnabled(busy);
    m_progress->setVisible(busy);
    if (busy) {
        // Goes back to an empty bar, so the last job's progress does not show until the first
        // searchProgress arrives.
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
    }
}

void StatisticsDialog::SlotConfirm() {
    const StatFilter filter = currentFilter();
    if (!filter.start.isValid() || !filter.end.isValid()) {
        showMessage(UiText(kMsgTimeEmpty));
        return;
    }
    // The filter has to be set first, as StartSearch takes no arguments.
    m_store.SetFilter(filter);
    if (!m_store.StartSearch()) {
        return;  // the worker is still busy; its result arrives through finishSearch
    }
    // Reached only when the search has started; a refused start leaves the notes and buttons as
    // they were.
    m_note->clear();
    setBusy(true);
}

void StatisticsDialog::SlotCancel() {
    // The buttons are not switched here: they stay busy until finishSearch or onExportFinished
    // runs.
    m_store.CancelSearch();
}

void StatisticsDialog::finishSearch() {
    setBusy(false);
    // From now on a changed choice starts a new search by itself, see comboxChange.
    m_searched = true;
    const StatResult result = m_store.Result();
    changeLeftInfo(result);
    m_chart->setResult(result);
}

// Fills the totals and the notes below them. A cancelled search and skipped days can both apply,
// each on its own line; with neither, the note is emptied.
void StatisticsDialog::changeLeftInfo(const StatResult& result) {
    m_total->setText(QString::number(result.total));
    m_ngTotal->setText(QString::number(result.ngTotal));
    // ngRate is already a percentage. The format keeps up to four significant digits without
    // trailing zeros: 12.3456 reads 12.35% and 2.5 reads 2.5%.
    m_rate->setText(QString::number(result.ngRate, 'g', 4) + QLatin1Char('%'));
    QStringList notes;
    if (result.report.cancelled) {
        notes << UiText(kMsgCancelled);
    }
    if (!result.report.skippedDays.isEmpty()) {
        notes << UiText(kMsgSkipped).arg(result.report.skippedDays.join(QStringLiteral(", ")));
    }
    m_note->setText(notes.join(QLatin1Char('\n')));
}

void StatisticsDialog::comboxChange(int) {
    // A new choice counts the loaded range again; before the first search there is none.
    if (!m_searched || m_store.IsSearching()) {
        return;
    }
    // The index argument is not needed, since SlotConfirm reads every filter control again.
    SlotConfirm();
}

void StatisticsDialog::SlotExportData() {
    // m_box is lent for the question, so messageBox() and closeEvent reach it just like a message
    // box.
    const QString folder = ConfirmedExportFolder(
        this, m_chooseFolder, [this](const QString& text) { showMessage(text); }, m_box);
    if (!folder.isEmpty()) {
        exportTo(folder);
    }
}

// Takes the filter from the controls at this moment, not from the last search, so no search has to
// come first. That is why the times are checked here again.
void StatisticsDialog::exportTo(const QString& folder) {
    ExportRequest request;
    request.filter = currentFilter();
    request.folder = folder;
    request.language = g_languageIndex;
    if (!request.filter.start.isValid() || !request.filter.end.isValid()) {
        showMessage(UiText(kMsgTimeEmpty));
        return;
    }
    if (m_store.StartExport(request)) {
        // Marks the export as this dialog's own, because the store's exportFinished signal also
        // arrives for exports started elsewhere.
        m_exporting = true;
        setBusy(true);
    }
}

void StatisticsDialog::onExportFinished() {
    if (!m_exporting) {
        return;  // the temperature chart's export
    }
    m_exporting = false;
    setBusy(false);
    const ExportOutcome outcome = m_store.LastExport();
    // Done for a failed export too, and before any message, so that the disk is already dealt with
    // when the operator reads the outcome.
    if (m_exportOnUsb) {
        RemovableDisk().syncAndUnmount();
        m_exportOnUsb = false;
    }
    if (outcome.ok) {
        showMessage(UiText(kMsgExportDone).arg(outcome.filePath));
    } else {
        LOG(WARNING) << "statistics export failed: " << outcome.error.toStdString();
        showMessage(UiText(kMsgExportFailed).arg(outcome.error));
    }
}

void StatisticsDialog::closeEvent(QCloseEvent* event) {
    // Closing ends the dialog's running work as well as its open windows: the message box or
    // export question, and the time picker if there is one.
    m_store.CancelSearch();
    if (m_box) {
        m_box->close();
    }
    if (m_range->picker()) {
        m_range->picker()->close();
    }
    QDialog::closeEvent(event);
}
