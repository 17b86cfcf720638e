// A change saved on the parameter page reaches the running detection at once: the next
// judgement uses it, without a restart.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "archive/TemplateLibrary.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/CycleFakes.h"
#include "detection/CycleSettings.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "io/FakeBoardLink.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/ParameterEditSession.h"
#include "roi/RoiRect.h"
#include "support/MonitorUiTest.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/NumberPad.h"
#include "ui/kit/ParamField.h"
#include "ui/pages/AdvancedParamTab.h"
#include "ui/pages/ParamPanels.h"
#include "ui/pages/ParameterPage.h"
#include "vision/CameraDetector.h"
#include "vision/DetectorSettings.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
const QRect kRegion(200, 200, 200, 100);

// An installed monitor on a fake board with simulated cameras, detection running, and the
// parameter page wired to it as the main window wires it.
class ParameterApply : public MonitorUiTest {
  protected:
    void SetUp() override {
        QDir().mkpath(dir.filePath(QStringLiteral("paraGroup/default")));
        for (const char* file : {"PARAM.db", "SN.db"}) {
            const QString relative = QStringLiteral("paraGroup/default/") + QLatin1String(file);
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), dir.filePath(relative)));
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), dir.filePath(QLatin1String(file))));
            QFile::setPermissions(dir.filePath(QLatin1String(file)),
                                  QFile::ReadOwner | QFile::WriteOwner);
        }
        core = std::make_unique<MonitorCore>(WorkDirLayout(dir.path()),
                                             std::make_unique<FakeBoardLink>());
        core->startIo();
        g_params->product_detection_enabled = 1;
        g_params->mould_follows_product = 0;
        g_params->black_area_enabled = 1;
        g_params->show_all_algorithm_parameters = 1;
        DeriveDetectionFields(*g_params, false);
        ASSERT_TRUE(SaveSystemParams(*g_params));
        core->startDetection(screen);
        ASSERT_NE(core->cycleCamera(0), nullptr);

        services.session = &session;
        services.userLevel = [] { return 2; };
        services.ask = [](const QString&) { return true; };
        services.inform = [this](const QString& text) { messages << text; };
        services.applySaved = [this](const SystemParams& before) {
            return core->applyParameterChange(before);
        };
        services.cameraCount = 2;
    }
    void TearDown() override {
        Keypads::instance().hideAll();
        core.reset();
        OperationRecords::Instance().Close();
        CloseParamDatabase();
        CloseSerialDatabase();
        WorkDirLayout::setCurrent(WorkDirLayout());
    }
    // Verdict of the running detector of camera 1 on a frame of one grey, with a dark part at
    // `part` when it is not empty.
    int Judge(int detect, const QRect& part, int grey = 100) {
        // Models train in the background; the cycle swaps them in before it judges, as here.
        StationCycleCamera& camera = *core->cycleCamera(0);
        if (!WaitFor([&] { return camera.ModelReady(detect); }, 30000)) {
            return -1;
        }
        cv::Mat frame(kH, kW, CV_8UC1, cv::Scalar(grey));
        if (!part.isEmpty()) {
            frame(cv::Rect(part.x(), part.y(), part.width(), part.height())).setTo(20);
        }
        CameraDetector& detector = core->cycleCamera(0)->detector();
        // The settings the cycle handed to the camera, as the cycle's own judgement takes them.
        const DetectorSettings settings = camera.detectorSettings();
        detector.Prepare(detect, frame, settings);
        return detector.Evaluate(detect, CameraDetector::Context(), settings).verdict;
    }

    TempWorkDir dir;
    FakeScreen screen;
    std::unique_ptr<MonitorCore> core;
    ParameterEditSession session{*g_params, *g_editParams, SaveSystemParams, RecordOperation};
    PageServices services;
    QStringList messages;
};

}  // namespace

// "Two same parameters" (and "Semiauto") ticked on the page and confirmed: the product detection's
// region is copied onto the mould detection, saved, and the mould detection judges by it at once.
TEST_F(ParameterApply, SameParametersMakeTheMouldDetectionJudgeByTheProductRegions) {
    CameraStation& station = *core->stations()[0];
    // Black area: NG when more than 100 pixels at grey 50 or below.
    station.committed.AddRegion(0, std::make_unique<RoiRect>(kRegion), kFuncBlackArea, 0, 50, 100);
    station.working = station.committed;
    ASSERT_TRUE(station.committed.Save());
    core->cycleCamera(0)->Train(0);
    const QRect part(280, 230, 30, 30);
    ASSERT_EQ(Judge(0, part), 0);  // the product detection sees the part
    ASSERT_EQ(Judge(0, QRect()), 1);
    ASSERT_EQ(Judge(1, part), 1);  // the mould detection has no region yet

    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* same = page.systemPanel()->findChild<QCheckBox*>(QStringLiteral("system1/3"));
    ASSERT_NE(same, nullptr);
    auto* semiauto = page.systemPanel()->findChild<QCheckBox*>(QStringLiteral("system1/1"));
    ASSERT_NE(semiauto, nullptr);
    ASSERT_FALSE(same->isChecked());
    ASSERT_FALSE(core->cycle()->settings().semiauto);
    TapBox(same);
    TapBox(semiauto);
    Tap(page.confirmButton());
    ASSERT_EQ(page.lastOutcome(), ParameterEditSession::Outcome::Saved);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    ASSERT_EQ(station.committed.RegionCount(1), 1);
    EXPECT_EQ(station.committed.Region(1, 0)->rect, kRegion);
    EXPECT_TRUE(station.working == station.committed);
    CameraRegionTable stored(0);
    stored.Load(kW, kH);
    EXPECT_TRUE(stored == station.committed);
    EXPECT_EQ(Judge(1, part), 0);
    EXPECT_EQ(Judge(1, QRect()), 1);
    // The cycle runs on the new record too.
    EXPECT_TRUE(core->cycle()->settings().semiauto);
}

// "Amplify" typed on the advanced page and confirmed: the defect models are trained again, so
// the next judgement compares with the nearest template instead of the band of all templates.
TEST_F(ParameterApply, AmplifyRebuildsTheDefectModels) {
    CameraStation& station = *core->stations()[0];
    // Defect region: filter size 1, sensitivity 10, NG above 100 differing pixels.
    station.committed.AddRegion(0, std::make_unique<RoiRect>(kRegion), kFuncDefect, 1, 10, 100);
    station.working = station.committed;
    ASSERT_TRUE(station.committed.Save());
    TemplateLibrary& templates = core->cycleCamera(0)->templates(0);
    ASSERT_GE(templates.AddTemplate(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(100))), 0);
    ASSERT_GE(templates.AddTemplate(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(140))), 0);
    const SystemParams before = *g_params;
    g_params->difference_multiplier = 0;
    ASSERT_TRUE(core->applyParameterChange(before));
    core->cycleCamera(0)->Train(0);
    ASSERT_EQ(Judge(0, QRect(), 120), 1);  // inside the band of the two templates

    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Tap(page.pageButton(ParameterPage::kAdvanced));
    ASSERT_EQ(page.currentPage(), ParameterPage::kAdvanced);
    TypeNumber(page.advancedPanel()->findChild<QWidget*>(QStringLiteral("system3/3")),
               QStringLiteral("4"));
    Tap(page.confirmButton());
    ASSERT_EQ(page.lastOutcome(), ParameterEditSession::Outcome::Saved);
    EXPECT_EQ(g_params->difference_multiplier, 4);

    EXPECT_EQ(Judge(0, QRect(), 120), 0);  // 20 from the nearest template, tolerance 10
    EXPECT_EQ(Judge(0, QRect(), 135), 1);
}
