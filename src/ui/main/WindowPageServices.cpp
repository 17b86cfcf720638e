/*
 * Fills the table of callbacks and values through which the parameter pages reach the core, the
 * login and the camera grid. The callbacks ask the core at the moment of the call, while the
 * stations, the counts and the directory are read once, when the table is built. The callbacks
 * hold references to the core and the navigator and a plain pointer to the grid, so these must
 * outlive the table.
 */
#include "ui/main/WindowPageServices.h"

#include <algorithm>

#include "app/RemovableDisk.h"
#include "app/WorkDirLayout.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "params/OperationRecords.h"
#include "params/SystemParams.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/PageNavigator.h"

PageServices WindowPageServices(MonitorCore& core, PageNavigator& navigator, CameraGrid* grid,
                                ParameterEditSession* session, std::function<void()> exitProcess) {
    PageServices services;
    services.session = session;
    services.userLevel = [&core] { return core.userLevel(); };
    services.requireLevel = [&core, &navigator](int level) {
        if (core.userLevel() >= level) {
            return true;
        }
        // An accepted password need not give the level asked for, so the level is read again after
        // the box closes.
        return navigator.PasswordBox() && core.userLevel() >= level;
    };
    services.lowerAdvancedLevel = [&core] {
        // Only level 2 is lowered; other levels stay as they are.
        if (core.userLevel() == 2) {
            core.setUserLevel(core.params().password_enabled ? 1 : 0);
        }
    };
    services.record = [&core](const QString& text) {
        OperationRecords::Instance().Insert(text, core.userLevel());
    };
    services.applySaved = [&core](const SystemParams& before) {
        return core.applyParameterChange(before);
    };
    services.reorderCameras = [&core](const QVector<int>& order, QString* failure) {
        return core.reorderCameras(order, failure);
    };
    services.testImages = [&core] { return core.cycle() && core.cycle()->saveTestImages(); };
    services.setTestImages = [&core](bool on) {
        if (core.cycle()) {
            core.cycle()->setSaveTestImages(on);
        }
    };
    services.mountDisk = [] { return RemovableDisk().mount(); };
    services.flush = [&core] { core.flush(); };
    services.resetCounters = [&core] { core.resetCounters(); };
    services.showCamera = [grid](int camera) {
        // A missing grid or a number outside its cameras leaves the layout unchanged.
        if (grid && camera >= 0 && camera < grid->cameraCount()) {
            grid->slotChangeCameraLayout(camera);
        }
    };
    services.exitProgram = [&core, exitProcess = std::move(exitProcess)] {
        // The cameras are shut down first, since exitProcess may not return.
        core.shutdownCameras();
        if (exitProcess) {
            exitProcess();
        }
    };
    for (const auto& station : core.stations()) {
        services.stations.push_back(station.get());
    }
    // At least 1 even without stations, so this count can exceed the length of the station list.
    services.cameraCount = std::max<int>(1, int(core.stations().size()));
    services.detectionCount = std::max(2, core.params().detections_per_cycle);
    services.installationDir = WorkDirLayout::current().root();
    return services;
}
