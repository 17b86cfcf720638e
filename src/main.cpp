// Mould Monitor: the entry point holds nothing but the start-up order.
#include <QLoggingCategory>
#include <QTextCodec>
#include <QtDebug>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/LogManager.h"
#include "app/QuitOnSignal.h"
#include "app/SharedPixmaps.h"
#include "app/TaskManager.h"
#include "app/TextCatalogue.h"
#include "detection/DetectionController.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "stats/ResultStore.h"
#include "ui/MApplication.h"
#include "ui/MainWindow.h"

int main(int argc, char* argv[]) {
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    QLoggingCategory::defaultCategory()->setEnabled(QtInfoMsg, true);

    MApplication* app = qobject_cast<MApplication*>(QCoreApplication::instance());
    if (!app) {
        app = new MApplication(argc, argv);
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    LogManager::create();
    TaskManager::instance();
    qInfo() << "application"
            << "17.4.0.16"
            << " release";
    CreateGlobalLocks();
    DeploySettings::Load();
    FillTextCatalogue();
    LoadSharedPixmaps();

    if (!g_mainWindow) {
        new MainWindow;
    }
    // Step 11 (the main window already needed it for its detection cycle). The IO thread
    // already runs: the main window starts it with the IO port, before any start-up question.
    CreateResultStore();

    app->touchGate().SetTarget(g_mainWindow);
    TaskManager::instance()->SetRefresh([] { g_mainWindow->RefreshTask(); });

    g_mainWindow->showFullScreen();
    TaskManager::instance()->Start();
    InstallQuitOnSignals();
    const int code = app->exec();
    if (g_mainWindow->cycle()) {
        g_mainWindow->cycle()->LogCycleSummary();
    }
    // Bounded: the IO thread ends and the board's device is closed, releasing its serial lock.
    if (g_controlPort && !g_controlPort->Shutdown()) {
        qWarning() << "IO thread did not stop in time; the board's device stays open";
    }
    qInfo() << "event loop ended with" << code;
    return code;
}
