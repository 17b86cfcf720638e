// Controls of the main window: the start-up box while the window is built, a press on a
// camera's verdict opening its NG pictures, and the temperature chart before and after the
// results have loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "core/MonitorCore.h"
#include "detection/CycleStates.h"
#include "detection/DetectionController.h"
#include "io/FakeBoardLink.h"
#include "params/SystemParams.h"
#include "stats/ResultStore.h"
#include "support/ModalAnswerer.h"
#include "support/MonitorUiTest.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/CameraView.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/WarningBox.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/CameraPanelTitle.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PageNavigator.h"
#include "ui/review/TemperatureChart.h"

namespace {

// Answers what opens modally: questions with no, messages by closing them. Notes whether the
// start-up box was on the screen when each question opened.
class Boxes : public ModalAnswerer {
  public:
    Boxes() {
        beforeAnswer = [this] { startupBoxShown << StartupBoxShown(); };
        other = [](QWidget* box) {
            box->close();  // the start-up warnings of a fresh working directory
            return true;
        };
    }
    static bool StartupBoxShown() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("StartupBox") && widget->isVisible()) {
                return static_cast<QLabel*>(widget)->text() == UiText(730);
            }
        }
        return false;
    }
    QList<bool> startupBoxShown;
};

// Keeps every thread of the global pool busy, so the results' start-up load waits, until freed.
class BusyPool {
  public:
    BusyPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this] { m_free.acquire(); });
        }
    }
    ~BusyPool() { free(); }
    void free() {
        if (!m_freed) {
            m_freed = true;
            m_free.release(m_threads);
        }
    }

  private:
    int m_threads;
    QSemaphore m_free;
    bool m_freed = false;
};

class MainWindowControls : public MonitorUiTest {
  protected:
    void TearDown() override {
        DeploySettings::Set(QStringLiteral("General/unattended"), true);
        window.reset();
        core.reset();
    }
    void Open() {
        core = std::make_unique<MonitorCore>(WorkDirLayout::current(),
                                             std::make_unique<FakeBoardLink>());
        window = std::make_unique<MainWindow>(*core);
        window->show();
    }

    TempCurrentDir dir;
    std::unique_ptr<MonitorCore> core;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

// Simulated cameras: the question about clearing the serial binding is asked over the start-up
// box, which is gone once the window is built.
TEST_F(MainWindowControls, StartupBoxStandsWhileTheWindowIsBuilt) {
    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    Boxes boxes;
    Open();
    ASSERT_EQ(boxes.asked.size(), 1) << boxes.asked.join('|').toStdString();
    EXPECT_EQ(boxes.asked[0], UiText(134));
    EXPECT_EQ(boxes.startupBoxShown, QList<bool>{true});
    ASSERT_NE(window->startupBox(), nullptr);
    EXPECT_FALSE(window->startupBox()->isVisible());
}

// A press on camera 2's verdict: area settings with camera 2's NG records.
TEST_F(MainWindowControls, PressOnAVerdictShowsThatCamerasNgRecords) {
    Open();
    for (int d = 0; d < 2; ++d) {
        const QString folder = WorkDirLayout::current().archiveDir(1, d, true);
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(30, 30, 30));
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/2026-03-14_10.00.00.jpg")));
    }
    auto* verdict = window->grid()->panels()[1]->normalTitle()->findChild<QLabel*>(
        QStringLiteral("_lab_result"));
    ASSERT_TRUE(verdict && verdict->isVisible());
    QTest::mouseClick(verdict, Qt::LeftButton);

    auto* area = qobject_cast<AreaSettingsMenu*>(window->navigator().page(PageKind::AreaPage));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(window->navigator().AreaPageShown());
    EXPECT_EQ(core->cycle()->screenMode(), ScreenMode::AreaSettings);
    EXPECT_EQ(area->source(), AreaSettingsMenu::NgRecords);
    EXPECT_EQ(area->camera(), 1);
    const QImage shown = window->grid()->panels()[1]->view()->image();
    ASSERT_EQ(shown.size(), QSize(64, 48));
    EXPECT_NEAR(qGray(shown.pixel(32, 24)), 30, 8);
}

// The chart opens only once the day's results have been read; before, the operator is told.
TEST_F(MainWindowControls, TemperatureChartWaitsForTheResults) {
    BusyPool pool;
    Open();
    g_params->temperature_waveform_shown = 1;
    ASSERT_FALSE(core->results()->IsLoaded());
    auto* button = window->findChild<QToolButton*>(QStringLiteral("pBtnTemperatureChart"));
    ASSERT_NE(button, nullptr);
    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    {
        Boxes boxes;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(boxes.told, QStringList{UiText(734)});
    }
    EXPECT_EQ(window->temperatureChart(), nullptr);

    pool.free();
    ASSERT_TRUE(WaitFor([&] { return core->results()->IsLoaded(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(window->temperatureChart(), nullptr);
    EXPECT_TRUE(window->temperatureChart()->isVisible());
    EXPECT_EQ(window->temperatureChart()->mode(), TemperatureChart::Live);
    window->temperatureChart()->close();
}
