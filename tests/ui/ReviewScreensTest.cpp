// The review screens: the camera report rows after a detection, the statistics dialog's totals
// from the store's search over generated day databases, and the temperature chart fed by a
// thermal camera's readings.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "archive/ArchiveSlots.h"
#include "camera/CameraRecords.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "camera/hikthermal/sdk/HikThermalSdk.h"
#include "camera/sdk/StandInBus.h"
#include "detection/StationCycleCamera.h"
#include "params/SystemParams.h"
#include "roi/RoiRect.h"
#include "stats/ResultStore.h"
#include "stats/SearchFixture.h"
#include "support/MonitorUiTest.h"
#include "support/WaitFor.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/TimeRangeField.h"
#include "ui/kit/WarningBox.h"
#include "ui/review/CameraReport.h"
#include "ui/review/ResultBarChart.h"
#include "ui/review/StatisticsDialog.h"
#include "ui/review/TemperatureChart.h"
#include "vision/CameraDetector.h"

namespace {

using namespace search_fixture;

// Reads one row cell by cell through the model's display role, so the tests compare the text a
// user would see. The list has one entry per column, and a missing or extra column therefore fails
// the comparison as well.
QStringList RowTexts(const CameraReportModel& model, int row) {
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c) {
        texts << model.data(model.index(row, c), Qt::DisplayRole).toString();
    }
    return texts;
}

// Limits per function and the verdict of each region, with a result for fewer regions than
// the table holds (a region not yet judged reads 0 and OK).
TEST(CameraReportRows, LimitsValuesAndVerdicts) {
    // The last three arguments are a parameter word and two numbers whose use depends on the
    // function. The spot region shows both numbers as its limits, 5 and 900. The temperature
    // region carries its limits packed, -20 and 120. The defect and white-area rows show 0 as
    // their lower limit, so their 25 and 128 do not appear in the report.
    CameraRegionTable table;
    const QRect box(0, 0, 10, 10);
    table.AddRegion(1, std::make_unique<RoiRect>(box), kFuncSpot, PackSpotGray(10, 200), 5, 900);
    table.AddRegion(1, std::make_unique<RoiRect>(box), kFuncSimilarity, 0, 70, 0);
    table.AddRegion(1, std::make_unique<RoiRect>(box), kFuncTemperature,
                    PackTemperatureParam(0, 90), PackTemperatureParam(1, -20),
                    PackTemperatureParam(20, 120));
    table.AddRegion(1, std::make_unique<RoiRect>(box), kFuncDefect, 3, 25, 100);
    table.AddRegion(1, std::make_unique<RoiRect>(box), kFuncWhiteArea, 0, 128, 400);
    DetectionResult result;
    // Four results for five regions: the last table row has no entry to read, and the row builder
    // must not index past the end.
    result.regions.resize(4);
    // The verdict flags are set by hand to agree with the limits: 950 lies over 900 here, and -21
    // lies under -20 two regions further on. Region 1 leaves its flag untouched, which has to read
    // as OK.
    result.regions[0].value = 950;
    result.regions[0].ok = 0;
    result.regions[1].value = 88;
    result.regions[2].value = -21;
    result.regions[2].ok = 0;
    result.regions[3].value = 7;
    // The flag of this region is left at its default too, and 7 is not over the limit of 100, so
    // the error code alone must turn the row to NG.
    result.regions[3].error = 254;  // not evaluated: never shown as OK

    CameraReport report;
    report.setRows(BuildReportRows(table, 1, result));
    const CameraReportModel& model = *report.model();
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_EQ(RowTexts(model, 0), (QStringList{"1", UiText(15), "5", "900", "950", "NG"}));
    EXPECT_EQ(RowTexts(model, 1), (QStringList{"2", UiText(398), "70", "0", "88", "OK"}));
    EXPECT_EQ(RowTexts(model, 2), (QStringList{"3", UiText(570), "-20", "120", "-21", "NG"}));
    EXPECT_EQ(RowTexts(model, 3), (QStringList{"4", UiText(900), "0", "100", "7", "NG"}));
    EXPECT_EQ(RowTexts(model, 4), (QStringList{"5", UiText(988), "0", "400", "0", "OK"}));
    // Column 5 holds the verdict; its text colour is checked apart from the text because it comes
    // from another role of the model.
    EXPECT_EQ(model.data(model.index(0, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model.data(model.index(1, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), UiText(980));

    // The rows follow the table's regions for the detection asked for. Detection 0 has none, so
    // the four results passed along must not produce rows.
    report.setRows(BuildReportRows(table, 0, result));
    EXPECT_EQ(report.model()->rowCount(), 0) << "a detection without regions";
}

// Whether a pixel column of the header shows label text (white on the blue sections).
bool TextInColumn(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        // All three channels must be bright, since the blue background may have a high blue value
        // by itself. Faint, smoothed edges of a letter stay under 200 and do not count as text.
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
            return true;
        }
    }
    return false;
}

// From the eight-camera grid's narrow panels to a wide one: no header label runs over the edge
// of its column into the next, and the columns fill the table without a horizontal scroll.
TEST(CameraReportHeader, LabelsStayInsideTheirColumns) {
    for (int width : {140, 260, 420, 900}) {
        SCOPED_TRACE(width);
        CameraReport report;
        report.resize(width, 240);
        report.show();
        // Section sizes and the grabbed picture are only meaningful once the window is on screen
        // and the layout has handled the resize.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
        QHeaderView* header = report.table()->horizontalHeader();
        int sum = 0;
        for (int c = 0; c < header->count(); ++c) {
            EXPECT_GT(header->sectionSize(c), 0) << "column " << c;
            sum += header->sectionSize(c);
        }
        // One pixel of tolerance is allowed; a larger excess would mean that the columns no longer
        // fit and the table has to scroll sideways.
        EXPECT_LE(sum, report.table()->viewport()->width() + 1);
        const QImage image = header->grab().toImage();
        // Starts at column 1 because column 0 has no left neighbour whose label could run into it.
        for (int c = 1; c < header->count(); ++c) {
            const int edge = header->sectionViewportPosition(c);
            // Looks at the two pixel columns that meet at the boundary: the last one of the left
            // section and the first one of the right section. A label crossing over would have to
            // leave bright pixels in them.
            for (int x = edge - 1; x <= edge; ++x) {
                EXPECT_FALSE(TextInColumn(image, x)) << "text across the edge of column " << c;
            }
        }
    }
}

struct DialogCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    const char* name;
    QDateTime from;
    QDateTime to;
    int camera;  // combo value, -1 all
    // Coded like the camera: -1 selects all regions, other values count from 0.
    int region;
    int total;
    int ngTotal;
    // Whether the note under the totals has to mention 2026-03-11. False only says that this one
    // day is not mentioned.
    bool skippedNote;
    bool emptyMessage;
};

class StatisticsDialogTotals : public ::testing::TestWithParam<DialogCase> {};

// The dialog shows what the store's search counted, driven through its widgets.
TEST_P(StatisticsDialogTotals, ShowTheSearchTotals) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    // The store gets its time from a function that returns noon of kToday, so the outcome does not
    // depend on the day the test runs.
    ResultStore store(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    StatisticsDialog dialog(store, 2, 2);
    // The dialog must be shown, because isVisible() on the chart's message further down is false
    // for any child of a hidden window.
    dialog.show();
    const DialogCase& c = GetParam();
    // Entry 0 of each box stands for all, value -1, so a value sits one place further down: camera
    // 1 is index 2.
    dialog.cameraBox()->setCurrentIndex(c.camera + 1);
    dialog.regionBox()->setCurrentIndex(c.region + 1);
    dialog.range()->setRange(c.from, c.to);
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    // The search runs on after the click. Both conditions are awaited, the store being idle and
    // the button being enabled again, because the labels are read straight afterwards.
    ASSERT_TRUE(
        WaitFor([&] { return !store.IsSearching() && dialog.confirmButton()->isEnabled(); }));

    // Counts the same folder directly with the filter the dialog built from its widgets. The total
    // is also compared with the fixed number of the case, so that dialog and count cannot agree on
    // a wrong result.
    const StatResult expected = CountResults(dir.path(), kToday, dialog.currentFilter());
    EXPECT_EQ(expected.total, c.total);
    EXPECT_EQ(dialog.totalLabel()->text(), QString::number(c.total));
    EXPECT_EQ(dialog.ngLabel()->text(), QString::number(c.ngTotal));
    // The rate is already in percent and is shown with four significant digits: 2 NG out of 3
    // gives 66.67%.
    EXPECT_EQ(dialog.rateLabel()->text(), QString::number(expected.ngRate, 'g', 4) + "%");
    EXPECT_EQ(dialog.noteLabel()->text().contains("2026-03-11"), c.skippedNote);
    EXPECT_EQ(dialog.chart()->message()->isVisible(), c.emptyMessage);
    // The chart holds the same bins.
    const auto* ok = dialog.chart()->okBars()->data().data();
    const auto* ng = dialog.chart()->ngBars()->data().data();
    ASSERT_EQ(ok->size(), expected.okCounts.size());
    int okSum = 0;
    int ngSum = 0;
    for (int i = 0; i < ok->size(); ++i) {
        okSum += int(ok->at(i)->value);
        ngSum += int(ng->at(i)->value);
    }
    // The OK bars hold only the good results, not the total. For acrossMidnight they add up to 3 -
    // 2 = 1 and the NG bars to 2.
    EXPECT_EQ(okSum, c.total - c.ngTotal);
    EXPECT_EQ(ngSum, c.ngTotal);
}

// The first three cases share one range of four hours over two days and differ only in the filter.
// Filtered counts are not shares of the unfiltered ones: all cameras give 3 results with 2 NG,
// region 1 gives 3 with none. Only the range that includes the 11th expects it in the note, and
// the two ranges without results expect zeros and the chart's message.
INSTANTIATE_TEST_SUITE_P(
    Filters, StatisticsDialogTotals,
    ::testing::Values(
        DialogCase{"acrossMidnight", At(13, 22, 0), At(14, 2, 0), -1, -1, 3, 2, false, false},
        DialogCase{"acrossMidnightCamera1", At(13, 22, 0), At(14, 2, 0), 1, -1, 2, 0, false, false},
        DialogCase{"acrossMidnightRegion1", At(13, 22, 0), At(14, 2, 0), -1, 1, 3, 0, false, false},
        DialogCase{"damagedAndMissingDays", At(10, 0, 0), At(14, 23, 59), -1, -1, 6, 4, true,
                   false},
        DialogCase{"onlyTheMissingDay", At(12, 0, 0), At(12, 23, 0), -1, -1, 0, 0, false, true},
        DialogCase{"noResults", At(14, 5, 0), At(14, 6, 0), -1, -1, 0, 0, false, true}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Each total is named once, by what it counts, in the screen's language.
TEST(StatisticsDialog, TotalsAreNamedInTheScreenLanguage) {
    // Declared first so that it outlives the store and the dialogs, while the loop below
    // overwrites the global g_languageIndex.
    const SavedProcessState saved;
    TempWorkDir dir;
    ResultStore store(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    const struct {
        int language;
        QStringList names;  // heading, total, NG total, NG rate
    } cases[] = {{0, {"统计", "总数", "NG总数", "NG率"}},
                 {1, {"Summary", "Total", "NG total", "NG rate"}}};
    for (const auto& c : cases) {
        // Set before the dialog is built, so that its labels are created in this language.
        g_languageIndex = c.language;
        StatisticsDialog dialog(store, 2, 2);
        dialog.show();
        // The name left of each value on its row.
        const auto nameOf = [&](const QLabel* value) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                // Compares the vertical middles in dialog coordinates, since labels may have
                // different heights and parents. Middles less than 5 pixels apart count as the
                // same row.
                const QPoint at = label->mapTo(&dialog, QPoint(0, label->height() / 2));
                const QPoint valueAt = value->mapTo(&dialog, QPoint(0, value->height() / 2));
                if (label != value && qAbs(at.y() - valueAt.y()) < 5 && at.x() < valueAt.x()) {
                    return label->text();
                }
            }
            // An empty string means that no label stands left of the value, which then fails the
            // comparison with the expected name.
            return QString();
        };
        QStringList shown;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            shown << label->text();
        }
        // The count compares whole texts, so "NG total" does not count as a second "Total".
        EXPECT_EQ(shown.count(c.names[0]), 1) << c.language;
        EXPECT_EQ(nameOf(dialog.totalLabel()), c.names[1]);
        EXPECT_EQ(nameOf(dialog.ngLabel()), c.names[2]);
        EXPECT_EQ(nameOf(dialog.rateLabel()), c.names[3]);
        EXPECT_EQ(shown.count(c.names[1]), 1) << c.language;
    }
}

TEST(StatisticsDialog, AnEmptyEndTimeWarnsAndStartsNothing) {
    TempWorkDir dir;
    ResultStore store(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    StatisticsDialog dialog(store, 2, 2);
    dialog.show();
    // A default QDateTime is invalid and stands for the end field left empty; the start is valid,
    // so the warning can only concern the end.
    dialog.range()->setRange(At(13, 0, 0), QDateTime());
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    // The cast gives null both when no box is open and when it is of another type, so the check
    // must stop the test before the text is read.
    auto* box = qobject_cast<WarningBox*>(dialog.messageBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), UiText(992));
    EXPECT_FALSE(store.IsSearching());
    EXPECT_EQ(dialog.totalLabel()->text(), "0");
}

TEST(StatisticsDialog, ExportWritesTheSelectionIntoTheFolder) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    // A second folder, apart from the day databases, so that the path check below proves where the
    // export went.
    TempWorkDir target;
    ResultStore store(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    StatisticsDialog dialog(store, 2, 2);
    dialog.range()->setRange(At(13, 22, 0), At(14, 2, 0));
    // Called directly with a folder, so no folder has to be picked in a window. The message box
    // that appears marks the end, and only then is LastExport() read.
    dialog.exportTo(target.path());
    ASSERT_TRUE(WaitFor([&] { return dialog.messageBox() != nullptr; }));
    const ExportOutcome outcome = store.LastExport();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(QFileInfo(outcome.filePath).absolutePath() == QDir(target.path()).absolutePath());
    // Same range and filter as the acrossMidnight case, hence the same 3 results.
    EXPECT_EQ(outcome.totals.total, 3);
    EXPECT_EQ(qobject_cast<WarningBox*>(dialog.messageBox())->text(),
              UiText(889).arg(outcome.filePath));
}

// A thermal camera's readings: the detection judges them against the region's limits, the
// report shows value and verdict, and the live chart plots the recorded points.
class ThermalReview : public MonitorUiTest {
  protected:
    void SetUp() override {
        // The simulated bus is reached through static functions and outlives a test, so devices
        // are cleared before use as well as in TearDown.
        StandInBus::resetAll();
        ResetSystemParams();
        SetCameraRecordSink([](const QString&) {});
        StandInBus::Device device;
        device.serial = kSerial;
        device.address = "192.168.4.64";
        device.width = kW;
        device.height = kH;
        bus().addDevice(device);
        // The third value is the one the test varies later and the one that reaches the report.
        bus().setProperty(kSerial, QStringLiteral("t1"), QVariantList{30.5, 40.5, 50.5});
        // Has to match the device's address and be set before the discovery, which is given an
        // empty list and still must find this one camera.
        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QStringLiteral("192.168.4.64"));
        setup.discoverCameras(QStringList());
        ASSERT_EQ(setup.deviceList().size(), 1);
        auto camera = setup.createCamera(setup.deviceList()[0], false);
        ASSERT_NE(camera, nullptr);
        station = std::make_unique<CameraStation>(0, std::move(camera), false, *g_params);
        // Limits stored high before low: 60 .. 40 still reads as 40 .. 60.
        station->committed.AddRegion(0, std::make_unique<RoiRect>(QRect(100, 100, 41, 21)),
                                     kFuncTemperature, PackTemperatureParam(0, 95),
                                     PackTemperatureParam(1, 60), PackTemperatureParam(20, 40));
        station->start(nullptr, 0, *g_params);
    }
    void TearDown() override {
        // Goes first, as the station owns the camera, which must not outlive the bus state cleared
        // below. The station may still be null here: TearDown also runs after a failed assertion
        // in SetUp.
        station.reset();
        SetCameraRecordSink({});
        ResetSystemParams();
        StandInBus::resetAll();
        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QVariant());
    }
    static StandInBus& bus() { return StandInBus::forFamily(kHikIRCameraId); }

    const QByteArray kSerial = "DS-2TD2617-0001";
    static constexpr int kW = 640;
    static constexpr int kH = 480;
    // Declared before the station and therefore destroyed after it.
    CameraSetup setup;
    std::unique_ptr<CameraStation> station;
};

TEST_F(ThermalReview, ReportAndLiveChartFollowTheCamera) {
    TempWorkDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    ResultStore store(dir.path(), true, nullptr, [now] { return now; });
    // Waits until the store has loaded, so that the evaluations below are recorded into a store
    // that is ready.
    ASSERT_TRUE(WaitFor([&] { return store.IsLoaded(); }));
    ArchiveSlots archive;
    StationCycleCamera cycleCamera(
        *station, archive, &store, [](const QString&) {},
        DetectorSettingsFrom(*g_params, g_restart), g_restart.maxTemplates);
    cycleCamera.TrainAll();
    // One byte per pixel in uniform grey. The picture stays the same through all steps; only the
    // device property changes the measured temperature.
    std::vector<uchar> frame(size_t(kW) * kH, 90);
    // The frame is delivered again on each try until the camera has pulled one, because a single
    // delivery could come before the station is ready to take it.
    ASSERT_TRUE(WaitFor([&] {
        bus().deliverFrame(kSerial, frame.data(), kW, kH, 1);
        return cycleCamera.PullFrame();
    }));
    TemperatureChart chart(store, 1, 2, nullptr, [now] { return now; });
    chart.startLive();
    CameraReport report;

    struct Step {
        double reading;  // the device's value at the region's rule
        QString value;
        QString verdict;
    };
    // Readings are cut to whole degrees, not rounded: 39.5 becomes 39 and is NG, while rounding to
    // 40 would make it OK. The limits themselves still pass, as 60.0 shows, and 61.2 becomes 61,
    // which is over.
    const Step steps[] = {
        {50.5, "50", "OK"}, {39.5, "39", "NG"}, {60.0, "60", "OK"}, {61.2, "61", "NG"}};
    for (const Step& s : steps) {
        bus().setProperty(kSerial, QStringLiteral("t1"), QVariantList{30.5, 40.5, s.reading});
        // The order matters: the reading and the cycle's start time must be in place before
        // Evaluate judges and records, and the report and the chart can only pick up the new value
        // after it.
        store.SetCycleStart(QDateTime::currentDateTime());
        cycleCamera.Evaluate(0);
        report.setRows(BuildReportRows(station->committed, 0, cycleCamera.detector().result(0)));
        ASSERT_EQ(report.model()->rowCount(), 1);
        // The report shows the limits as they were stored, 60 before 40, although the verdict
        // treats them as 40 to 60.
        EXPECT_EQ(RowTexts(*report.model(), 0),
                  (QStringList{"1", UiText(570), "60", "40", s.value, s.verdict}))
            << s.reading;
        chart.refreshLive();
    }
    QCPGraph* graph = chart.graphOf(TempSeriesKey(0, 0, 0));
    ASSERT_NE(graph, nullptr);
    // One point per step: NG readings are plotted like OK ones.
    ASSERT_EQ(graph->data()->size(), 4);
    EXPECT_EQ(graph->name(), TemperatureChart::SeriesName(TempSeriesKey(0, 0, 0)));
    QVector<double> plotted;
    // The graph keeps its points sorted by time, so this order also confirms that the steps were
    // recorded with times that do not run backwards.
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        plotted << it->value;
    }
    EXPECT_EQ(plotted, (QVector<double>{50, 39, 60, 61}));
}

TEST(TemperatureChart, NamesAndTheEmptyChart) {
    const SavedProcessState saved;
    TempWorkDir dir;
    ResultStore store(dir.path(), false);
    TemperatureChart chart(store, 2, 2);
    chart.startLive();
    // Without any readings the chart still keeps one graph, and hides its legend.
    ASSERT_EQ(chart.plot()->graphCount(), 1);
    EXPECT_FALSE(chart.plot()->legend->visible());
    // In the screen's language.
    g_languageIndex = 0;
    // Keys count from 0 and names from 1: C:1 becomes camera 2 and F:2 region 3. The D part is
    // shown as the detection's name, not as a number.
    EXPECT_EQ(TemperatureChart::SeriesName("C:1_D:0_F:2"),
              QStringLiteral("相机2  成品检测  区域 3"));
    g_languageIndex = 1;
    EXPECT_EQ(TemperatureChart::SeriesName("C:0_D:1_F:11"),
              QStringLiteral("Camera 1  Mould  Region 12"));
    // Pausing toggles between two modes, so a second call must lead back to Live.
    chart.togglePause();
    EXPECT_EQ(chart.mode(), TemperatureChart::Paused);
    chart.togglePause();
    EXPECT_EQ(chart.mode(), TemperatureChart::Live);
}

TEST(TemperatureChart, HistorySearchPlotsTheDayFiles) {
    TempWorkDir dir;
    WriteMonthAroundMidnight(dir.path());
    ResultStore store(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    TemperatureChart chart(store, 2, 2);
    chart.range()->setRange(At(13, 0, 0), At(14, 23, 0));
    QTest::mouseClick(chart.searchButton(), Qt::LeftButton);
    // The mode changes with the click itself, before the search has delivered its data.
    EXPECT_EQ(chart.mode(), TemperatureChart::History);
    // The button being enabled again marks the end of the search; the graph is looked up only
    // after that.
    ASSERT_TRUE(WaitFor([&] { return chart.searchButton()->isEnabled(); }));
    QCPGraph* graph = chart.graphOf(TempSeriesKey(1, 0, 0));
    ASSERT_NE(graph, nullptr);
    // The range covers two days, yet this series of the second camera has exactly one reading in
    // them, 85.
    ASSERT_EQ(graph->data()->size(), 1);
    EXPECT_EQ(graph->data()->at(0)->value, 85);
}

}  // namespace
