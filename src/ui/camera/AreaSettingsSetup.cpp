/*
 * Wires the area-settings page and the image browser to the running program. InstallAreaSettings
 * turns the stations that have a view into page cameras, fills the shared context from the system
 * parameters and hands it to a new page, which it registers with the navigator. The page later
 * reaches the program through lambdas that hold references to the core and the navigator, so both
 * must outlive it. InstallImagePicker then connects a browser with that page in both directions,
 * and ToggleImagePicker shows or hides it.
 */
#include "ui/camera/AreaSettingsSetup.h"

#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "params/SystemParams.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/ImagePicker.h"
#include "ui/main/PageNavigator.h"

namespace {

// The QImage first borrows the matrix's pixels; copy() detaches it, so the picture stays valid
// once the matrix is released. Whatever is not CV_8UC4 is read as one byte per pixel.
QImage MatImage(const cv::Mat& mat) {
    if (mat.empty()) {
        return QImage();
    }
    const QImage::Format format =
        mat.type() == CV_8UC4 ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
    return QImage(mat.data, mat.cols, mat.rows, int(mat.step), format).copy();
}

}  // namespace

AreaSettingsMenu* InstallAreaSettings(MonitorCore& core, PageNavigator& navigator,
                                      const std::vector<CameraView*>& views, QWidget* menuColumn) {
    const SystemParams& params = core.params();
    AreaContext context;
    std::vector<int> positions;  // page camera -> station position
    const auto& stations = core.stations();
    for (size_t c = 0; c < stations.size(); ++c) {
        CameraStation* station = stations[c].get();
        CameraView* view = nullptr;
        for (CameraView* candidate : views) {
            // Matched by the position the view carries, not by its place in the vector.
            if (candidate && candidate->camera() == station->position()) {
                view = candidate;
            }
        }
        if (!view) {
            continue;  // a camera without a panel is not edited
        }
        AreaCamera camera;
        camera.committed = &station->committed;
        camera.working = &station->working;
        camera.view = view;
        camera.width = station->imageWidth();
        camera.height = station->imageHeight();
        camera.thermal = station->isThermal();
        // The detection side is built after the window: looked up when the page needs it.
        const int index = int(c);
        camera.ignore = [&core, index]() -> IgnorePoints* {
            StationCycleCamera* cycleCamera = core.cycleCamera(index);
            return cycleCamera ? &cycleCamera->ignorePoints() : nullptr;
        };
        camera.templates = [&core, index](int d) -> TemplateLibrary* {
            StationCycleCamera* cycleCamera = core.cycleCamera(index);
            return cycleCamera ? &cycleCamera->templates(d) : nullptr;
        };
        camera.lastNgFrame = [&core, index](int d, int age) {
            StationCycleCamera* cycleCamera = core.cycleCamera(index);
            return cycleCamera ? MatImage(cycleCamera->lastNgFrame(d, age)) : QImage();
        };
        camera.lastNgCount = [&core, index](int d) {
            StationCycleCamera* cycleCamera = core.cycleCamera(index);
            return cycleCamera ? cycleCamera->lastNgCount(d) : 0;
        };
        // Puts the station's present frame into the view and returns the view's picture. While the
        // station has no frame, that is the picture shown before.
        camera.liveFrame = [view] {
            view->showStationFrame();
            return view->image();
        };
        context.cameras.push_back(camera);
        // Grows together with context.cameras: with stations 0, 1, 2 and no view for 1 it holds
        // {0, 2}, so page camera 1 is station 2.
        positions.push_back(index);
    }
    context.cycle = core.cycle();
    context.db = QSqlDatabase::database(QStringLiteral("dbIn"));
    context.options = RegionEditOptions::fromParams(params, true, 0, 0);
    const bool twoStations = params.running_machine_type != kMachineStandard;
    context.twoStations = twoStations;
    context.detectionsInUse = twoStations ? QList<int>{0, 1, 2, 3} : QList<int>{0, 1};
    // Without this parameter the pairing stays None.
    if (params.mould_follows_product) {
        context.pairing =
            twoStations ? DetectionPairing::LeftToRight : DetectionPairing::ProductToMould;
    }
    context.showAllParameters = params.show_all_algorithm_parameters != 0;
    context.productEnabled = params.product_detection_enabled != 0;
    // 0 or 250 falls back to 3, while 1 and 100 are kept.
    context.minSpot =
        params.min_spot_size >= 1 && params.min_spot_size <= 100 ? params.min_spot_size : 3;
    context.record = [&core](const QString& text) { core.insertRecord(text); };
    context.login = [&navigator] { return navigator.LoginGate(); };
    context.prompts = KitPrompts(menuColumn);
    context.leave = [&navigator] { navigator.leaveAreaSettings(); };
    // The page counts its own cameras and the core its stations, so the number is translated here;
    // one out of range is ignored. The list is captured by copy because it is a local.
    context.committedChange = [&core, positions](int camera) {
        if (camera >= 0 && size_t(camera) < positions.size()) {
            core.trainChanged(positions[size_t(camera)]);
        }
    };

    // The context is moved away, so it must be complete before this line.
    auto* menu = new AreaSettingsMenu(std::move(context), menuColumn);
    menu->hide();
    navigator.registerPage(PageKind::AreaPage, menu);
    navigator.setAreaOpener([menu, &core](bool ngAlarm, int camera) {
        const int detection = core.cycle() ? core.cycle()->currentDetection() : 0;
        // Plain area settings start at camera 0; the caller's camera counts on the NG alarm screen
        // alone.
        menu->open(ngAlarm, ngAlarm ? camera : 0, detection);
    });
    return menu;
}

ImagePicker* InstallImagePicker(AreaSettingsMenu& area, int cameraCount, bool twoStations,
                                QWidget* window) {
    auto* picker = new ImagePicker(cameraCount, twoStations, window);
    picker->hide();
    QObject::connect(picker, &ImagePicker::sourceChange, &area,
                     &AreaSettingsMenu::SlotChangeSource);
    QObject::connect(picker, &ImagePicker::cameraChange, &area,
                     &AreaSettingsMenu::SlotChangeCamera);
    QObject::connect(picker, &ImagePicker::detectChange, &area,
                     &AreaSettingsMenu::SlotChangeDetect);
    QObject::connect(picker, &ImagePicker::imageChange, &area, &AreaSettingsMenu::SlotTempList);
    // The page may refuse or adjust a choice: the browser shows what the page took.
    QObject::connect(&area, &AreaSettingsMenu::choiceChanged, picker, &ImagePicker::showChoice);
    // Otherwise the browser would stay up and drive a page that has been left.
    QObject::connect(&area, &AreaSettingsMenu::left, picker, &QWidget::hide);
    return picker;
}

void ToggleImagePicker(ImagePicker& picker, const QWidget& title) {
    if (picker.isVisible()) {
        picker.hide();
        return;
    }
    QWidget* window = picker.parentWidget();
    // A window 800 high gives 740, one below 160 still gives 100.
    picker.setFixedHeight(qMax(100, window->height() - 60));
    picker.move(0, title.height());
    picker.show();
    // The browser shares its parent with other widgets and must lie over them.
    picker.raise();
}
