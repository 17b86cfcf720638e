// Mould Monitor: the entry point holds nothing but the start-up order.
#include <QLoggingCategory>
#include <QTextCodec>
#include <QtDebug>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/GuiFreezeTrigger.h"
#include "app/ImportantLog.h"
#include "app/LogManager.h"
#include "app/ProgramInfo.h"
#include "app/QuitOnSignal.h"
#include "app/SharedPixmaps.h"
#include "app/TaskManager.h"
#include "app/TextCatalogue.h"
#include "app/Version.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "ui/MApplication.h"
#include "ui/main/MainWindow.h"

int main(int argc, char* argv[]) {
    if (const int code = AnswerInfoOptions(argc, argv); code >= 0) {
        return code;
    }
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    QLoggingCategory::defaultCategory()->setEnabled(QtInfoMsg, true);

    MApplication* app = qobject_cast<MApplication*>(QCoreApplication::instance());
    if (!app) {
        app = new MApplication(argc, argv);
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    LogManager::create();
    TaskManager::instance();
    qCInfo(lcImportant) << "application" << kProgramVersion << " release";
    DeploySettings::Load();
    InstallGuiFreezeTrigger();
    FillTextCatalogue();
    LoadSharedPixmaps();

    // The core starts the parameter files, the IO port and its thread, the cameras and the
    // detection cycle in that order; the window asks the operator what the start-up needs.
    MonitorCore core;
    MainWindow window(core);

    app->touchGate().SetTarget(&window);
    TaskManager::instance()->SetRefresh([&window] { window.RefreshTask(); });

    window.show();
    TaskManager::instance()->Start();
    InstallQuitOnSignals();
    const int code = app->exec();
    TaskManager::instance()->SetRefresh({});
    app->touchGate().SetTarget(nullptr);
    if (core.cycle()) {
        core.cycle()->LogCycleSummary();
    }
    // Bounded: the IO thread ends and the board's device is closed, releasing its serial lock.
    if (!core.shutdownIo()) {
        qWarning() << "IO thread did not stop in time; the board's device stays open";
    }
    qInfo() << "event loop ended with" << code;
    return code;
}
