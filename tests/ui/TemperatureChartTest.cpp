// The temperature chart's plot as a finger uses it: a touch puts the tracer on the curve and
// labels the point, labels can be hidden, a drag moves or zooms the time range, "还原" brings the
// chart's window back, and a history search shows the loading box until the days are read.
#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "app/TextCatalogue.h"
#include "roi/CameraRegionTable.h"
#include "stats/ResultRecord.h"
#include "stats/ResultStore.h"
#include "stats/SearchFixture.h"
#include "support/MonitorUiTest.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/TimeRangeField.h"
#include "ui/kit/WarningBox.h"
#include "ui/review/TemperatureChart.h"

namespace {

using namespace search_fixture;

const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 0, 0));

// Readings of camera 1, product detection, region 1: 50, 61 and 72 degrees, 300, 200 and 100 s
// before now.
void RecordReadings(ResultStore& store) {
    const int readings[] = {50, 61, 72};
    for (int k = 0; k < 3; ++k) {
        const QDateTime at = kNow.addSecs(-300 + 100 * k);
        store.Record(
            MakeResultRecord(0, 0, at, at, {{kFuncTemperature, readings[k], 40, 80, 90}}, {1}, 1));
    }
}

QPoint PixelOf(const QCustomPlot& plot, const QDateTime& at, double temperature) {
    return QPoint(int(plot.xAxis->coordToPixel(at.toSecsSinceEpoch())),
                  int(plot.yAxis->coordToPixel(temperature)));
}

double Seconds(const QDateTime& at) {
    return double(at.toSecsSinceEpoch());
}

class TemperatureChartTouch : public MonitorUiTest {
  protected:
    TempWorkDir dir;
};

}  // namespace

TEST_F(TemperatureChartTouch, TracerLabelsDragModesAndRestore) {
    ResultStore store(dir.path(), false, nullptr, [] { return kNow; });
    RecordReadings(store);
    TemperatureChart chart(store, 1, 2, nullptr, [] { return kNow; });
    chart.startLive();
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QTest::mouseClick(chart.modeButton(), Qt::LeftButton);  // paused: the window stays put
    ASSERT_EQ(chart.mode(), TemperatureChart::Paused);
    QCustomPlot* plot = chart.plot();
    QWidget* surface = plot;
    ASSERT_NE(chart.graphOf(TempSeriesKey(0, 0, 0)), nullptr);

    // Labels are on: a touch near the middle reading marks it and says when and how hot.
    EXPECT_EQ(chart.labelButton()->text(), UiText(1121));
    const QDateTime middle = kNow.addSecs(-200);
    QTest::mouseClick(surface, Qt::LeftButton, {}, PixelOf(*plot, middle.addSecs(20), 61));
    ASSERT_TRUE(chart.tracer()->visible());
    EXPECT_DOUBLE_EQ(chart.tracer()->position->value(), 61);
    EXPECT_DOUBLE_EQ(chart.tracer()->position->key(), Seconds(middle));
    EXPECT_EQ(chart.tracerText()->text(),
              UiText(1126).arg(middle.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                               QStringLiteral("61")));
    QTest::mouseClick(surface, Qt::LeftButton, {}, PixelOf(*plot, kNow.addSecs(-90), 72));
    EXPECT_DOUBLE_EQ(chart.tracer()->position->value(), 72);

    // Labels off: the tracer goes and a touch brings it back no more.
    QTest::mouseClick(chart.labelButton(), Qt::LeftButton);
    EXPECT_EQ(chart.labelButton()->text(), UiText(1122));
    EXPECT_FALSE(chart.tracer()->visible());
    EXPECT_FALSE(chart.tracerText()->visible());
    QTest::mouseClick(surface, Qt::LeftButton, {}, PixelOf(*plot, middle, 61));
    EXPECT_FALSE(chart.tracer()->visible());

    // Move mode: a drag to the right shows earlier times; "还原" brings the window back.
    const double lower = Seconds(kNow.addSecs(-890));
    const double upper = Seconds(kNow.addSecs(10));
    ASSERT_DOUBLE_EQ(plot->xAxis->range().lower, lower);
    EXPECT_EQ(chart.dragButton()->text(), UiText(1123));
    Drag(surface, PixelOf(*plot, kNow.addSecs(-600), 60), PixelOf(*plot, kNow.addSecs(-400), 60));
    EXPECT_NEAR(plot->xAxis->range().lower, lower - 200, 10);
    QTest::mouseClick(chart.restoreButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, lower);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, upper);

    // Zoom mode: the dragged rectangle becomes the window.
    QTest::mouseClick(chart.dragButton(), Qt::LeftButton);
    EXPECT_EQ(chart.dragButton()->text(), UiText(1124));
    Drag(surface, PixelOf(*plot, kNow.addSecs(-320), 70), PixelOf(*plot, kNow.addSecs(-80), 52));
    EXPECT_NEAR(plot->xAxis->range().lower, Seconds(kNow.addSecs(-320)), 10);
    EXPECT_NEAR(plot->xAxis->range().upper, Seconds(kNow.addSecs(-80)), 10);
    QTest::mouseClick(chart.restoreButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, lower);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, upper);
}

TEST_F(TemperatureChartTouch, HistorySearchShowsTheLoadingBoxUntilRead) {
    WriteMonthAroundMidnight(dir.path());
    ResultStore store(dir.path(), false, nullptr, [] { return QDateTime(kToday, QTime(12, 0)); });
    TemperatureChart chart(store, 2, 2);
    chart.show();
    chart.range()->setRange(At(13, 0, 0), At(14, 23, 0));
    QTest::mouseClick(chart.searchButton(), Qt::LeftButton);
    QDialog* loading = chart.loadingBox();
    ASSERT_NE(loading, nullptr);
    auto* box = qobject_cast<WarningBox*>(loading);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), UiText(993));
    EXPECT_TRUE(loading->isVisible());
    ASSERT_TRUE(WaitFor([&] { return chart.searchButton()->isEnabled(); }));
    EXPECT_TRUE(chart.loadingBox() == nullptr || !chart.loadingBox()->isVisible());
    ASSERT_NE(chart.graphOf(TempSeriesKey(1, 0, 0)), nullptr);
}
