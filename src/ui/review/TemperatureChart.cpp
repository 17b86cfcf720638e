/*
 * Draws temperature series as graphs over time in a dialog, with filters, a touch marker and an
 * export. Points come from the ResultStore: startLive and onHistoryRead call setWindow and then
 * rebuild, while refreshLive appends new points on a timer and rebuilds when a series without a
 * graph turns up. m_mode decides which of these paths may change the plot; it is set in startLive,
 * togglePause and SlotSearch. Searches and exports are started here and end in a signal of the
 * store. The plot owns the graphs, and m_graphs borrows them by series key, so both must be
 * emptied together.
 */
#include "ui/review/TemperatureChart.h"

#include <qcustomplot.h>

#include <glog/logging.h>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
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
#include "ui/review/StatisticsDialog.h"
#include "ui/review/TemperatureTracer.h"

namespace {
constexpr int kMsgConfirm = 121;
constexpr int kMsgExport = 326;
constexpr int kMsgCamera = 586;
constexpr int kMsgDetect = 591;
constexpr int kMsgRegion = 592;
constexpr int kMsgTitle = 726;
constexpr int kMsgCameraLabel = 873;
constexpr int kMsgDetectLabel = 874;
constexpr int kMsgRegionLabel = 875;
constexpr int kMsgSkipped = 886;
constexpr int kMsgExportDone = 889;
constexpr int kMsgExportFailed = 890;
constexpr int kMsgDateTime = 991;
constexpr int kMsgTimeEmpty = 992;
constexpr int kMsgLive = 996;
constexpr int kMsgPaused = 997;
constexpr int kMsgTemperatureAxis = 998;
constexpr int kMsgNoSeries = 999;
constexpr int kMsgCameraN = 651;
constexpr int kMsgProductDetection = 962;
constexpr int kMsgMouldDetection = 963;
constexpr int kMsgChooseFolder = 1062;
constexpr int kMsgLoading = 993;
constexpr int kMsgShowLabels = 1121;
constexpr int kMsgHideLabels = 1122;
constexpr int kMsgMoveRange = 1123;
constexpr int kMsgZoomRange = 1124;
constexpr int kMsgRestoreView = 1125;
constexpr int kRegionChoices = 10;
// Together 900 seconds, so the live window is fifteen minutes wide: at 12:00:00 it runs from
// 11:45:10 to 12:00:10, which leaves the newest points a little room on the right.
constexpr int kWindowBackSeconds = 890;
constexpr int kWindowAheadSeconds = 10;

// rebuild takes these by graph number, so the first ten drawn series have fixed colours and
// changing the order here changes what users see.
const QColor kGraphColours[] = {{255, 0, 0},   {0, 255, 0},    {0, 0, 255},  {255, 255, 0},
                                {255, 0, 255}, {0, 255, 255},  {255, 69, 0}, {128, 0, 128},
                                {165, 42, 42}, {255, 128, 193}};

// Reads the three zero-based indexes out of a series key: C:10_D:1_F:3 gives 10, 1 and 3. The
// pattern is anchored at both ends, so a key with other text around these parts returns false, and
// the outputs then keep what the caller put in them.
bool ParseKey(const QString& key, int* camera, int* detect, int* region) {
    static const QRegularExpression pattern(QStringLiteral("^C:(\\d+)_D:(\\d+)_F:(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(key);
    if (!m.hasMatch()) {
        return false;
    }
    *camera = m.captured(1).toInt();
    *detect = m.captured(2).toInt();
    *region = m.captured(3).toInt();
    return true;
}

// The green checked colour is how m_modeButton tells live mode from the other two, so its checked
// state has to follow m_mode.
QPushButton* Button(const QString& text, int width, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(width, 50);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{color: white;background-color: #2687F2;border-radius: 6px;font-size: 20px;}"
        "QPushButton:checked{background-color: #2FB344;}"
        "QPushButton:disabled{background-color: #555555;color: #AAAAAA;}"));
    return button;
}

// The grid belongs to its axis, so both axes must be passed through here to style the vertical and
// the horizontal lines.
void StyleAxis(QCPAxis* axis) {
    axis->setBasePen(QPen(Qt::white));
    axis->setTickPen(QPen(Qt::white));
    axis->setSubTickPen(QPen(Qt::white));
    axis->setTickLabelColor(Qt::white);
    axis->setLabelColor(Qt::white);
    axis->grid()->setPen(QPen(QColor(0x50, 0x50, 0x50), 1, Qt::DotLine));
}
}  // namespace

// Builds the widgets, then the plot, then the connections to the store; no series is drawn until
// startLive or a search runs. The store is kept by reference and must outlive the dialog. A clock
// may be passed in to control the time the live window is computed from; without one the system
// time is used.
TemperatureChart::TemperatureChart(ResultStore& store, int cameras, int detections, QWidget* parent,
                                   Clock clock)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      m_store(store),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    setObjectName(QStringLiteral("TemperatureChartWidget"));
    setFixedSize(1800, 950);
    setStyleSheet(
        QStringLiteral("QDialog#TemperatureChartWidget{background-color: #1E1E1E;}"
                       "QLabel{color: white;font-size: 20px;}"));

    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(UiText(kMsgTitle), this), 1);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setStyleSheet(
        QStringLiteral("QPushButton{width: 40px;height: 40px;background-color: red;"
                       "border-image: url(:/Close.png);}"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    title->addWidget(close);

    auto* filters = new QHBoxLayout;
    m_camera = new ComboBox(this);
    m_detect = new ComboBox(this);
    m_region = new ComboBox(this);
    // Filled before the index signals are connected below: filling a combo box can change its
    // current index, and applyChoiceFilter would then use m_plot before it exists.
    FillChoices(m_camera, cameras, kMsgCamera);
    FillChoices(m_detect, detections, kMsgDetect);
    FillChoices(m_region, kRegionChoices, kMsgRegion);
    const std::pair<int, QComboBox*> choices[] = {
        {kMsgCameraLabel, m_camera}, {kMsgDetectLabel, m_detect}, {kMsgRegionLabel, m_region}};
    for (const auto& choice : choices) {
        filters->addWidget(new QLabel(UiText(choice.first), this));
        // Narrow enough that the date range keeps its whole width beside them in every language.
        choice.second->setFixedSize(140, 40);
        filters->addWidget(choice.second);
        filters->addSpacing(10);
        connect(choice.second, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this](int) { applyChoiceFilter(); });
    }
    filters->addWidget(new QLabel(UiText(kMsgDateTime), this));
    m_range = new TimeRangeField(this);
    filters->addWidget(m_range);
    filters->addStretch(1);
    m_modeButton = Button(UiText(kMsgLive), 140, this);  // "リアルタイム" at 20 px
    m_modeButton->setCheckable(true);
    m_search = Button(UiText(kMsgConfirm), 120, this);
    m_export = Button(UiText(kMsgExport), 200, this);
    filters->addWidget(m_modeButton);
    filters->addWidget(m_search);
    filters->addWidget(m_export);
    m_labelButton = Button(UiText(kMsgShowLabels), 140, this);
    m_labelButton->setObjectName(QStringLiteral("labelButton"));
    m_labelButton->setCheckable(true);
    // Checked before toggled is connected, so setLabelsShown does not run here; the button already
    // carries the text for the checked state.
    m_labelButton->setChecked(true);
    m_dragButton = Button(UiText(kMsgMoveRange), 140, this);
    m_dragButton->setObjectName(QStringLiteral("dragButton"));
    m_dragButton->setCheckable(true);
    m_restoreButton = Button(UiText(kMsgRestoreView), 140, this);
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    // The view's own controls sit in the title row, beside the close button: the filter row has
    // no room left for them with its date range whole.
    for (QPushButton* button : {m_labelButton, m_dragButton, m_restoreButton}) {
        // Inserting before the last item keeps the close button at the far right and the three in
        // list order: with two items in the row the first goes to position 1, the next to 2.
        title->insertWidget(title->count() - 1, button);
    }
    connect(m_labelButton, &QPushButton::toggled, this, &TemperatureChart::setLabelsShown);
    connect(m_dragButton, &QPushButton::toggled, this, &TemperatureChart::setZoomMode);
    connect(m_restoreButton, &QPushButton::clicked, this, &TemperatureChart::restoreWindow);
    // clicked is used rather than toggled because togglePause and startLive set the checked state
    // themselves; setChecked emits toggled but not clicked, so they are not called again by their
    // own change.
    connect(m_modeButton, &QPushButton::clicked, this, [this] { togglePause(); });
    connect(m_search, &QPushButton::clicked, this, &TemperatureChart::SlotSearch);
    connect(m_export, &QPushButton::clicked, this, &TemperatureChart::SlotExportData);

    m_plot = new QCustomPlot(this);
    m_plot->setBackground(QColor(0x26, 0x2E, 0x34));
    m_plot->axisRect()->setBackground(QColor(0x26, 0x2E, 0x34));
    StyleAxis(m_plot->xAxis);
    StyleAxis(m_plot->yAxis);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    // The ticker reads axis keys as seconds since the epoch, which is why graph keys and window
    // limits are given in seconds.
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->yAxis->setLabel(UiText(kMsgTemperatureAxis));
    m_plot->legend->setBrush(QColor(0x1E, 0x1E, 0x1E, 200));
    m_plot->legend->setTextColor(Qt::white);
    m_plot->legend->setSelectableParts(QCPLegend::spItems);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables |
                            QCP::iSelectLegend);
    // Clicking a legend entry selects just that entry. The loop passes the selection on to the
    // whole graph, so that it is drawn in its gold pen and placeTracer prefers it. setSelection
    // does not emit selectionChangedByUser, so this does not call itself.
    connect(m_plot, &QCustomPlot::selectionChangedByUser, this, [this] {
        for (int i = 0; i < m_plot->graphCount(); ++i) {
            QCPGraph* graph = m_plot->graph(i);
            QCPPlottableLegendItem* item = m_plot->legend->itemWithPlottable(graph);
            if (item && item->selected()) {
                graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
            }
        }
    });

    m_tracer = std::make_unique<TemperatureTracer>(m_plot);
    connect(m_plot, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { placeTracer(event->pos()); });
    // A drag keeps moving the marker; hovering without a button pressed leaves it where it was.
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() != Qt::NoButton) {
            placeTracer(event->pos());
        }
    });

    m_note = new QLabel(this);
    m_note->setStyleSheet(QStringLiteral("color: #FFC000; font-size: 16px;"));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 0, 20, 20);
    page->addLayout(title);
    page->addLayout(filters);
    page->addWidget(m_plot, 1);
    page->addWidget(m_note);

    // Sets the interval without starting the timer; startLive is the one place that does.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TemperatureChart::refreshLive);
    connect(&m_store, &ResultStore::readTempFinished, this, &TemperatureChart::onHistoryRead);
    connect(&m_store, &ResultStore::exportFinished, this, &TemperatureChart::onExportFinished);
    // Default way to pick a folder, replaceable through setFolderChooser. A non-empty mount path
    // wins over the dialog and is remembered in m_exportOnUsb, so that onExportFinished knows to
    // unmount it. A cancelled dialog gives an empty string.
    m_chooseFolder = [this]() {
        const QString usb = RemovableDisk().mount();
        m_exportOnUsb = !usb.isEmpty();
        if (m_exportOnUsb) {
            return usb;
        }
        return QFileDialog::getExistingDirectory(this, UiText(kMsgChooseFolder));
    };
}

// Defined here because the header only forward-declares TemperatureTracer, and unique_ptr needs
// the full type to delete it.
TemperatureChart::~TemperatureChart() = default;

QCPItemTracer* TemperatureChart::tracer() const {
    return m_tracer->marker();
}

QCPItemText* TemperatureChart::tracerText() const {
    return m_tracer->label();
}

// Indexes are shown one higher than in the key: C:10_D:1_F:3 reads as camera 11, the mould text
// and region 4. Detection 0 gives the product text and any other number the mould text. A key that
// does not parse is returned unchanged, so the legend still has a name for it.
QString TemperatureChart::SeriesName(const QString& key) {
    int camera = 0;
    int detect = 0;
    int region = 0;
    if (!ParseKey(key, &camera, &detect, &region)) {
        return key;
    }
    // Indexes of two digits are read whole, so camera 10 never shows as camera 1.
    return QStringLiteral("%1  %2  %3 %4")
        .arg(UiText(kMsgCameraN).arg(camera + 1),
             UiText(detect == 0 ? kMsgProductDetection : kMsgMouldDetection),
             UiText(kMsgRegionLabel))
        .arg(region + 1);
}

QCPGraph* TemperatureChart::graphOf(const QString& key) const {
    return m_graphs.value(key, nullptr);
}

// Item 0 of a choice box becomes -1, which applyChoiceFilter takes as no restriction; item 3
// becomes index 2, matching the numbers in the keys. The times may be invalid, so SlotSearch and
// exportTo test them before use.
StatFilter TemperatureChart::currentFilter() const {
    StatFilter filter;
    filter.camera = m_camera->currentIndex() - 1;
    filter.detect = m_detect->currentIndex() - 1;
    filter.region = m_region->currentIndex() - 1;
    filter.start = m_range->from();
    filter.end = m_range->to();
    filter.temperatureFlag = true;
    return filter;
}

void TemperatureChart::placeTracer(const QPoint& pixel) {
    if (!m_labelButton->isChecked()) {
        return;
    }
    QCPGraph* traced = nullptr;
    // The first visible graph with data is kept as a fallback; a selected one replaces it and ends
    // the loop. m_graphs is sorted as text, so camera 10 comes before camera 1: in C:10_ and C:1_
    // the digit 0 sorts before the underscore.
    for (QCPGraph* graph : m_graphs) {
        if (!graph->visible() || graph->data()->isEmpty()) {
            continue;
        }
        if (!traced || graph->selected()) {
            traced = graph;
        }
        if (graph->selected()) {
            break;
        }
    }
    if (traced) {
        // Just the horizontal position counts; the temperature comes from the graph, so touching
        // above or below the line marks the same point.
        m_tracer->place(traced, m_plot->xAxis->pixelToCoord(pixel.x()));
    } else {
        m_tracer->hide();
    }
    m_plot->replot();
}

// Switching the labels off also hides a marker already on the plot. Switching them on shows
// nothing until the next touch, since placeTracer does the placing.
void TemperatureChart::setLabelsShown(bool shown) {
    m_labelButton->setText(UiText(shown ? kMsgShowLabels : kMsgHideLabels));
    if (!shown) {
        m_tracer->hide();
        m_plot->replot();
    }
}

void TemperatureChart::setZoomMode(bool zoom) {
    m_dragButton->setText(UiText(zoom ? kMsgZoomRange : kMsgMoveRange));
    // Both gestures are a mouse drag, so range dragging is turned off while the zoom rectangle is
    // on. Zooming with the wheel is unaffected because iRangeZoom is left alone.
    m_plot->setSelectionRectMode(zoom ? QCP::srmZoom : QCP::srmNone);
    m_plot->setInteraction(QCP::iRangeDrag, !zoom);
}

// Undoes dragging and zooming by going back to the limits that setWindow stored. Before the first
// setWindow both are invalid and the time axis stays as it is. The time axis goes first because
// rescaleTemperature looks only at points inside its range.
void TemperatureChart::restoreWindow() {
    if (m_windowFrom.isValid() && m_windowTo.isValid()) {
        m_plot->xAxis->setRange(m_windowFrom.toMSecsSinceEpoch() / 1000.0,
                                m_windowTo.toMSecsSinceEpoch() / 1000.0);
    }
    rescaleTemperature();
    m_plot->replot();
}

// Replaces the graphs with new ones for the given series, so an earlier selection is lost. Callers
// set the time window first, because the temperature scale is taken over the visible time range.
void TemperatureChart::rebuild(const TempSeries& series) {
    // The tracer may point at a graph that clearGraphs is about to delete, so it has to let go
    // first.
    m_tracer->hide();
    m_plot->clearGraphs();
    m_graphs.clear();
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        // An empty series gets no graph and uses up no colour: if the second of three is empty,
        // the third is drawn in kGraphColours[1].
        if (it.value().isEmpty()) {
            continue;
        }
        QCPGraph* graph = m_plot->addGraph();
        const int n = m_plot->graphCount() - 1;
        QColor colour;
        // Numbers 0 to 9 use the table; from the eleventh graph on a random colour is picked again
        // at each rebuild.
        if (n < int(std::size(kGraphColours))) {
            colour = kGraphColours[n];
        } else {
            QRandomGenerator* random = QRandomGenerator::global();
            colour = QColor(random->bounded(255), random->bounded(255), random->bounded(255));
        }
        graph->setPen(QPen(colour, 2));
        graph->setSelectable(QCP::stWhole);
        // The graph takes ownership of its decorator, so one decorator cannot be shared between
        // graphs.
        graph->setSelectionDecorator(new QCPSelectionDecorator);
        graph->selectionDecorator()->setPen(QPen(QColor(255, 215, 0), 3));
        graph->setName(SeriesName(it.key()));
        for (const TempPoint& point : it.value()) {
            graph->addData(double(point.seconds), point.temperature);
        }
        m_graphs.insert(it.key(), graph);
    }
    if (m_graphs.isEmpty()) {
        // The placeholder is kept out of m_graphs, so filtering, scaling and tracing skip it, and
        // the first live series to arrive finds no graph and leads to a rebuild.
        m_plot->addGraph();  // nameless: the legend is hidden
        m_plot->legend->setVisible(false);
        m_note->setText(UiText(kMsgNoSeries));
    } else {
        m_plot->legend->setVisible(true);
        m_note->clear();
    }
    // Runs before the rescale because hidden graphs do not count there. In history mode it returns
    // at once and the new graphs stay visible, as the choices were already part of the search.
    applyChoiceFilter();
    rescaleTemperature();
    m_plot->replot();
}

// Shows or hides existing graphs without asking the store; a negative filter value matches any
// index. With filter.camera at 2 and the other two at -1, C:2_D:0_F:4 and C:2_D:1_F:0 stay visible
// and C:0_D:0_F:4 is hidden.
void TemperatureChart::applyChoiceFilter() {
    if (m_mode == History) {
        return;  // the next search applies the choices
    }
    const StatFilter filter = currentFilter();
    for (auto it = m_graphs.cbegin(); it != m_graphs.cend(); ++it) {
        int camera = 0;
        int detect = 0;
        int region = 0;
        ParseKey(it.key(), &camera, &detect, &region);
        const bool shown = (filter.camera < 0 || filter.camera == camera) &&
                           (filter.detect < 0 || filter.detect == detect) &&
                           (filter.region < 0 || filter.region == region);
        it.value()->setVisible(shown);
    }
    m_plot->replot();
}

// Also remembers the limits for restoreWindow. Dividing by 1000.0 keeps fractions of a second on
// an axis counted in seconds. The replot is left to the caller.
void TemperatureChart::setWindow(const QDateTime& from, const QDateTime& to) {
    m_windowFrom = from;
    m_windowTo = to;
    m_plot->xAxis->setRange(from.toMSecsSinceEpoch() / 1000.0, to.toMSecsSinceEpoch() / 1000.0);
}

// Fits the temperature axis to the visible graphs within the shown time range, with 5 to spare at
// both ends: graphs spanning 40 to 60 and 35 to 52 give 30 to 65. The margin also gives a flat
// series at 80 an axis from 75 to 85. With no point in range the axis falls back to 0 to 150.
void TemperatureChart::rescaleTemperature() {
    bool found = false;
    const QCPRange range = m_plot->xAxis->range();
    double low = 0;
    double high = 0;
    for (QCPGraph* graph : m_graphs) {
        if (!graph->visible()) {
            continue;
        }
        bool ok = false;
        // ok is false when the graph has no point in the time range. found is set after both
        // limits, so the first usable graph supplies them instead of being compared with the
        // initial 0.
        const QCPRange values = graph->getValueRange(ok, QCP::sdBoth, range);
        if (ok) {
            low = found ? std::min(low, values.lower) : values.lower;
            high = found ? std::max(high, values.upper) : values.upper;
            found = true;
        }
    }
    if (found) {
        m_plot->yAxis->setRange(low - 5, high + 5);
    } else {
        m_plot->yAxis->setRange(0, 150);
    }
}

// Enters live mode from any of the three modes. Without the TakeNewPoints call the next
// refreshLive would add the same points to the graphs a second time.
void TemperatureChart::startLive() {
    m_mode = Live;
    m_modeButton->setText(UiText(kMsgLive));
    m_modeButton->setChecked(true);
    m_store.TakeNewPoints();  // the rebuild below holds them already
    const QDateTime now = m_clock();
    setWindow(now.addSecs(-kWindowBackSeconds), now.addSecs(kWindowAheadSeconds));
    rebuild(m_store.LiveSeries());
    m_timer.start();
}

// Pausing stops the timer, so the plot can be dragged and zoomed without being pulled back. From
// Paused and also from History the button leads to live mode, with the graphs rebuilt.
void TemperatureChart::togglePause() {
    if (m_mode == Live) {
        m_mode = Paused;
        m_timer.stop();
        m_modeButton->setText(UiText(kMsgPaused));
        m_modeButton->setChecked(false);
    } else {
        startLive();
    }
}

void TemperatureChart::refreshLive() {
    // The slot is public and may be called outside the timer; this keeps a paused or history plot
    // unchanged.
    if (m_mode != Live) {
        return;
    }
    const QDateTime now = m_clock();
    // Moves the window at each tick, which takes back any dragging or zooming of the time axis
    // done since the last one.
    setWindow(now.addSecs(-kWindowBackSeconds), now.addSecs(kWindowAheadSeconds));
    const TempSeries fresh = m_store.TakeNewPoints();
    bool added = false;
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        if (!m_graphs.contains(it.key())) {
            added = true;
            break;
        }
    }
    if (added) {
        rebuild(m_store.LiveSeries());  // a new series: colours and names in key order
        return;
    }
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        // Not null: a key without a graph would have led to the rebuild and return above.
        QCPGraph* graph = m_graphs.value(it.key());
        for (const TempPoint& point : it.value()) {
            graph->addData(double(point.seconds), point.temperature);
        }
    }
    rescaleTemperature();
    m_plot->replot();
}

// Shows one message at a time without blocking: open returns at once, and the box is deleted after
// closing, which sets the QPointers that refer to it to null.
void TemperatureChart::showMessage(const QString& text) {
    if (m_box) {
        m_box->close();
    }
    auto* box = new WarningBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(text);
    m_box = box;
    box->open();
}

// Switches to history mode and starts the read, whose result arrives in onHistoryRead. Missing
// times are refused before anything changes, so a running live view carries on.
void TemperatureChart::SlotSearch() {
    const StatFilter filter = currentFilter();
    if (!filter.start.isValid() || !filter.end.isValid()) {
        showMessage(UiText(kMsgTimeEmpty));
        return;
    }
    m_timer.stop();
    m_mode = History;
    m_modeButton->setText(UiText(kMsgPaused));
    m_modeButton->setChecked(false);
    m_store.SetFilter(filter);
    if (m_store.StartSearch()) {
        m_search->setEnabled(false);
        showMessage(UiText(kMsgLoading));
        // Kept apart from m_box, which a later message may replace, so that onHistoryRead closes
        // just the loading box.
        m_loading = m_box;
    }
}

// The button and the loading box are reset in any mode, because the user may have gone back to
// live while the read ran; its result is then not drawn.
void TemperatureChart::onHistoryRead() {
    m_search->setEnabled(true);
    if (m_loading) {
        m_loading->close();
    }
    if (m_mode != History) {
        return;
    }
    const StatFilter filter = currentFilter();
    setWindow(filter.start, filter.end);
    rebuild(m_store.HistorySeries());
    const SearchReport report = m_store.HistoryReport();
    if (!report.skippedDays.isEmpty()) {
        // Set after rebuild, which writes or clears the same label and would wipe this text.
        m_note->setText(UiText(kMsgSkipped).arg(report.skippedDays.join(QStringLiteral(", "))));
    }
}

void TemperatureChart::SlotExportData() {
    const QString folder = ConfirmedExportFolder(
        this, m_chooseFolder, [this](const QString& text) { showMessage(text); }, m_box);
    if (!folder.isEmpty()) {
        exportTo(folder);
    }
}

// Starts the export with the filters as they stand now. m_exporting records whether the store
// accepted it: if so the button stays disabled until onExportFinished, if not it can be pressed
// again at once.
void TemperatureChart::exportTo(const QString& folder) {
    ExportRequest request;
    request.filter = currentFilter();
    request.content = ExportContent::Temperatures;
    request.folder = folder;
    request.language = g_languageIndex;
    if (!request.filter.start.isValid() || !request.filter.end.isValid()) {
        showMessage(UiText(kMsgTimeEmpty));
        return;
    }
    m_exporting = m_store.StartExport(request);
    m_export->setEnabled(!m_exporting);
}

void TemperatureChart::onExportFinished() {
    if (!m_exporting) {
        return;  // the statistics dialog's export
    }
    m_exporting = false;
    m_export->setEnabled(true);
    // Done for failed exports as well, and before the message, so the user reads the outcome after
    // syncAndUnmount has returned. Clearing the flag keeps a later export to another folder from
    // unmounting anything.
    if (m_exportOnUsb) {
        RemovableDisk().syncAndUnmount();
        m_exportOnUsb = false;
    }
    const ExportOutcome outcome = m_store.LastExport();
    if (outcome.ok) {
        showMessage(UiText(kMsgExportDone).arg(outcome.filePath));
    } else {
        LOG(WARNING) << "temperature export failed: " << outcome.error.toStdString();
        showMessage(UiText(kMsgExportFailed).arg(outcome.error));
    }
}

// Puts the choices back to their first item and gives the range field null times, so that old
// choices do not remain when the dialog is shown again. The mode is left as it was, but the timer
// stays stopped until startLive is called.
void TemperatureChart::closeEvent(QCloseEvent* event) {
    m_timer.stop();
    m_camera->setCurrentIndex(0);
    m_detect->setCurrentIndex(0);
    m_region->setCurrentIndex(0);
    m_range->setRange(QDateTime(), QDateTime());
    if (m_box) {
        m_box->close();
    }
    if (m_range->picker()) {
        m_range->picker()->close();
    }
    QDialog::closeEvent(event);
}
